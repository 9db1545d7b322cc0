#!/usr/bin/env python3
"""Memory and CPU of a program with every process it started.

A program is named by its session id: the bench starts each one with setsid,
so helpers that detach from their parent (crash handlers, zygotes) still count
as long as they stay in the session. Descendants that left it count too.

  proctree.py pss SID            PSS of the tree in KiB
  proctree.py cpu SID            utime+stime of the tree in clock ticks
  proctree.py peak SID STOPFILE [STARTFILE]
                                 samples PSS every 20 ms until STOPFILE exists
                                 or the tree is gone; prints "base peak" KiB,
                                 base being the first sample once STARTFILE
                                 holds a byte (growth before it is start-up,
                                 not the download)
  proctree.py pids SID           the tree's process ids
"""
import os
import sys
import time


def stat_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    # The command name may hold spaces and parentheses; fields follow the last ')'.
    rest = text[text.rindex(")") + 2:].split()
    return {"ppid": int(rest[1]), "sid": int(rest[3]),
            "ticks": int(rest[11]) + int(rest[12])}


def tree(sid):
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = stat_of(int(name))
            if s:
                stats[int(name)] = s
    members = {pid for pid, s in stats.items() if s["sid"] == sid}
    grew = True
    while grew:
        grew = False
        for pid, s in stats.items():
            if pid not in members and s["ppid"] in members:
                members.add(pid)
                grew = True
    return members, stats


def pss_of(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss(sid):
    members, _ = tree(sid)
    return sum(pss_of(pid) for pid in members), len(members)


def main():
    what, sid = sys.argv[1], int(sys.argv[2])
    if what == "pss":
        print(tree_pss(sid)[0])
    elif what == "cpu":
        members, stats = tree(sid)
        print(sum(stats[pid]["ticks"] for pid in members))
    elif what == "pids":
        print(" ".join(str(p) for p in sorted(tree(sid)[0])))
    elif what == "peak":
        stop = sys.argv[3]
        start = sys.argv[4] if len(sys.argv) > 4 else None
        first, peak = None, 0
        while not os.path.exists(stop):
            if start and not (os.path.exists(start) and os.path.getsize(start) > 0):
                time.sleep(0.005)
                continue
            pss, count = tree_pss(sid)
            if count == 0:
                break
            if first is None:
                first = pss
            peak = max(peak, pss)
            time.sleep(0.02)
        print(first or 0, peak)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the bench's figures: median, min and max per program, the ratio of
the launcher's median to each other program's, and of the floor's to each
peer's.  Input lines: FIGURE PROGRAM VALUE [ROUND].  The launcher / floor
summary also gives the ratio round by round: the machine's speed drifts over
a bench's minutes, and two programs of one round share its state.

  table.py [--against PROGRAM] FIGURES [EXPECTED ...]

EXPECTED is FIGURE (a figure of the launcher) or FIGURE:PROGRAM.  Exits with 1
when an expected figure has no value.  With --against, the ratios are of each
program to PROGRAM, and the launcher's summary is left out."""
import statistics
import sys

OURS = "korvane"
FLOOR = "floor"

args = sys.argv[1:]
against = None
if args[:1] == ["--against"]:
    against, args = args[1], args[2:]

figures = {}
rounds = {}
for line in open(args[0]):
    figure, program, value, *round_ = line.split()
    figures.setdefault(figure, {}).setdefault(program, []).append(float(value))
    if round_:
        rounds.setdefault(figure, {}).setdefault(program, {})[round_[0]] = float(value)


def median(figure, program):
    values = figures.get(figure, {}).get(program)
    return statistics.median(values) if values else None


def ratio(figure, top, bottom):
    a, b = median(figure, top), median(figure, bottom)
    if a is None or b is None or top == bottom:
        return ""
    return f"{a / b:.2f}" if b else "n/a"


def by_round(figure, top, bottom):
    """The median of the ratios of the rounds that have both figures, with the
    middle half of them, or "" without such a round."""
    tops = rounds.get(figure, {}).get(top, {})
    bottoms = rounds.get(figure, {}).get(bottom, {})
    ratios = [tops[r] / bottoms[r] for r in tops.keys() & bottoms.keys() if bottoms[r]]
    if not ratios:
        return ""
    low, _, high = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
    count = f"{len(ratios)} round" + ("s" if len(ratios) > 1 else "")
    return (f"round by round {statistics.median(ratios):.2f}, middle half {low:.2f} to"
            f" {high:.2f}, {count}")


def print_table(width, columns):
    """columns: (heading, ratio of a figure for a program), printed after the
    median, min and max of every figure of every program."""
    print(f"{'figure':<30}{'program':<{width}}{'runs':>5}{'median':>10}{'min':>10}{'max':>10}"
          + "".join(f"{heading:>{len(heading) + 2}}" for heading, _ in columns))
    for figure, programs in figures.items():
        for program, values in programs.items():
            print(f"{figure:<30}{program:<{width}}{len(values):>5}"
                  f"{statistics.median(values):>10.1f}{min(values):>10.1f}{max(values):>10.1f}"
                  + "".join(f"{of(figure, program):>{len(heading) + 2}}"
                            for heading, of in columns))


if against:
    print_table(max(len(p) for programs in figures.values() for p in programs) + 2,
                [(f"it/{against}", lambda figure, program: ratio(figure, program, against))])
else:
    print_table(17, [(f"{OURS}/it", lambda figure, program: ratio(figure, OURS, program)),
                     (f"{FLOOR}/it", lambda figure, program: ratio(figure, FLOOR, program))])


def check_expected():
    missing = []
    for expected in args[1:]:
        figure, _, program = expected.partition(":")
        if median(figure, program or OURS) is None:
            missing.append(expected)
    if missing:
        print(f"bench: no figure taken for {', '.join(missing)}", file=sys.stderr)
        sys.exit(1)


if against:
    check_expected()
    sys.exit(0)

print()
print("Launcher / floor (aim: start-up and memory at most 1.15):")
for figure, name in (("startup-ms", "start-up to load"), ("memory-MiB", "memory (PSS)"),
                     ("idle-cpu-%", "idle CPU")):
    paired = by_round(figure, OURS, FLOOR)
    print(f"  {name:<18}{ratio(figure, OURS, FLOOR) or 'n/a'}" + (f"  ({paired})" if paired else ""))
print("Bundled launcher / lean launcher (aim: start-up at most 1.1):")
for figure, name in (("startup-ms", "start-up to load"), ("memory-MiB", "memory (PSS)")):
    paired = by_round(figure, "korvane-bundled", OURS)
    print(f"  {name:<18}{ratio(figure, 'korvane-bundled', OURS) or 'n/a'}"
          + (f"  ({paired})" if paired else ""))
print("Launcher's update / curl + sha512sum: "
      f"{ratio('update-ms', OURS, 'curl') or 'n/a'}; with the flush to disk: "
      f"{ratio('update-ms', OURS, 'curl-flush') or 'n/a'}")

check_expected()

#!/usr/bin/env python3
"""The bench's server for the game-frames figures: serves the frame pages and
the launcher's way into them, and takes the figures as the pages report them.

Processor time is read from /proc the moment a page says its windows begin
and end, so that the bench polls nothing while a program draws. The key
presses go through XTEST, each timed when the X server has taken it; the
page gives back the time of its next frame.

  framesserver.py PORT PAGE_DIR FIGURES_FILE DONE_FILE

FIGURES_FILE gets "FIGURE PROGRAM VALUE ROUND" lines; DONE_FILE is made when
a run's last page is measured.

Routes the bench uses:
  /api/program?name=P&pages=a,b&windows=N&window-ms=M&warmup-ms=W&keys=K&round=R
                          a program's run begins: its pages and how to measure them
  /api/sid?sid=S          the session of the run's process tree
  /api/state              "waiting" until the first page asks how to measure,
                          "done" once the last page is measured, else "running"
  /api/sizes              "PAGE WxH" for each page the run measured
  /launcher/              the launcher's page: one link over the whole pane
  /frames/play/NAME       the frame pages (the game's address)
"""
import ctypes
import http.server
import json
import os
import random
import statistics
import sys
import threading
import time
import urllib.parse

# Nothing of the bench is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proctree  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
PORT, PAGE_DIR, FIGURES, DONE = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]


def x_server_pid():
    """The X server of our display: its processor time is part of every frame.
    Found by the socket it listens on, as its command line need not name the
    display."""
    number = os.environ.get("DISPLAY", "").partition(":")[2].split(".")[0]
    paths = {f"/tmp/.X11-unix/X{number}", f"@/tmp/.X11-unix/X{number}"}
    with open("/proc/net/unix") as f:
        inodes = {line.split()[6] for line in f
                  if len(line.split()) > 7 and line.split()[7] in paths}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            links = [os.readlink(f"/proc/{name}/fd/{fd}") for fd in os.listdir(f"/proc/{name}/fd")]
        except OSError:
            continue
        if any(link[8:-1] in inodes for link in links if link.startswith("socket:[")):
            return int(name)
    return None


def ticks_of(pid):
    s = proctree.stat_of(pid)
    return s["ticks"] if s else 0


class Run:
    def __init__(self, query):
        self.program = query["name"]
        self.sid = 0
        self.round = int(query["round"])
        self.began = False
        self.pages = query["pages"].split(",")
        self.windows = int(query["windows"])
        self.window_ms = int(query["window-ms"])
        self.warmup_ms = int(query["warmup-ms"])
        self.keys = int(query["keys"])
        self.done = False
        self.sizes = {}
        self.started = {}
        self.fps = {}
        self.pressed = {}


RUN = None
XPID = x_server_pid()
LOCK = threading.Lock()


def record(figure, value):
    with open(FIGURES, "a") as f:
        f.write(f"{figure} {RUN.program} {value:.2f} {RUN.round}\n")


def tree_ticks(sid):
    members, stats = proctree.tree(sid)
    return sum(stats[pid]["ticks"] for pid in members)


class Keyboard:
    """XTEST, as xdotool uses it, from this process: no program started per
    key, and XSync returns once the X server has taken the key, which is when
    each press is timed."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("framesserver: cannot open the display")

    def press(self, key):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        pressed = time.time() * 1000
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return pressed


KEYBOARD = Keyboard()


def press_keys(page, count):
    """Letters a player would not use for anything here, at uneven moments so
    that the presses do not lock onto the frames' rhythm."""
    times = []
    for i in range(count):
        time.sleep(0.15 + random.random() * 0.1)
        key = "abcdefghijklmnopqrstuvwxyz"[i % 26]
        times.append((key, KEYBOARD.press(key)))
    RUN.pressed[page] = times


def key_latencies(page, text):
    """Pairs each key's press with the frame the page saw it in, in order."""
    seen = [item.split(":") for item in text.split(",") if ":" in item]
    pressed = list(RUN.pressed.get(page, []))
    latencies = []
    for key, frame_ms in seen:
        while pressed and pressed[0][0] != key:
            pressed.pop(0)
        if pressed:
            latencies.append(float(frame_ms) - pressed.pop(0)[1])
    return latencies


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, body, kind="text/plain", status=200):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        try:
            self.route(url.path, query)
        except (KeyError, ValueError) as error:
            self.send(f"bad request: {error}\n", status=400)

    def route(self, path, query):
        global RUN
        if path == "/launcher/":
            self.send('<!DOCTYPE html><html><body style="margin:0">'
                      f'<a href="/frames/play/{RUN.pages[0]}.html" style="display:block;'
                      'width:100vw;height:100vh;background:#2a6">play</a></body></html>',
                      "text/html")
        elif path.startswith("/frames/play/"):
            name = os.path.basename(path)
            try:
                with open(os.path.join(PAGE_DIR, name)) as f:
                    body = f.read()
            except OSError:
                self.send("not found\n", status=404)
                return
            self.send(body, "text/javascript" if name.endswith(".js") else "text/html")
        elif path == "/api/program":
            with LOCK:
                RUN = Run(query)
            self.send("ok\n")
        elif path == "/api/sid":
            RUN.sid = int(query["sid"])
            self.send("ok\n")
        elif path == "/api/state":
            state = "waiting" if not RUN or not RUN.began else "done" if RUN.done else "running"
            self.send(state + "\n")
        elif path == "/api/sizes":
            self.send("".join(f"{p} {s}\n" for p, s in RUN.sizes.items()) if RUN else "")
        elif path == "/api/config":
            page = query["page"]
            RUN.began = True
            index = RUN.pages.index(page)
            following = RUN.pages[index + 1] if index + 1 < len(RUN.pages) else None
            self.send(json.dumps({
                "windows": RUN.windows, "keys": RUN.keys, "windowMs": RUN.window_ms, "warmupMs": RUN.warmup_ms,
                "next": f"/frames/play/{following}.html" if following else None}),
                "application/json")
        elif path == "/api/size":
            RUN.sizes[query["page"]] = f"{int(query['w'])}x{int(query['h'])}"
            with open(FIGURES + ".sizes", "a") as f:
                f.write(f"{RUN.program} {RUN.sizes[query['page']]}\n")
            self.send("ok\n")
        elif path == "/api/start":
            RUN.started[query["page"]] = (tree_ticks(RUN.sid), ticks_of(XPID) if XPID else 0)
            RUN.fps[query["page"]] = []
            self.send("ok\n")
        elif path == "/api/window":
            page = query["page"]
            RUN.fps[page].append(1000 * int(query["frames"]) / max(1, int(query["ms"])))
            self.send("ok\n")
        elif path == "/api/end":
            ticks, xticks = tree_ticks(RUN.sid), ticks_of(XPID) if XPID else 0
            page, frames = query["page"], max(1, int(query["frames"]))
            began, xbegan = RUN.started[page]
            record(f"{page}-fps", statistics.median(RUN.fps[page]))
            record(f"{page}-cpu-ms/frame", (ticks - began) * 1000 / HZ / frames)
            if XPID:
                record(f"{page}-xserver-ms/frame", (xticks - xbegan) * 1000 / HZ / frames)
            self.send("ok\n")
        elif path == "/api/keys":
            press_keys(query["page"], RUN.keys)
            self.send("ok\n")
        elif path == "/api/keyframes":
            latencies = key_latencies(query["page"], query.get("k", ""))
            if latencies:
                page = query["page"]
                record(f"{page}-key-ms-median", statistics.median(latencies))
                record(f"{page}-key-ms-p95", statistics.quantiles(latencies, n=20)[-1]
                       if len(latencies) > 1 else latencies[0])
            self.send("ok\n")
        elif path == "/api/done":
            RUN.done = True
            open(DONE, "w").close()
            self.send("ok\n")
        else:
            self.send("not found\n", status=404)


def end_with_the_bench(bench):
    """The bench may be killed before it can end this server."""
    while os.getppid() == bench:
        time.sleep(1)
    os._exit(0)


threading.Thread(target=end_with_the_bench, args=(os.getppid(),), daemon=True).start()
http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()

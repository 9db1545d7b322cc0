#!/usr/bin/env bash
# Measures the launcher against the engine's floor (korvane-floor: one view,
# one page) and against the programs a player would use instead, and prints
# the figures as a table. Never asserts anything: the figures depend on the
# machine and its load.
#
# Every program is started as its users start it, from a fresh profile, and
# timed from the moment it is spawned to the page's own load event, which the
# page reports to the bench's server. While a program starts, the bench only
# sleeps and asks the server now and then: it takes no processor from it.
#
#   bench/run.sh [--quick] [--runs N] [--chromium-variants] [--frames-only]
#                [--frames-variant 'NAME=VALUE ...']
#
# --quick: one run of each and a short idle window; a smoke test that the
# harness works, failing only when a figure could not be taken. The setup
# stays large: a small one is done before the end can be asked for.
#
# --chromium-variants: start-up of Chromium only, as its users start it and
# in variants that each change one thing (a HOME it has used before, no
# background networking, no GPU process), to show where its time goes. The
# variants are explanations, not peers.
#
# Game frames: the game window (entered through the launcher page), the floor
# at the game window's pane size and Chromium's app window at the same inner
# size, each on a canvas page, a page of CSS animations and a scrolled long
# document. Each page counts its own frames over windows after a warm-up and
# reports them to the bench's frames server (bench/framesserver.py), which
# reads the program's processor time from /proc when the windows begin and end
# and presses keys through XTEST to time the page's next frame after each.
#
# --frames-only: the frames figures alone.
# --frames-variant: the frames figures of the canvas and CSS pages for the
# launcher as it is and for the launcher run with these environment variables
# (a lever tried on it), the two taking turns; the ratios are to the launcher
# as it is.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BIN=${KORVANE_BIN_DIR:-$ROOT/build/bin}

ARGS=("$@")
QUICK=0
RUNS=5
VARIANTS=0
FRAMES_ONLY=0
FRAMES_VARIANT=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1; shift ;;
    --runs) RUNS="$2"; shift 2 ;;
    --chromium-variants) VARIANTS=1; shift ;;
    --frames-only) FRAMES_ONLY=1; shift ;;
    --frames-variant) FRAMES_ONLY=1; FRAMES_VARIANT="$2"; shift 2 ;;
    *) echo "usage: $0 [--quick] [--runs N] [--chromium-variants] [--frames-only] [--frames-variant 'NAME=VALUE ...']" >&2; exit 2 ;;
  esac
done
SETUP_MB=256
if [ "$QUICK" = 1 ]; then RUNS=1; IDLE_S=3; WARMUP=0
else IDLE_S=10; WARMUP=1; fi

# Without a display, the whole bench runs on a private desktop.
if [ -z "${DISPLAY:-}" ]; then
  exec "$ROOT/scripts/x-session.sh" -- "$0" "${ARGS[@]}"
fi
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# The peers are only needed here, so they are installed here and not with the
# build's dependencies.
if ! command -v chromium >/dev/null || ! command -v surf >/dev/null || ! command -v wmctrl >/dev/null; then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends chromium surf wmctrl >/dev/null
fi
for tool in xdotool wmctrl curl sha512sum sync setsid; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

# The system's interpreter, not whatever a version manager puts first on the
# PATH: a shim there can cost half a second of processor per call.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=$(command -v python3) || { echo "bench: python3 is missing" >&2; exit 1; }

WORK=$(mktemp -d -t korvane-bench.XXXXXX)
SESSIONS=()
SERVER_PID=
PROC="$PYTHON $BENCH/proctree.py"

# Sleeps without starting a process: the loops that wait on a program being
# measured must not compete with it for the processor.
exec {NAP_FD}<> <(:)
nap() { read -r -t "$1" -u "$NAP_FD" _ || true; }

# Ends a program and everything it started; the session id names them all.
stop_tree() {
  local sid=$1 pids
  kill -TERM -- "-$sid" 2>/dev/null || true
  for _ in $(seq 50); do
    pids=$($PROC pids "$sid")
    [ -z "$pids" ] && return 0
    kill -TERM $pids 2>/dev/null || true
    sleep 0.1
  done
  pids=$($PROC pids "$sid")
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
  fi
}
cleanup() {
  for sid in "${SESSIONS[@]}"; do stop_tree "$sid"; done
  stop_server
  [ -z "${FRAMES_PID:-}" ] || { kill "$FRAMES_PID" 2>/dev/null || true; }
  [ -n "${BENCH_KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
URL="http://127.0.0.1:$PORT/"

# Waits up to 10 s for a server just started to answer; ends the bench with
# its log when it does not.
wait_for_server() { # address log name
  for _ in $(seq 200); do
    curl -sf "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "bench: $3 did not start" >&2; cat "$2" >&2; exit 1
}

# A fresh server per run: its events list then holds only this run's loads.
start_server() {
  stop_server
  "$BIN/korvane-demo-server" --port "$PORT" "$@" >"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  wait_for_server "${URL}api/events" "$WORK/server.log" "the demo server"
}

now_ns() { local t=${EPOCHREALTIME/[.,]/}; echo "${t}000"; }

# Ties the server's clock to ours: a load event recorded at a known moment.
# MARK_NS is the middle of the request, good to a millisecond or two here.
mark() {
  local before after
  before=$(now_ns)
  curl -sf "${URL}api/loaded?page=$1" >/dev/null
  after=$(now_ns)
  MARK_NS=$(( (before + after) / 2 ))
}
server_ms() { curl -sf "${URL}api/events" | awk -v n="$1" '$1 == n { print $2; exit }'; }
# The event's time comes from the server, so looking for it seldom costs no
# precision; a look is one small request.
wait_event() { # name timeout-seconds session
  local deadline=$(( EPOCHSECONDS + $2 ))
  until [ -n "$(server_ms "$1")" ]; do
    [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
    kill -0 "$3" 2>/dev/null || return 1
    nap 0.1
  done
}
# Milliseconds from a moment on our clock to a load event on the server's.
ms_since() { # event-name our-ns mark-name
  local event markms
  event=$(server_ms "$1"); markms=$(server_ms "$3")
  echo $(( event - markms - ($2 - MARK_NS) / 1000000 ))
}

# Starts a program in a session of its own, in a directory, with a fresh
# HOME; sets SID and LAUNCH_NS (taken just before the exec).
launch() { # dir home command...
  local dir=$1 home=$2; shift 2
  mkdir -p "$home/data" "$home/cache" "$home/config"
  rm -f "$WORK/launch.pid" "$WORK/launch.ns"
  (cd "$dir" && HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
     XDG_CONFIG_HOME="$home/config" setsid bash -c \
     'echo $$ >"$0.pid"; t=${EPOCHREALTIME/[.,]/}; echo "${t}000" >"$0.ns"; exec "$@"' "$WORK/launch" "$@" \
     >>"$WORK/programs.log" 2>&1 &)
  for _ in $(seq 200); do [ -s "$WORK/launch.ns" ] && break; nap 0.01; done
  SID=$(cat "$WORK/launch.pid"); LAUNCH_NS=$(cat "$WORK/launch.ns")
  SESSIONS+=("$SID")
}

# An installation of the launcher as the player has it: the program, its
# pictures and conf.ini, in a directory of its own.
install_launcher() { # dir current-version
  mkdir -p "$1/Resource"
  cp "$BIN/korvane" "$1/"
  cp "$BIN"/Resource/* "$1/Resource/"
  cat >"$1/conf.ini" <<CONF
[URL]
Homepage=$URL
EnterGame=/play/
VersionFile=version.txt
UpdaterServer=${URL}update
[Version]
Current=$2
CONF
}

# Chromium as a player starts a site as an app, from a profile of its own, with
# the flags its package chooses on this machine; the flags added here are
# printed with the figures. Its sandbox cannot run as root.
CHROMIUM_FLAGS=(--no-first-run)
[ "$(id -u)" -ne 0 ] || CHROMIUM_FLAGS+=(--no-sandbox)

# The launcher as a bundled setup installs it, with its own Qt: installed
# once, its conf.ini pointed at this run's server. Each run still starts from
# a fresh HOME.
BUNDLED=$WORK/bundled
install_bundled() {
  [ ! -x "$BUNDLED/korvane" ] || return 0
  "$ROOT/scripts/make-setup.sh" --build "$BIN/.." --demo --bundle "$WORK/bundled-setup" >/dev/null
  HOME="$WORK/setup-home" XDG_DATA_HOME="$WORK/setup-home" sh "$WORK/bundled-setup" --prefix "$BUNDLED" >/dev/null
  rm -f "$WORK/bundled-setup"
  local conf; conf=$(readlink -f "$BUNDLED/conf.ini")
  install_launcher "$WORK/bundled-conf" 1.0.0
  cp "$WORK/bundled-conf/conf.ini" "$conf"
}

# The floor: the least any program on this engine does to show the page.
install_floor() { # dir
  cp "$BIN/korvane-floor" "$1/"
}

# The round goes with each figure, so that the programs' figures of one round,
# taken minutes apart at most, can be compared with each other.
ROUND=0
record() { echo "$1 $2 $3 $ROUND" >>"$WORK/figures"; } # figure program value (and the round)

# One run of a program showing the login page: start-up, memory, idle CPU
# and, for the launcher, the way into the game.
page_run() { # program keep
  local program=$1 keep=$2 dir="$WORK/run" home="$WORK/home"
  rm -rf "$dir" "$home"; mkdir -p "$dir"
  start_server
  case "$program" in
    korvane) install_launcher "$dir" 1.0.0; set -- ./korvane ;;
    korvane-bundled) install_bundled; set -- "$BUNDLED/korvane" ;;
    floor) install_floor "$dir"; set -- ./korvane-floor "$URL" ;;
    chromium) set -- chromium "${CHROMIUM_FLAGS[@]}" --user-data-dir="$home/profile" --app="$URL" ;;
    chromium-*)
      local extra=()
      case "$program" in
        # Kept from run to run: what a harness run from the user's own HOME
        # sees. The profile is still a fresh one.
        chromium-used-home) home="$WORK/used-home" ;;
        chromium-no-background-networking) extra=(--disable-background-networking) ;;
        chromium-no-gpu) extra=(--disable-gpu) ;;
      esac
      set -- chromium "${CHROMIUM_FLAGS[@]}" "${extra[@]}" --user-data-dir="$dir/profile" --app="$URL" ;;
    surf) set -- surf "$URL" ;;
  esac
  mark sync
  launch "$dir" "$home" "$@"
  if ! wait_event login 60 "$SID"; then
    echo "bench: $program did not load the page" >&2; stop_tree "$SID"; return 1
  fi
  local startup; startup=$(ms_since login "$LAUNCH_NS" sync)
  # The command line the program really runs with, wrappers' flags included.
  [ -s "$WORK/command-$program" ] || tr '\0' ' ' <"/proc/$SID/cmdline" >"$WORK/command-$program" || true
  [ "$keep" = 0 ] || record startup-ms "$program" "$startup"
  # The page's own count from its navigation's start to its load event splits
  # the start-up: what comes before the navigation is the program's own.
  local page_ms; page_ms=$(curl -sf "${URL}api/events" | awk '$1 == "login" { print $3; exit }')
  if [ "$keep" = 1 ] && [ -n "$page_ms" ]; then
    record before-navigation-ms "$program" $((startup - page_ms))
    record navigation-to-load-ms "$program" "$page_ms"
  fi
  if [ "$VARIANTS" = 0 ]; then
    sleep 1
    local pss; pss=$($PROC pss "$SID")
    local t0 t1; t0=$($PROC cpu "$SID"); sleep "$IDLE_S"; t1=$($PROC cpu "$SID")
    local ticks; ticks=$(getconf CLK_TCK)
    local idle; idle=$(awk -v d=$((t1 - t0)) -v hz="$ticks" -v s="$IDLE_S" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
    if [ "$keep" = 1 ]; then
      record memory-MiB "$program" "$(awk -v k="$pss" 'BEGIN { printf "%.1f", k / 1024 }')"
      record idle-cpu-% "$program" "$idle"
    fi
  fi
  if [ "$program" = korvane ]; then
    # Logs in the way a player does; the name field has the focus.
    xdotool mousemove 612 327 click 1 sleep 0.2 type --delay 20 "player1"
    xdotool key Tab sleep 0.1 type --delay 20 "secret"
    xdotool key Return
    if wait_event servers 30 "$SID"; then
      sleep 1
      mark click
      local click; click=$(now_ns)
      xdotool mousemove 435 345 click 1
      if wait_event play 30 "$SID"; then
        [ "$keep" = 1 ] && record game-entry-ms korvane "$(ms_since play "$click" click)"
      else echo "bench: the game page did not load" >&2; fi
    else echo "bench: the server list did not load" >&2; fi
  fi
  stop_tree "$SID"
}

# One download of the signed setup, by the launcher or by curl + sha512sum,
# timed from its first byte on the disk to the checked file. The server holds
# the setup back until the launcher's page has loaded, so that the memory
# sampled is the download's and not the page's.
update_run() { # program keep
  local program=$1 keep=$2 dir="$WORK/run" home="$WORK/home" work="$WORK/cwd"
  rm -rf "$dir" "$home" "$work"; mkdir -p "$dir" "$work"
  rm -f "$WORK/stop"
  local done_file started_file also_done=/nonexistent
  case "$program" in
    korvane)
      install_launcher "$dir" 1.0.0
      printf '#!/bin/sh\ntouch handed-over\n' >"$dir/reinstall.sh"; chmod +x "$dir/reinstall.sh"
      set -- "$dir/korvane"
      # Either sign of a checked setup will do: a quick hand-over may come
      # between two looks for the file.
      done_file="$dir/lastest_setup.exe"; also_done="$work/handed-over"
      started_file="$dir/lastest_setup.exe.download" ;;
    curl)
      set -- sh -c 'curl -sf -o setup.bin "$0" && sha512sum setup.bin >sum && touch finished' \
        "${URL}update/setup/korvane-setup.bin"
      done_file="$work/finished"; started_file="$work/setup.bin" ;;
    curl-flush)
      # What an installer that must survive a crash does, as the launcher does:
      # the file is on the disk before it counts as there.
      set -- sh -c 'curl -sf -o setup.bin "$0" && sha512sum setup.bin >sum && sync setup.bin && touch finished' \
        "${URL}update/setup/korvane-setup.bin"
      done_file="$work/finished"; started_file="$work/setup.bin" ;;
  esac
  launch "$work" "$home" "$@"
  $PROC peak "$SID" "$WORK/stop" "$started_file" >"$WORK/peak" &
  local sampler=$! begin=
  local deadline=$(( EPOCHSECONDS + 300 ))
  until [ -e "$done_file" ] || [ -e "$also_done" ]; do
    [ -n "$begin" ] || { [ -s "$started_file" ] && begin=$(now_ns); }
    if [ "$EPOCHSECONDS" -ge "$deadline" ]; then
      echo "bench: $program did not finish the download" >&2; break
    fi
    if ! kill -0 "$SID" 2>/dev/null; then
      [ -e "$done_file" ] || [ -e "$also_done" ] || echo "bench: $program ended before the download finished" >&2
      break
    fi
    nap 0.01
  done
  local end; end=$(now_ns)
  touch "$WORK/stop"; wait "$sampler" || true
  local base peak; read -r base peak <"$WORK/peak"
  if [ "$keep" = 1 ] && { [ -e "$done_file" ] || [ -e "$also_done" ]; }; then
    [ -n "$begin" ] && record update-ms "$program" $(( (end - begin) / 1000000 ))
    record update-growth-MiB "$program" "$(awk -v b="$base" -v p="$peak" 'BEGIN { printf "%.1f", (p - b) / 1024 }')"
  fi
  stop_tree "$SID"
}

# How long the launcher takes to end when asked to in the middle of a
# download: until its own process is gone, and until the last helper process
# of the page engine is gone too. Asked two ways: SIGTERM to the program, and
# the window manager's close of the main window (_NET_CLOSE_WINDOW, which
# IceWM turns into WM_DELETE_WINDOW).
end_run() { # keep how
  local dir="$WORK/run" home="$WORK/home" work="$WORK/cwd"
  rm -rf "$dir" "$home" "$work"; mkdir -p "$dir" "$work"
  install_launcher "$dir" 1.0.0
  printf '#!/bin/sh\ntouch handed-over\n' >"$dir/reinstall.sh"; chmod +x "$dir/reinstall.sh"
  launch "$work" "$home" "$dir/korvane"
  local partial="$dir/lastest_setup.exe.download"
  for _ in $(seq 6000); do
    [ -s "$partial" ] && break
    nap 0.01
  done
  if [ ! -s "$partial" ]; then echo "bench: no download to interrupt" >&2; stop_tree "$SID"; return 0; fi
  local t0 window= program_end=
  if [ "$2" = close ]; then
    # The main form: the program's window of 320 x 240 with the launcher's name.
    window=$(xdotool search --pid "$SID" --name 'Korvane登录器' 2>/dev/null | while read -r w; do
      xdotool getwindowgeometry "$w" | grep -q 'Geometry: 320x240' && echo "$w"; done | head -1)
    [ -n "$window" ] || { echo "bench: no main window to close" >&2; stop_tree "$SID"; return 0; }
    t0=$(now_ns)
    wmctrl -i -c "$window"
  else
    t0=$(now_ns)
    kill -TERM "$SID"
  fi
  while [ -n "$($PROC pids "$SID")" ]; do
    [ -n "$program_end" ] || kill -0 "$SID" 2>/dev/null || program_end=$(now_ns)
    [ $(( ($(now_ns) - t0) / 1000000 )) -lt 20000 ] || break
    nap 0.01
  done
  local t1; t1=$(now_ns)
  [ -n "$program_end" ] || program_end=$t1
  [ -e "$dir/lastest_setup.exe" ] && echo "bench: the download finished before the end was asked for" >&2
  if [ -n "$($PROC pids "$SID")" ]; then
    echo "bench: the launcher did not end within 20 s ($2)" >&2
  elif [ "$1" = 1 ]; then
    record "end-in-download-$2-ms" korvane $(( (program_end - t0) / 1000000 ))
    record "end-$2-helpers-gone-ms" korvane $(( (t1 - t0) / 1000000 ))
  fi
  stop_tree "$SID"
}

# Game frames. The frames server is the bench's own, separate from the demo
# site's: it serves the frame pages and a launcher page that is one link into
# them, and reads the processor figures itself when a page says so.
FRAMES_PORT=$("$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
FURL="http://127.0.0.1:$FRAMES_PORT/"
FRAMES_PID=
if [ "$QUICK" = 1 ]; then FRAME_PAGES=canvas; FRAME_WINDOWS=1; FRAME_WINDOW_MS=3000; FRAME_WARMUP_MS=1000; FRAME_KEYS=4
else FRAME_PAGES=canvas,css,scroll; FRAME_WINDOWS=3; FRAME_WINDOW_MS=4000; FRAME_WARMUP_MS=2000; FRAME_KEYS=16; fi
if [ -n "$FRAMES_VARIANT" ]; then FRAME_PAGES=canvas,css; FRAME_WINDOWS=2; FRAME_WINDOW_MS=3000; FRAME_KEYS=6; fi

start_frames_server() {
  "$PYTHON" "$BENCH/framesserver.py" "$FRAMES_PORT" "$BENCH/frames" "$WORK/frames-figures" "$WORK/frames-done" \
    >"$WORK/frames-server.log" 2>&1 &
  FRAMES_PID=$!
  wait_for_server "${FURL}api/state" "$WORK/frames-server.log" "the frames server"
}
stop_frames_server() {
  if [ -n "$FRAMES_PID" ]; then
    kill "$FRAMES_PID" 2>/dev/null || true
    wait "$FRAMES_PID" 2>/dev/null || true
    FRAMES_PID=
  fi
}

# The launcher's pane on this screen, taken from the game window itself, and
# the window size that gives Chromium's app window the same inner size.
GAME_SIZE=
CHROMIUM_SIZE=

# One program's run over the frame pages, one after the other in its window;
# sets FRAMES_SIZE to the inner size the first page reported. Probing: no
# windows and no keys, only the size.
frames_run() { # program probing
  local program=$1 probing=$2 dir="$WORK/run" home="$WORK/home" windows=$FRAME_WINDOWS keys=$FRAME_KEYS pages=$FRAME_PAGES
  [ "$probing" = 0 ] || { windows=0; keys=0; pages=canvas; }
  rm -rf "$dir" "$home"; mkdir -p "$dir"
  local first="${FURL}frames/play/${pages%%,*}.html" variant_env=()
  case "$program" in
    korvane|korvane+variant)
      install_launcher "$dir" 1.0.0
      sed -i -e "s|^Homepage=.*|Homepage=${FURL}launcher/|" -e 's|^EnterGame=.*|EnterGame=/frames/play/|' "$dir/conf.ini"
      [ "$program" = korvane ] || read -r -a variant_env <<<"$FRAMES_VARIANT"
      set -- env "${variant_env[@]}" ./korvane ;;
    floor) install_floor "$dir"; set -- ./korvane-floor "$first" "$GAME_SIZE" ;;
    chromium)
      local size=${CHROMIUM_SIZE:-$GAME_SIZE}
      set -- chromium "${CHROMIUM_FLAGS[@]}" --user-data-dir="$home/profile" --window-size="${size/x/,}" --app="$first" ;;
  esac
  rm -f "$WORK/frames-done"
  curl -sf "${FURL}api/program?name=${program/+/%2B}&pages=$pages&windows=$windows&window-ms=$FRAME_WINDOW_MS&warmup-ms=$FRAME_WARMUP_MS&keys=$keys&round=$ROUND" >/dev/null
  launch "$dir" "$home" "$@"
  # Read before the first window begins: the warm-up is a second at least.
  curl -sf "${FURL}api/sid?sid=$SID" >/dev/null
  # As measured: the probe runs with other sizes.
  [ "$probing" = 1 ] || [ -s "$WORK/command-frames-$program" ] || tr '\0' ' ' <"/proc/$SID/cmdline" >"$WORK/command-frames-$program" || true
  local deadline=$(( EPOCHSECONDS + 60 ))
  if [ "$program" = chromium ]; then
    # The window manager keeps a new window inside the work area, which
    # leaves Chromium's page, under its own title bar, less height than the
    # game window's; a window already shown may be made larger, as a player
    # may drag it. The page sizes itself to its window when it changes.
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --class chromium | head -1) || true
    [ -z "$window" ] || xdotool windowmove "$window" 0 0 windowsize "$window" "${size%x*}" "${size#*x}"
  fi
  if [ "${program%%+*}" = korvane ]; then
    # Into the game as a player goes: a click on the launcher page's link,
    # again until the game page has begun (a click before the engine takes
    # input is lost).
    until [ "$(curl -sf "${FURL}api/state")" != waiting ]; do
      if [ "$EPOCHSECONDS" -ge "$deadline" ] || ! kill -0 "$SID" 2>/dev/null; then
        echo "bench: $program did not enter the game" >&2; stop_tree "$SID"; return 1
      fi
      xdotool mousemove 595 356 click 1
      nap 1
    done
  fi
  deadline=$(( EPOCHSECONDS + 60 + 3 * (windows * FRAME_WINDOW_MS / 1000 + keys + 10) ))
  until [ -e "$WORK/frames-done" ]; do
    if [ "$EPOCHSECONDS" -ge "$deadline" ] || ! kill -0 "$SID" 2>/dev/null; then
      echo "bench: $program did not finish the frame pages" >&2; stop_tree "$SID"; return 1
    fi
    nap 0.5
  done
  FRAMES_SIZE=$(curl -sf "${FURL}api/sizes" | awk 'NR == 1 { print $2 }')
  stop_tree "$SID"
}

frames_figures() {
  start_frames_server
  local programs=(korvane floor chromium)
  [ -z "$FRAMES_VARIANT" ] || programs=(korvane korvane+variant)
  FRAMES_PROGRAMS=("${programs[@]}")
  ROUND=0
  # A variant runs the launcher only: no other program needs its size.
  if [ -z "$FRAMES_VARIANT" ]; then
    echo "bench: frames, sizing the game window's pane" >&2
    frames_run korvane 1 && GAME_SIZE=$FRAMES_SIZE
    [ -n "$GAME_SIZE" ] || { echo "bench: no game window size" >&2; stop_frames_server; return 1; }
    echo "bench: frames, sizing Chromium's window to $GAME_SIZE inside" >&2
    if frames_run chromium 1 && [ -n "$FRAMES_SIZE" ]; then
      CHROMIUM_SIZE=$(( 2 * ${GAME_SIZE%x*} - ${FRAMES_SIZE%x*} ))x$(( 2 * ${GAME_SIZE#*x} - ${FRAMES_SIZE#*x} ))
    fi
  fi
  for run in $(seq "$RUNS"); do
    ROUND=$run
    for i in "${!programs[@]}"; do
      program=${programs[$(( (i + run) % ${#programs[@]} ))]}
      echo "bench: frames run $run, $program" >&2
      frames_run "$program" 0 || true
    done
  done
  stop_frames_server
}

echo "Korvane bench: $RUNS run(s) each, setup ${SETUP_MB} MB, idle window ${IDLE_S} s, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
: >"$WORK/figures"

# Page figures, the programs taking turns; who goes first moves on each run,
# so that no program always follows the same one.
PAGE_PROGRAMS=(korvane korvane-bundled floor chromium surf)
if [ "$VARIANTS" = 1 ]; then
  PAGE_PROGRAMS=(chromium chromium-used-home chromium-no-background-networking chromium-no-gpu)
fi
for run in $(seq $((WARMUP + RUNS))); do
  [ -z "${BENCH_SKIP_PAGES:-}" ] && [ "$FRAMES_ONLY" = 0 ] || break
  keep=1; [ "$run" -le "$WARMUP" ] && keep=0
  ROUND=$run
  for i in "${!PAGE_PROGRAMS[@]}"; do
    program=${PAGE_PROGRAMS[$(( (i + run) % ${#PAGE_PROGRAMS[@]} ))]}
    echo "bench: page run $run, $program" >&2
    page_run "$program" "$keep" || true
  done
done

# The command lines the programs ran, with the server's address and the work
# folder named for what they are.
print_commands() { # width file-prefix url program...
  local width=$1 prefix=$2 url=$3 program command
  shift 3
  for program in "$@"; do
    command=$(cat "$WORK/$prefix$program" 2>/dev/null || echo '(not run)')
    command=${command//"$url"/URL}
    printf "  %-${width}s %s\n" "$program" "${command//"$WORK"/<fresh>}"
  done
}

if [ "$VARIANTS" = 1 ]; then
  print_commands 36 command- "$URL" "${PAGE_PROGRAMS[@]}"
  echo
  "$PYTHON" "$BENCH/table.py" --against chromium "$WORK/figures" startup-ms:chromium
  exit
fi

# How each program of the frames figures ran, and their table: the ratios
# are to Chromium, or with a variant to the launcher as it is.
print_frames() {
  echo "Game frames: pages ${FRAME_PAGES//,/, }; ${FRAME_WINDOWS} window(s) of ${FRAME_WINDOW_MS} ms after ${FRAME_WARMUP_MS} ms; ${FRAME_KEYS} keys; pane ${GAME_SIZE:-?} (the game window's on this screen)"
  print_commands 16 command-frames- "$FURL" "${FRAMES_PROGRAMS[@]}"
  echo "  (korvane: entered from its launcher page, a link over the pane, into URL/frames/play/; the variant: ${FRAMES_VARIANT:-none})"
  echo "  (chromium: its window, once shown, moved to the corner and sized so that its page has the game window's inner size)"
  echo "  (inner sizes the pages saw: $(sort -u "$WORK/frames-figures.sizes" 2>/dev/null | paste -sd, | sed 's/,/, /g'))"
  echo "  (cpu-ms/frame: the program's process tree; xserver-ms/frame: the X server's; key-ms: from a key press taken by the X server (XTEST) to the page's next frame)"
  echo
  local against=chromium expected=()
  [ -z "$FRAMES_VARIANT" ] || against=korvane
  for program in "${FRAMES_PROGRAMS[@]}"; do
    for page in ${FRAME_PAGES//,/ }; do expected+=("$page-fps:$program" "$page-cpu-ms/frame:$program"); done
  done
  "$PYTHON" "$BENCH/table.py" --against "$against" "$WORK/frames-figures" "${expected[@]}"
}
FRAMES_PROGRAMS=()
if [ "$FRAMES_ONLY" = 1 ]; then
  frames_figures
  print_frames
  exit
fi

# Update figures against curl + sha512sum of the very same file, without and
# with the flush to the disk that the launcher makes.
head -c $((SETUP_MB * 1024 * 1024)) /dev/urandom >"$WORK/setup.raw"
"$BIN/korvane-sign" sign --version 2.0.0 "$ROOT/demo/keys/demo-signing.key" "$WORK/setup.raw" "$WORK/setup.signed" >/dev/null
rm -f "$WORK/setup.raw"
start_server --offer-version 2.0.0 --setup-file "$WORK/setup.signed" --setup-delay-ms 3000
for run in $(seq $((WARMUP + RUNS))); do
  keep=1; [ "$run" -le "$WARMUP" ] && keep=0
  ROUND=$run
  for program in korvane curl curl-flush; do
    echo "bench: update run $run, $program" >&2
    update_run "$program" "$keep" || true
  done
  for how in term close; do
    echo "bench: end run $run, $how" >&2
    end_run "$keep" "$how" || true
  done
done
stop_server
frames_figures || true

echo "Programs, each with a fresh HOME and profile (page runs: command lines as run):"
print_commands 16 command- "$URL" "${PAGE_PROGRAMS[@]}"
echo "  (korvane-bundled: installed by the bundled setup, with its own Qt)"
echo "  (flags the bench adds to Chromium's own: ${CHROMIUM_FLAGS[*]} --user-data-dir=<fresh> --app=URL)"
echo "  curl         curl -sf -o setup.bin URL && sha512sum setup.bin"
echo "  curl-flush   curl -sf -o setup.bin URL && sha512sum setup.bin && sync setup.bin"
echo "  (korvane-floor: one QWebEngineView, a persistent profile, the launcher's Qt and compositing choice)"
echo
table_rc=0
"$PYTHON" "$BENCH/table.py" "$WORK/figures" \
  startup-ms memory-MiB idle-cpu-% game-entry-ms update-ms update-growth-MiB \
  end-in-download-term-ms end-in-download-close-ms \
  startup-ms:korvane-bundled memory-MiB:korvane-bundled startup-ms:floor memory-MiB:floor idle-cpu-%:floor startup-ms:chromium startup-ms:surf \
  update-ms:curl update-ms:curl-flush || table_rc=$?
echo
print_frames
exit "$table_rc"

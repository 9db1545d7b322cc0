# shellcheck shell=bash
# What the bench's figure scripts share: the programs they start, time and
# end, the servers, and the figures file. Each figure script sources it;
# bench/run.sh makes the work folder and sets what it reads:
#   BENCH_WORK      the run's work folder: figures, logs, command lines, homes
#   BENCH_RUNS      runs of each program
#   BENCH_WARMUP    runs before those whose figures are not kept (0 or 1)
#   BENCH_QUICK     1 for the smoke test's short windows
#   KORVANE_BIN_DIR the build's programs (default build/bin)
# Every process a script starts runs in a session of its own, listed in
# $BENCH_WORK/sessions; the script's EXIT trap (bench_begin) ends them all.
set -euo pipefail

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(dirname "$BENCH")
BIN=${KORVANE_BIN_DIR:-$ROOT/build/bin}
WORK=${BENCH_WORK:?bench/run.sh sets BENCH_WORK}
# shellcheck disable=SC2034 # read by the figure scripts
RUNS=${BENCH_RUNS:-5} WARMUP=${BENCH_WARMUP:-1} QUICK=${BENCH_QUICK:-0}

# The system's interpreter, not whatever a version manager puts first on the
# PATH: a shim there can cost half a second of processor per call.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=$(command -v python3) || {
  echo "bench: python3 is missing" >&2
  exit 1
}

# Chromium as a player starts a site as an app, from a profile of its own,
# with the flags its package chooses on this machine; the flags added here
# are printed with the figures. Its sandbox cannot run as root.
CHROMIUM_FLAGS=(--no-first-run)
[ "$(id -u)" -ne 0 ] || CHROMIUM_FLAGS+=(--no-sandbox)

proc() { "$PYTHON" "$BENCH/proctree.py" "$@"; }

# Sleeps without starting a process: the loops that wait on a program being
# measured must not compete with it for the processor.
exec {NAP_FD}<> <(:)
nap() { read -r -t "$1" -u "$NAP_FD" _ || true; }

now_ns() {
  local t=${EPOCHREALTIME/[.,]/}
  echo "${t}000"
}

free_port() {
  "$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Ends a program and everything it started; the session id names them all.
stop_tree() {
  local sid=$1 pids
  kill -TERM -- "-$sid" 2>/dev/null || true
  for _ in $(seq 50); do
    pids=$(proc pids "$sid")
    [ -z "$pids" ] && return 0
    read -r -a pids <<<"$pids"
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 0.1
  done
  read -r -a pids <<<"$(proc pids "$sid")"
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
}

# The EXIT trap of a figure script: every session it started ends with it.
bench_begin() {
  trap 'while read -r sid; do stop_tree "$sid"; done <"$WORK/sessions" 2>/dev/null' EXIT
  trap 'exit 130' INT TERM
}

# Starts a program in a session of its own, in a folder, with a fresh HOME
# below HOME-DIR; prints its session id and the moment just before its exec.
#   launch DIR HOME-DIR COMMAND...
launch() {
  local dir=$1 home=$2
  shift 2
  mkdir -p "$home/data" "$home/cache" "$home/config"
  rm -f "$WORK/launch.pid" "$WORK/launch.ns"
  # Nothing started keeps the caller's standard output open: launch's own
  # output is read through a command substitution, which ends only with it.
  # shellcheck disable=SC2016 # expanded by the program's own shell
  (cd "$dir" && HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" setsid bash -c \
    'echo $$ >"$0.pid"; t=${EPOCHREALTIME/[.,]/}; echo "${t}000" >"$0.ns"; exec "$@"' "$WORK/launch" "$@" &) \
    >>"$WORK/programs.log" 2>&1
  for _ in $(seq 200); do
    [ -s "$WORK/launch.ns" ] && break
    nap 0.01
  done
  cat "$WORK/launch.pid" >>"$WORK/sessions"
  echo "$(cat "$WORK/launch.pid") $(cat "$WORK/launch.ns")"
}

# Starts a server in a session of its own and waits up to 10 s for ADDRESS
# to answer; prints the session id, or ends the bench with its log.
#   start_server ADDRESS NAME LOG COMMAND...
start_server() {
  local address=$1 name=$2 log=$3 sid
  shift 3
  setsid "$@" >"$log" 2>&1 &
  sid=$!
  echo "$sid" >>"$WORK/sessions"
  for _ in $(seq 200); do
    if curl -sf "$address" >/dev/null 2>&1; then
      echo "$sid"
      return 0
    fi
    sleep 0.05
  done
  echo "bench: $name did not start" >&2
  cat "$log" >&2
  exit 1
}

# An installation of the launcher as the player has it: the program, its
# pictures and conf.ini for the site at URL, in a folder of its own.
#   install_launcher DIR URL
install_launcher() {
  mkdir -p "$1/Resource"
  cp "$BIN/korvane" "$1/"
  cp "$BIN"/Resource/* "$1/Resource/"
  cat >"$1/conf.ini" <<CONF
[URL]
Homepage=$2
EnterGame=/play/
VersionFile=version.txt
UpdaterServer=${2}update
[Version]
Current=1.0.0
CONF
}

# The floor: the least any program on this engine does to show the page.
install_floor() { cp "$BIN/korvane-floor" "$1/"; }

# One figure; the round goes with it, so that the programs' figures of one
# round, taken minutes apart at most, can be compared with each other.
#   record FILE FIGURE PROGRAM VALUE ROUND
record() { echo "$2 $3 $4 $5" >>"$WORK/$1"; }

# Keeps the command line a program really runs with, wrappers' flags
# included, once per NAME, with the server's address and the work folder
# named for what they are.
#   keep_command NAME SID URL
keep_command() {
  local file="$WORK/command-$1" command
  [ ! -s "$file" ] || return 0
  command=$(tr '\0' ' ' <"/proc/$2/cmdline") || return 0
  command=${command//"$3"/URL}
  echo "${command//"$WORK"/<fresh>}" >"$file"
}

# The kept command lines of programs, in a column WIDTH wide.
#   print_commands WIDTH NAME...
print_commands() {
  local width=$1 name
  shift
  for name in "$@"; do
    printf "  %-${width}s %s\n" "${name#frames-}" "$(cat "$WORK/command-$name" 2>/dev/null || echo '(not run)')"
  done
}

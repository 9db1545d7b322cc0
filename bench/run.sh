#!/usr/bin/env bash
# Measures the launcher against the engine's floor (korvane-floor: one view,
# one page) and against the programs a player would use instead, and prints
# the figures as tables. Never asserts anything: the figures depend on the
# machine and its load. One script a figure, each sharing bench/lib.sh:
#   bench/page.sh    start-up, memory, idle processor, game entry
#   bench/update.sh  the update download, and ending in the middle of one
#   bench/differential.sh  a release's update, full against differential
#   bench/frames.sh  game frames
# Every program is started as its users start it, from a fresh profile; while
# a program starts, the bench only sleeps and asks now and then: it takes no
# processor from it. The programs it measures against come with the
# project's dependencies (scripts/install-deps.sh).
#
#   bench/run.sh [--quick] [--runs N] [--chromium-variants] [--frames-only]
#                [--frames-variant 'NAME=VALUE ...']
#
# --quick: one run of each and short windows; a smoke test that the harness
# works, failing only when a figure could not be taken.
# --chromium-variants: start-up of Chromium only, as its users start it and
# in variants that each change one thing (bench/page.sh).
# --frames-only: the frames figures alone.
# --frames-variant: the frames figures of the launcher as it is and run with
# these environment variables (bench/frames.sh).
set -euo pipefail
BENCH=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: $0 [--quick] [--runs N] [--chromium-variants] [--frames-only] [--frames-variant 'NAME=VALUE ...']" >&2
  exit 2
}
ARGS=("$@")
QUICK=0 RUNS=5 WARMUP=1 MODE=all FRAMES_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 RUNS=1 WARMUP=0 ;;
    --runs)
      [ $# -ge 2 ] || usage
      RUNS=$2
      shift
      ;;
    --chromium-variants) MODE=chromium-variants ;;
    --frames-only) MODE=frames ;;
    --frames-variant)
      [ $# -ge 2 ] || usage
      MODE=frames FRAMES_ARGS=(--variant "$2")
      shift
      ;;
    *) usage ;;
  esac
  shift
done
[ "$QUICK" = 0 ] || WARMUP=0

# Without a display, the whole bench runs on a private desktop.
if [ -z "${DISPLAY:-}" ]; then
  exec "$BENCH/../scripts/x-session.sh" -- "$0" "${ARGS[@]}"
fi
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
for tool in chromium surf xdotool wmctrl curl sha512sum sync setsid; do
  command -v "$tool" >/dev/null || {
    echo "bench: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

WORK=$(mktemp -d -t korvane-bench.XXXXXX)
# shellcheck disable=SC2064 # the folder is known now
[ -n "${BENCH_KEEP_WORK:-}" ] || trap "rm -rf '$WORK'" EXIT
trap 'exit 130' INT TERM
export BENCH_WORK=$WORK BENCH_RUNS=$RUNS BENCH_WARMUP=$WARMUP BENCH_QUICK=$QUICK
# shellcheck source=bench/lib.sh
. "$BENCH/lib.sh"
: >"$WORK/figures"
: >"$WORK/sessions"

idle=10
[ "$QUICK" = 0 ] || idle=3
echo "Korvane bench: $RUNS run(s) each, idle window ${idle} s, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2

case "$MODE" in
  chromium-variants)
    "$BENCH/page.sh" --chromium-variants
    print_commands 36 chromium chromium-used-home chromium-no-background-networking chromium-no-gpu
    echo
    "$PYTHON" "$BENCH/table.py" --against chromium "$WORK/figures" startup-ms:chromium
    exit
    ;;
  frames)
    "$BENCH/frames.sh" "${FRAMES_ARGS[@]}"
    exit
    ;;
esac

[ -n "${BENCH_SKIP_PAGES:-}" ] || "$BENCH/page.sh"
"$BENCH/update.sh"
"$BENCH/differential.sh"
echo
echo "Programs, each with a fresh HOME and profile (page runs: command lines as run):"
print_commands 16 korvane korvane-bundled floor chromium surf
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
"$BENCH/frames.sh" || true
exit "$table_rc"

#!/usr/bin/env bash
# Game frames: the game window (entered through the launcher page), the floor
# at the game window's pane size and Chromium's app window at the same inner
# size, each on a canvas page, a page of CSS animations and a scrolled long
# document. Each page counts its own frames over windows after a warm-up and
# reports them to the bench's frames server (bench/framesserver.py, separate
# from the demo site), which reads the program's processor time from /proc
# when the windows begin and end and presses keys through XTEST to time the
# page's next frame after each. Measures, then prints its table.
#   bench/frames.sh [--variant 'NAME=VALUE ...']
# --variant: the canvas and CSS pages for the launcher as it is and for the
# launcher run with these environment variables (a lever tried on it), the
# two taking turns; the ratios are to the launcher as it is.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

VARIANT=
[ "${1:-}" != --variant ] || VARIANT=$2
if [ "$QUICK" = 1 ]; then
  PAGES=canvas WINDOWS=1 WINDOW_MS=3000 WARMUP_MS=1000 KEYS=4
else
  PAGES=canvas,css,scroll WINDOWS=3 WINDOW_MS=4000 WARMUP_MS=2000 KEYS=16
fi
[ -z "$VARIANT" ] || PAGES=canvas,css WINDOWS=2 WINDOW_MS=3000 KEYS=6
PROGRAMS=(korvane floor chromium)
[ -z "$VARIANT" ] || PROGRAMS=(korvane korvane+variant)
PORT=$(free_port)
URL="http://127.0.0.1:$PORT/"

# The command that starts PROGRAM on the first page, from DIR with its
# profile in HOME-DIR, at the pane size PANE (Chromium's window at WINDOW),
# one word a line.
#   frames_command PROGRAM DIR HOME-DIR FIRST-PAGE PANE WINDOW
frames_command() {
  local variant_env=()
  case "$1" in
    korvane | korvane+variant)
      install_launcher "$2" "$URL"
      sed -i -e "s|^Homepage=.*|Homepage=${URL}launcher/|" -e 's|^EnterGame=.*|EnterGame=/frames/play/|' "$2/conf.ini"
      [ "$1" = korvane ] || read -r -a variant_env <<<"$VARIANT"
      printf '%s\n' env "${variant_env[@]}" ./korvane
      ;;
    floor)
      install_floor "$2"
      printf '%s\n' ./korvane-floor "$4" "$5"
      ;;
    chromium) printf '%s\n' chromium "${CHROMIUM_FLAGS[@]}" --user-data-dir="$3/profile" --window-size="${6/x/,}" --app="$4" ;;
  esac
}

# Into the game as a player goes: a click on the launcher page's link, again
# until the game page has begun (a click before the engine takes input is
# lost).
#   enter_game PROGRAM SID DEADLINE
enter_game() {
  until [ "$(curl -sf "${URL}api/state")" != waiting ]; do
    if [ "$EPOCHSECONDS" -ge "$3" ] || ! kill -0 "$2" 2>/dev/null; then
      echo "bench: $1 did not enter the game" >&2
      return 1
    fi
    xdotool mousemove 595 356 click 1
    nap 1
  done
}

# One program's run over the frame pages, one after the other in its window;
# prints the inner size the first page reported. Probing: no windows and no
# keys, only the size.
#   frames_run PROGRAM PROBING ROUND PANE CHROMIUM-WINDOW
frames_run() {
  local program=$1 probing=$2 round=$3 pane=$4 window_size=$5 dir="$WORK/run" home="$WORK/home"
  local windows=$WINDOWS keys=$KEYS pages=$PAGES command started sid
  [ "$probing" = 0 ] || { windows=0 keys=0 pages=canvas; }
  rm -rf "$dir" "$home"
  mkdir -p "$dir"
  local first="${URL}frames/play/${pages%%,*}.html"
  mapfile -t command < <(frames_command "$program" "$dir" "$home" "$first" "$pane" "$window_size")
  rm -f "$WORK/frames-done"
  curl -sf "${URL}api/program?name=${program/+/%2B}&pages=$pages&windows=$windows&window-ms=$WINDOW_MS&warmup-ms=$WARMUP_MS&keys=$keys&round=$round" >/dev/null
  started=$(launch "$dir" "$home" "${command[@]}")
  read -r sid _ <<<"$started"
  # Read before the first window begins: the warm-up is a second at least.
  curl -sf "${URL}api/sid?sid=$sid" >/dev/null
  # As measured: the probe runs with other sizes.
  [ "$probing" = 1 ] || keep_command "frames-$program" "$sid" "$URL"
  local deadline=$((EPOCHSECONDS + 60))
  if [ "$program" = chromium ]; then
    # The window manager keeps a new window inside the work area, which
    # leaves Chromium's page, under its own title bar, less height than the
    # game window's; a window already shown may be made larger, as a player
    # may drag it. The page sizes itself to its window when it changes.
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --class chromium | head -1) || true
    [ -z "$window" ] || xdotool windowmove "$window" 0 0 windowsize "$window" "${window_size%x*}" "${window_size#*x}"
  fi
  if [ "${program%%+*}" = korvane ] && ! enter_game "$program" "$sid" "$deadline"; then
    stop_tree "$sid"
    return 1
  fi
  deadline=$((EPOCHSECONDS + 60 + 3 * (windows * WINDOW_MS / 1000 + keys + 10)))
  until [ -e "$WORK/frames-done" ]; do
    if [ "$EPOCHSECONDS" -ge "$deadline" ] || ! kill -0 "$sid" 2>/dev/null; then
      echo "bench: $program did not finish the frame pages" >&2
      stop_tree "$sid"
      return 1
    fi
    nap 0.5
  done
  curl -sf "${URL}api/sizes" | awk 'NR == 1 { print $2 }'
  stop_tree "$sid"
}

# The game window's pane on this screen, taken from the game window itself,
# and the window size that gives Chromium's app window the same inner size:
# "PANE WINDOW". A variant runs the launcher only: no other program needs its
# size.
sizes() {
  local pane inner window
  echo "bench: frames, sizing the game window's pane" >&2
  pane=$(frames_run korvane 1 0 '' '') || true
  if [ -z "$pane" ]; then
    echo "bench: no game window size" >&2
    return 1
  fi
  echo "bench: frames, sizing Chromium's window to $pane inside" >&2
  window=$pane
  if inner=$(frames_run chromium 1 0 "$pane" "$pane") && [ -n "$inner" ]; then
    window=$((2 * ${pane%x*} - ${inner%x*}))x$((2 * ${pane#*x} - ${inner#*x}))
  fi
  echo "$pane $window"
}

# How each program ran, and the table: the ratios are to Chromium, or with a
# variant to the launcher as it is.
#   print_frames PANE
print_frames() {
  echo "Game frames: pages ${PAGES//,/, }; ${WINDOWS} window(s) of ${WINDOW_MS} ms after ${WARMUP_MS} ms; ${KEYS} keys; pane ${1:-?} (the game window's on this screen)"
  print_commands 16 "${PROGRAMS[@]/#/frames-}"
  echo "  (korvane: entered from its launcher page, a link over the pane, into URL/frames/play/; the variant: ${VARIANT:-none})"
  echo "  (chromium: its window, once shown, moved to the corner and sized so that its page has the game window's inner size)"
  echo "  (inner sizes the pages saw: $(sort -u "$WORK/frames-figures.sizes" 2>/dev/null | paste -sd, | sed 's/,/, /g'))"
  echo "  (cpu-ms/frame: the program's process tree; xserver-ms/frame: the X server's; key-ms: from a key press taken by the X server (XTEST) to the page's next frame)"
  echo
  local against=chromium expected=() program page
  [ -z "$VARIANT" ] || against=korvane
  for program in "${PROGRAMS[@]}"; do
    for page in ${PAGES//,/ }; do expected+=("$page-fps:$program" "$page-cpu-ms/frame:$program"); done
  done
  "$PYTHON" "$BENCH/table.py" --against "$against" "$WORK/frames-figures" "${expected[@]}"
}

bench_begin
start_server "${URL}api/state" "the frames server" "$WORK/frames-server.log" \
  "$PYTHON" "$BENCH/framesserver.py" "$PORT" "$BENCH/frames" "$WORK/frames-figures" "$WORK/frames-done" >/dev/null
pane='' window=''
if [ -z "$VARIANT" ]; then
  sized=$(sizes) || true
  read -r pane window <<<"$sized"
fi
if [ -n "$VARIANT" ] || [ -n "$pane" ]; then
  for run in $(seq "$RUNS"); do
    for i in "${!PROGRAMS[@]}"; do
      program=${PROGRAMS[$(((i + run) % ${#PROGRAMS[@]}))]}
      echo "bench: frames run $run, $program" >&2
      frames_run "$program" 0 "$run" "$pane" "$window" >/dev/null || true
    done
  done
fi
print_frames "$pane"

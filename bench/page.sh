#!/usr/bin/env bash
# Page figures: each program showing the demo site's login page, from a fresh
# profile, timed from the moment it is spawned to the page's own load event,
# which the page reports to the demo server; its memory and idle processor
# after that; and for the launcher, the way into the game. The programs take
# turns, and who goes first moves on each run, so that no program always
# follows the same one. Figures go to BENCH_WORK/figures (bench/lib.sh).
#   bench/page.sh [--chromium-variants]
# --chromium-variants: start-up of Chromium only, as its users start it and
# in variants that each change one thing (a HOME it has used before, no
# background networking, no GPU process), to show where its time goes.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

PROGRAMS=(korvane korvane-bundled floor chromium surf)
VARIANTS=0
if [ "${1:-}" = --chromium-variants ]; then
  VARIANTS=1
  PROGRAMS=(chromium chromium-used-home chromium-no-background-networking chromium-no-gpu)
fi
IDLE_S=10
[ "$QUICK" = 0 ] || IDLE_S=3
PORT=$(free_port)
URL="http://127.0.0.1:$PORT/"

# Ties the server's clock to ours: a load event recorded at a known moment.
# Prints the middle of the request on our clock, good to a millisecond or two
# here.
mark() {
  local before after
  before=$(now_ns)
  curl -sf "${URL}api/loaded?page=$1" >/dev/null
  after=$(now_ns)
  echo $(((before + after) / 2))
}
server_ms() { curl -sf "${URL}api/events" | awk -v n="$1" '$1 == n { print $2; exit }'; }
# The event's time comes from the server, so looking for it seldom costs no
# precision; a look is one small request.
#   wait_event NAME TIMEOUT-SECONDS SID
wait_event() {
  local deadline=$((EPOCHSECONDS + $2))
  until [ -n "$(server_ms "$1")" ]; do
    [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
    kill -0 "$3" 2>/dev/null || return 1
    nap 0.1
  done
}
# Milliseconds from a moment on our clock to a load event on the server's,
# through a mark taken at MARK-NS.
#   ms_since EVENT OUR-NS MARK MARK-NS
ms_since() {
  local event markms
  event=$(server_ms "$1")
  markms=$(server_ms "$3")
  echo $((event - markms - ($2 - $4) / 1000000))
}

# The launcher as a bundled setup installs it, with its own Qt: installed
# once, its conf.ini pointed at this bench's server. Each run still starts
# from a fresh HOME.
BUNDLED=$WORK/bundled
install_bundled() {
  [ ! -x "$BUNDLED/korvane" ] || return 0
  "$ROOT/scripts/make-setup.sh" --build "$BIN/.." --demo --bundle "$WORK/bundled-setup" >/dev/null
  HOME="$WORK/setup-home" XDG_DATA_HOME="$WORK/setup-home" sh "$WORK/bundled-setup" --prefix "$BUNDLED" >/dev/null
  rm -f "$WORK/bundled-setup"
  install_launcher "$WORK/bundled-conf" "$URL"
  cp "$WORK/bundled-conf/conf.ini" "$(readlink -f "$BUNDLED/conf.ini")"
}

# The command that starts PROGRAM on the page, from DIR with its profile in
# HOME-DIR, one word a line.
#   page_command PROGRAM DIR HOME-DIR
page_command() {
  local extra=()
  case "$1" in
    korvane)
      install_launcher "$2" "$URL"
      echo ./korvane
      ;;
    korvane-bundled)
      install_bundled
      echo "$BUNDLED/korvane"
      ;;
    floor)
      install_floor "$2"
      printf '%s\n' ./korvane-floor "$URL"
      ;;
    chromium) printf '%s\n' chromium "${CHROMIUM_FLAGS[@]}" --user-data-dir="$3/profile" --app="$URL" ;;
    chromium-*)
      case "$1" in
        chromium-no-background-networking) extra=(--disable-background-networking) ;;
        chromium-no-gpu) extra=(--disable-gpu) ;;
      esac
      printf '%s\n' chromium "${CHROMIUM_FLAGS[@]}" "${extra[@]}" --user-data-dir="$2/profile" --app="$URL"
      ;;
    surf) printf '%s\n' surf "$URL" ;;
  esac
}

# Logs in as a player does (the name field has the focus) and times the way
# from the server list into the game.
#   enter_game SID KEEP ROUND
enter_game() {
  xdotool mousemove 612 327 click 1 sleep 0.2 type --delay 20 "player1"
  xdotool key Tab sleep 0.1 type --delay 20 "secret"
  xdotool key Return
  if ! wait_event servers 30 "$1"; then
    echo "bench: the server list did not load" >&2
    return 0
  fi
  sleep 1
  local mark_ns click
  mark_ns=$(mark click)
  click=$(now_ns)
  xdotool mousemove 435 345 click 1
  if wait_event play 30 "$1"; then
    [ "$2" = 0 ] || record figures game-entry-ms korvane "$(ms_since play "$click" click "$mark_ns")" "$3"
  else
    echo "bench: the game page did not load" >&2
  fi
}

# One run of a program showing the login page, against a fresh server, whose
# events list then holds only this run's loads.
#   page_run PROGRAM KEEP ROUND
page_run() {
  local program=$1 keep=$2 round=$3 dir="$WORK/run" home="$WORK/home" server command started
  rm -rf "$dir" "$home"
  mkdir -p "$dir"
  # Kept from run to run: what a harness run from the user's own HOME sees.
  # The profile is still a fresh one.
  [ "$program" != chromium-used-home ] || home="$WORK/used-home"
  server=$(start_server "${URL}api/events" "the demo server" "$WORK/server.log" \
    "$BIN/korvane-demo-server" --port "$PORT")
  mapfile -t command < <(page_command "$program" "$dir" "$home")
  local mark_ns sid launch_ns
  mark_ns=$(mark sync)
  started=$(launch "$dir" "$home" "${command[@]}")
  read -r sid launch_ns <<<"$started"
  if ! wait_event login 60 "$sid"; then
    echo "bench: $program did not load the page" >&2
    stop_tree "$sid"
    stop_tree "$server"
    return 1
  fi
  local startup page_ms
  startup=$(ms_since login "$launch_ns" sync "$mark_ns")
  keep_command "$program" "$sid" "$URL"
  [ "$keep" = 0 ] || record figures startup-ms "$program" "$startup" "$round"
  # The page's own count from its navigation's start to its load event splits
  # the start-up: what comes before the navigation is the program's own.
  page_ms=$(curl -sf "${URL}api/events" | awk '$1 == "login" { print $3; exit }')
  if [ "$keep" = 1 ] && [ -n "$page_ms" ]; then
    record figures before-navigation-ms "$program" $((startup - page_ms)) "$round"
    record figures navigation-to-load-ms "$program" "$page_ms" "$round"
  fi
  if [ "$VARIANTS" = 0 ]; then
    sleep 1
    local pss t0 t1 idle
    pss=$(proc pss "$sid")
    t0=$(proc cpu "$sid")
    sleep "$IDLE_S"
    t1=$(proc cpu "$sid")
    idle=$(awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$IDLE_S" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
    if [ "$keep" = 1 ]; then
      record figures memory-MiB "$program" "$(awk -v k="$pss" 'BEGIN { printf "%.1f", k / 1024 }')" "$round"
      record figures idle-cpu-% "$program" "$idle" "$round"
    fi
  fi
  [ "$program" != korvane ] || enter_game "$sid" "$keep" "$round"
  stop_tree "$sid"
  stop_tree "$server"
}

bench_begin
for run in $(seq $((WARMUP + RUNS))); do
  keep=1
  [ "$run" -gt "$WARMUP" ] || keep=0
  for i in "${!PROGRAMS[@]}"; do
    program=${PROGRAMS[$(((i + run) % ${#PROGRAMS[@]}))]}
    echo "bench: page run $run, $program" >&2
    page_run "$program" "$keep" "$run" || true
  done
done

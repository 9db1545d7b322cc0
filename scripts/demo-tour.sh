#!/usr/bin/env bash
# Shows the launcher on a desktop nobody looks at: waits for the demo pages,
# logs in, enters the game and saves a screenshot of each step.
#   demo-tour.sh BIN_DIR PORT SCREENSHOT_DIR
set -euo pipefail
BIN=$1 PORT=$2 OUT=$3

"$BIN/korvane" >"$OUT/demo-korvane.log" 2>&1 &
LAUNCHER=$!
trap 'kill $LAUNCHER 2>/dev/null || true; wait $LAUNCHER 2>/dev/null || true' EXIT

# Waits until the demo site has seen the page's load event.
wait_for_page() {
  for _ in $(seq 300); do
    curl -s "http://127.0.0.1:$PORT/api/events" | grep -q "^$1 " && return 0
    kill -0 $LAUNCHER 2>/dev/null || {
      echo "the launcher ended early" >&2
      cat "$OUT/demo-korvane.log" >&2
      exit 1
    }
    sleep 0.1
  done
  echo "the $1 page did not load" >&2
  exit 1
}

wait_for_page login
sleep 1 # let the compositor draw the page
import -window root "$OUT/demo-launcher.png"
echo "Screenshot of the launcher: $OUT/demo-launcher.png"

# Log in: the name field has the focus when the page loads.
xdotool mousemove 612 327 click 1 sleep 0.2 type --delay 20 "player1"
xdotool key Tab sleep 0.1 type --delay 20 "secret"
xdotool key Return
wait_for_page servers
sleep 1
import -window root "$OUT/demo-servers.png"
echo "Screenshot of the server list: $OUT/demo-servers.png"

# Enter the first server: the game opens in the game window.
xdotool mousemove 435 345 click 1
wait_for_page play
sleep 1.5
xdotool key Right sleep 0.3 key Down sleep 0.3 key Tab
sleep 0.5
import -window root "$OUT/demo-game.png"
echo "Screenshot of the game: $OUT/demo-game.png"

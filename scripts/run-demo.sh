#!/usr/bin/env bash
# Builds the launcher and runs it against the bundled demo operator site.
# With a display the launcher opens there; without one it runs on a private
# Xvfb desktop, and screenshots are saved under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

BIN=build/bin
PORT=$(sed -n 's|^Homepage=http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$BIN/conf.ini")
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

SERVER_LOG=$(mktemp)
"$BIN/korvane-demo-server" --port "$PORT" >"$SERVER_LOG" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; wait $SERVER 2>/dev/null || true; rm -f "$SERVER_LOG"' EXIT
for _ in $(seq 100); do
  grep -q listening "$SERVER_LOG" && break
  sleep 0.1
done
grep -q listening "$SERVER_LOG" || {
  cat "$SERVER_LOG" >&2
  exit 1
}
echo "Demo operator site on http://127.0.0.1:$PORT/"

if [ -n "${DISPLAY:-}" ]; then
  "$BIN/korvane"
else
  echo "No display: running on a private Xvfb desktop with IceWM."
  scripts/x-session.sh -- scripts/demo-tour.sh "$BIN" "$PORT" "$(pwd)/build"
fi

#!/usr/bin/env bash
# Runs a command on a private X server with a real desktop: Xvfb, IceWM (task
# bar, work area, system tray) and xcompmgr (per-pixel alpha). Everything it
# starts is ended when the command ends; the command's exit code is returned.
# --no-tray leaves the task bar without its system tray, as GNOME is without
# an extension.
#
#   x-session.sh [--size WxH] [--no-tray] -- command [args...]
set -euo pipefail

SIZE=1280x800
TRAY=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) SIZE="$2"; shift 2 ;;
    --no-tray) TRAY=0; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--no-tray] -- command [args...]" >&2; exit 2; }

# Qt WebEngine refuses to start its sandbox as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

SESSION_DIR=$(mktemp -d -t korvane-x.XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # deadline-seconds description command...
  local deadline=$(( $(date +%s) + $1 )); local what="$2"; shift 2
  until "$@" >/dev/null 2>&1; do
    if [ "$(date +%s)" -ge "$deadline" ]; then echo "x-session: timed out waiting for $what" >&2; return 1; fi
    sleep 0.1
  done
}

# Xvfb picks a free display number and reports it on the given descriptor.
exec {DISPLAY_FD}<> <(:)
Xvfb -displayfd "$DISPLAY_FD" -screen 0 "${SIZE}x24" -nolisten tcp +extension SHAPE \
     +extension Composite -noreset >"$SESSION_DIR/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 20 DISPLAY_NUMBER <&"$DISPLAY_FD" || { echo "x-session: Xvfb did not start" >&2; cat "$SESSION_DIR/xvfb.log" >&2; exit 1; }
exec {DISPLAY_FD}<&-
export DISPLAY=":$DISPLAY_NUMBER"

# A private IceWM configuration: task bar at the bottom with its tray, and no
# start-up programs of the developer's own.
mkdir -p "$SESSION_DIR/icewm"
cat >"$SESSION_DIR/icewm/preferences" <<PREFS
ShowTaskBar=1
TaskBarShowTray=1
TaskBarEnableSystemTray=$TRAY
TaskBarAtTop=0
TaskBarAutoHide=0
TaskBarShowClock=0
TaskBarShowWorkspaces=0
ShowWelcome=0
PREFS
: >"$SESSION_DIR/icewm/startup"
ICEWM_PRIVCFG="$SESSION_DIR/icewm" icewm >"$SESSION_DIR/icewm.log" 2>&1 &
PIDS+=($!)
wait_for 20 "IceWM's work area" sh -c 'xprop -root _NET_WORKAREA | grep -q "="'

xcompmgr >"$SESSION_DIR/xcompmgr.log" 2>&1 &
PIDS+=($!)

set +e
"$@"
STATUS=$?
set -e
exit "$STATUS"

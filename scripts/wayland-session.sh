#!/usr/bin/env bash
# Runs a command in a private headless Wayland session with XWayland, as a
# player's GNOME or KDE Plasma session on Wayland offers it: weston's headless
# back end, its desktop shell and XWayland. The command gets WAYLAND_DISPLAY,
# DISPLAY (XWayland's) and XDG_SESSION_TYPE=wayland. Everything it starts is
# ended when the command ends; the command's exit code is returned.
#
#   wayland-session.sh [--size WxH] -- command [args...]
set -euo pipefail

WIDTH=1920
HEIGHT=1080
while [ $# -gt 0 ]; do
  case "$1" in
    --size)
      WIDTH="${2%x*}"
      HEIGHT="${2#*x}"
      shift 2
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || {
  echo "usage: $0 [--size WxH] -- command [args...]" >&2
  exit 2
}

# Qt WebEngine refuses to start its sandbox as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

SESSION_DIR=$(mktemp -d -t korvane-wl.XXXXXX)
chmod 700 "$SESSION_DIR"
WESTON_PID=""
cleanup() {
  if [ -n "$WESTON_PID" ]; then
    kill "$WESTON_PID" 2>/dev/null || true
    wait "$WESTON_PID" 2>/dev/null || true
  fi
  rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# XWayland listens in the X socket directory, which a machine that never ran
# an X server may lack.
if [ ! -d /tmp/.X11-unix ]; then mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; fi

export XDG_RUNTIME_DIR="$SESSION_DIR"
weston --backend=headless-backend.so --xwayland --socket=wayland-korvane \
  --width="$WIDTH" --height="$HEIGHT" --idle-time=0 >"$SESSION_DIR/weston.log" 2>&1 &
WESTON_PID=$!

DISPLAY_NAME=""
deadline=$(($(date +%s) + 20))
until DISPLAY_NAME=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$SESSION_DIR/weston.log") &&
  [ -n "$DISPLAY_NAME" ]; do
  if [ "$(date +%s)" -ge "$deadline" ] || ! kill -0 "$WESTON_PID" 2>/dev/null; then
    echo "wayland-session: weston with XWayland did not start" >&2
    cat "$SESSION_DIR/weston.log" >&2
    exit 1
  fi
  sleep 0.1
done

export WAYLAND_DISPLAY=wayland-korvane
export DISPLAY="$DISPLAY_NAME"
export XDG_SESSION_TYPE=wayland
unset QT_QPA_PLATFORM

set +e
"$@"
STATUS=$?
set -e
exit "$STATUS"

#!/usr/bin/env bash
# Runs a command on a private X server with a real desktop: Xvfb, IceWM (task
# bar, work area, system tray) and xcompmgr (per-pixel alpha). Everything it
# starts is ended when the command ends; the command's exit code is returned.
# --no-tray leaves the task bar without its system tray, as GNOME is without
# an extension. --two-monitors runs Xorg's dummy driver instead of Xvfb, with
# two 1920x1080 monitors side by side and the primary one on the right (Xvfb
# cannot show Qt or the window manager more than one monitor).
#
#   x-session.sh [--size WxH] [--no-tray] [--two-monitors] -- command [args...]
set -euo pipefail

SIZE=1280x800
TRAY=1
TWO_MONITORS=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size)
      SIZE="$2"
      shift 2
      ;;
    --no-tray)
      TRAY=0
      shift
      ;;
    --two-monitors)
      TWO_MONITORS=1
      shift
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || {
  echo "usage: $0 [--size WxH] [--no-tray] [--two-monitors] -- command [args...]" >&2
  exit 2
}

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
  local deadline=$(($(date +%s) + $1))
  local what="$2"
  shift 2
  until "$@" >/dev/null 2>&1; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "x-session: timed out waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}

# The X server picks a free display number and reports it on the given descriptor.
exec {DISPLAY_FD}<> <(:)
if [ "$TWO_MONITORS" -eq 1 ]; then
  cat >"$SESSION_DIR/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
CONF
  Xorg -displayfd "$DISPLAY_FD" -config "$SESSION_DIR/xorg.conf" -nolisten tcp -noreset \
    -logfile "$SESSION_DIR/xorg.log" >"$SESSION_DIR/xvfb.log" 2>&1 &
else
  Xvfb -displayfd "$DISPLAY_FD" -screen 0 "${SIZE}x24" -nolisten tcp +extension SHAPE \
    +extension Composite -noreset >"$SESSION_DIR/xvfb.log" 2>&1 &
fi
PIDS+=($!)
read -r -t 20 DISPLAY_NUMBER <&"$DISPLAY_FD" || {
  echo "x-session: the X server did not start" >&2
  cat "$SESSION_DIR/xvfb.log" >&2
  exit 1
}
exec {DISPLAY_FD}<&-
export DISPLAY=":$DISPLAY_NUMBER"
if [ "$TWO_MONITORS" -eq 1 ]; then
  # The dummy driver has one output: it spans the whole screen, so that the
  # pointer reaches everywhere, and RandR monitors split it in two, '*'
  # marking the primary one.
  OUTPUT=$(xrandr | awk '/ connected/ { print $1; exit }')
  xrandr --newmode 3840x1080 346.00 3840 4088 4496 5152 1080 1083 1093 1120 -hsync +vsync
  xrandr --addmode "$OUTPUT" 3840x1080
  xrandr --output "$OUTPUT" --mode 3840x1080 --pos 0x0 --primary
  xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none >/dev/null
  xrandr --setmonitor '*RIGHT' 1920/508x1080/286+1920+0 "$OUTPUT" >/dev/null
fi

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

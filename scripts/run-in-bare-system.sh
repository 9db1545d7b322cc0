#!/bin/sh
# Runs a command as the user "player" in a tree that make-bare-system.sh
# built, as a player's desktop session would run it there: the tree's own
# programs and libraries, a fresh /tmp and XDG_RUNTIME_DIR, the host's /proc,
# /dev and /sys, the host's network (servers on 127.0.0.1 are reachable) and
# the socket of the host's X server DISPLAY. Everything is mounted in a mount
# namespace of the command's own, so every mount is gone with its last
# process. The tree becomes the namespace's root (pivot_root, not chroot),
# which lets Chromium's sandbox make its user namespaces as on a desktop.
#   scripts/run-in-bare-system.sh [--display :N] [--cd DIR] [--env NAME=VALUE]...
#       [--bind HOST-PATH:TREE-PATH]... TREE COMMAND [ARG...]
# --bind shows a host folder or file in the tree, read-only.
set -eu

fail() {
  echo "run-in-bare-system: $*" >&2
  exit 1
}

if [ "${KORVANE_IN_BARE_SYSTEM_NAMESPACE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || fail "needs root to mount into the tree"
  KORVANE_IN_BARE_SYSTEM_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi
unset KORVANE_IN_BARE_SYSTEM_NAMESPACE

# Options are read in a first pass and acted on once the tree is known.
DISPLAY_NAME=""
WORKDIR=/home/player
BINDS=""
ENVS=""
newline='
'
while [ $# -gt 0 ]; do
  case "$1" in
    --display | --cd | --env | --bind)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case "$1" in
        --display) DISPLAY_NAME=$2 ;;
        --cd) WORKDIR=$2 ;;
        --env) ENVS="$ENVS$2$newline" ;;
        --bind) BINDS="$BINDS$2$newline" ;;
      esac
      shift 2
      ;;
    -*) fail "unknown option: $1" ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || fail "usage: run-in-bare-system.sh [options] TREE COMMAND [ARG...]"
TREE=$(realpath "$1")
shift
[ -f "$TREE/.korvane-bare-system" ] || fail "$TREE is not a tree make-bare-system.sh made"

mount --bind "$TREE" "$TREE"
mount -t proc proc "$TREE/proc"
mount --rbind /dev "$TREE/dev"
mount --rbind /sys "$TREE/sys"
mount -t tmpfs -o mode=1777 tmpfs "$TREE/tmp"
mkdir -p "$TREE/run/user/1000"
mount -t tmpfs -o mode=700,uid=1000,gid=1000 tmpfs "$TREE/run/user/1000"
if [ -n "$DISPLAY_NAME" ]; then
  number=${DISPLAY_NAME#:}
  number=${number%%.*}
  [ -S "/tmp/.X11-unix/X$number" ] || fail "no X server socket for $DISPLAY_NAME"
  mkdir -p "$TREE/tmp/.X11-unix"
  : >"$TREE/tmp/.X11-unix/X$number"
  mount --bind "/tmp/.X11-unix/X$number" "$TREE/tmp/.X11-unix/X$number"
fi
printf '%s' "$BINDS" | while IFS= read -r bind; do
  host=${bind%%:*}
  inside=$TREE${bind#*:}
  if [ -d "$host" ]; then mkdir -p "$inside"; else mkdir -p "$(dirname "$inside")" && : >"$inside"; fi
  mount --bind "$host" "$inside"
  mount -o remount,bind,ro "$inside"
done

# The host's root goes; from here on only the tree's programs are there.
mkdir -p "$TREE/.host"
cd "$TREE"
pivot_root . .host
umount -l /.host

# chroot --userspec env -i VARIABLES... sh -c 'cd WORKDIR; exec COMMAND', built
# after the command in "$@" and then rotated in front of it.
count=$#
set -- "$@" -i HOME=/home/player USER=player LOGNAME=player SHELL=/bin/sh \
  PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/1000
[ -z "$DISPLAY_NAME" ] || set -- "$@" "DISPLAY=$DISPLAY_NAME"
while IFS= read -r variable; do
  [ -z "$variable" ] || set -- "$@" "$variable"
done <<EOF
$ENVS
EOF
# shellcheck disable=SC2016 # expanded by the inner shell
set -- "$@" sh -c 'cd "$1" && shift && exec "$@"' sh "$WORKDIR"
while [ "$count" -gt 0 ]; do
  set -- "$@" "$1"
  shift
  count=$((count - 1))
done
exec chroot --userspec=player:player / env "$@"

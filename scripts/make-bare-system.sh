#!/bin/sh
# Builds a bare Debian 12 system into DIR: debootstrap's minbase variant plus
# the given packages (without their recommendations) and an unprivileged user
# "player" (uid 1000, home /home/player, no sudo). The tree stands for the
# stock desktop a player installs the launcher on; the tests run the setup in
# it. It is built once: a stamp with a hash of the package list and of this
# script says which tree DIR holds, and only a change of either rebuilds it.
# It is built in DIR.new and renamed, so a tree whose build was cut short is
# never taken for a whole one. Needs root and Debian's mirror.
#   scripts/make-bare-system.sh DIR PACKAGE...
set -eu

fail() {
  echo "make-bare-system: $*" >&2
  exit 1
}

[ $# -ge 1 ] || fail "usage: scripts/make-bare-system.sh DIR PACKAGE..."
DIR=$1
shift
MIRROR=${KORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
PACKAGES=$(printf '%s\n' "$@" | sort -u | tr '\n' ' ')
STAMP_FILE=.korvane-bare-system
STAMP=$({
  printf '%s\n' "$PACKAGES"
  cat "$0"
} | sha256sum | cut -d ' ' -f 1)

is_current() {
  [ -f "$DIR/$STAMP_FILE" ] && [ "$(cat "$DIR/$STAMP_FILE")" = "$STAMP" ]
}

is_current && exit 0
[ "$(id -u)" -eq 0 ] || fail "building the system needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/install-deps.sh installs it)"

mkdir -p "$(dirname "$DIR")"
# One build at a time: a second caller waits and then finds the tree made.
exec 9>"$DIR.lock"
flock 9
is_current && exit 0

# What a cut-short build may have left mounted in a tree goes before the tree.
unmount_below() {
  awk -v root="$(realpath -m "$1")/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts |
    sort -r | while read -r mountpoint; do umount -l "$mountpoint"; done
}
remove_tree() {
  if [ -e "$1" ]; then
    unmount_below "$1"
    rm -rf --one-file-system "$1"
  fi
}

NEW=$DIR.new
remove_tree "$NEW"
echo "make-bare-system: building a bare Debian 12 in $DIR with: $PACKAGES" >&2
debootstrap --variant=minbase bookworm "$NEW" "$MIRROR" >"$DIR.log" 2>&1 ||
  fail "debootstrap failed; its log is $DIR.log"

in_tree() {
  chroot "$NEW" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}
# shellcheck disable=SC2086 # the package names are words
{
  in_tree apt-get update &&
    in_tree apt-get install -y --no-install-recommends $PACKAGES &&
    in_tree apt-get clean
} >>"$DIR.log" 2>&1 || fail "installing the packages failed; the log is $DIR.log"
rm -rf "$NEW"/var/lib/apt/lists/*
in_tree useradd --create-home --uid 1000 --user-group --shell /bin/sh player
[ ! -e "$NEW/usr/bin/sudo" ] || fail "sudo came in with the packages: $PACKAGES"

echo "$STAMP" >"$NEW/$STAMP_FILE"
remove_tree "$DIR.old"
if [ -e "$DIR" ]; then mv "$DIR" "$DIR.old"; fi
mv "$NEW" "$DIR"
remove_tree "$DIR.old"
echo "make-bare-system: $DIR is ready" >&2

#!/usr/bin/env bash
# Prints what the program $1 needs from the system, for the setup program's
# check, one requirement a line with the package that holds it in Debian,
# Fedora, Arch and openSUSE (scripts/setup/packages):
#   file PATH ...    a file Qt loads while the program runs, which no link
#                    names: the X11 platform plugin, the engine's helper
#   lib SONAME ...   a library that the program or that plugin links
#   tool NAME ...    a program the setup itself needs
#   font zh ...      a font that covers Chinese
set -euo pipefail
SETUP=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "make-setup: $*" >&2
  exit 1
}

names() { "$SETUP/package-names.sh" "$1"; }

files=$(dpkg-query -S '*/qt6/plugins/platforms/libqxcb.so' '*/qt6/libexec/QtWebEngineProcess') ||
  fail "the Qt X11 plugin or the engine's helper is not installed here"
plugin=
while IFS= read -r line; do
  path=${line#*: }
  echo "file $path $(names "${line%%:*}")"
  case "$path" in *.so) plugin=$path ;; esac
done <<<"$files"

libraries=$(for binary in "$1" "$plugin"; do
  ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'
done | sort -u -k 1,1)

# One query for all: dpkg knows a library by one of its merged-/usr names.
declare -A owner
while IFS= read -r line; do
  owner[${line#*: }]=${line%%:*}
done < <(awk '{ p = $2; sub(/^\/usr/, "", p); print p; print "/usr" p }' <<<"$libraries" |
  xargs dpkg-query -S 2>/dev/null || true)

while read -r soname path; do
  bare=${path#/usr}
  merged=/usr$bare
  package=${owner[$bare]:-${owner[$merged]:-}}
  [ -n "$package" ] || fail "no Debian package holds $path"
  echo "lib $soname $(names "$package")"
done <<<"$libraries"
echo "tool fc-list $(names fontconfig)"
echo "font zh $(names fonts-noto-cjk)"

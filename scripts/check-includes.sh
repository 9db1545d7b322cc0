#!/usr/bin/env bash
# Checks that every #include "..." in src/ points down the layers, measured by
# folder: the start-up on top, then the main form, the forms it owns, the
# browser, the shared UI pieces, the X11 glue, the display-free cores and at
# the bottom the base that every form uses. The only arrows between the owned
# forms are the references the forms' design needs. A new folder must be given
# its layer here. It also checks how an include names its file: from src/
# ("platform/core/primaryworkarea.h"), except a file of the same folder, which
# is named alone ("error.h").
set -euo pipefail
cd "$(dirname "$0")/.."

layer_of() {
  case $1 in
    base) echo 0 ;;
    */core) echo 1 ;;
    platform) echo 2 ;;
    ui) echo 3 ;;
    browser) echo 4 ;;
    launcher | game | updater) echo 5 ;;
    mainform) echo 6 ;;
    app) echo 7 ;;
    *) echo unknown ;;
  esac
}

# The global references between owned forms that their design needs: the
# launcher (Form1) shows the game window (Form2) and takes it to the game's
# address; the game window shows the launcher again and closes it; the
# progress window (Form5) hides the launcher's backdrop (Form3) for a download
# and gives it back. The main form refreshes the owned forms' pages from above
# (F5); they reach it only through ui/mainwindow.h.
form_reference() {
  case "$1 $2" in
    "launcher game" | "game launcher" | "updater launcher") return 0 ;;
    *) return 1 ;;
  esac
}

failures=0
fail() {
  echo "check-includes: $*" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  dir=${file%/*}
  from=${dir#src/}
  from_layer=$(layer_of "$from")
  [ "$from_layer" != unknown ] || {
    fail "$file: folder $from has no layer"
    continue
  }
  while IFS= read -r included; do
    if [ -e "$dir/$included" ]; then
      target=$(realpath --relative-to=src "$dir/$included")
    elif [ -e "src/$included" ]; then
      target=$included
    else
      continue # a library's header, or one the build generates
    fi
    to=${target%/*}
    # The build writes a configured file (.in) elsewhere: it names even its
    # own folder's files from src/.
    if [ "$to" = "$from" ] && [ "$included" != "${target##*/}" ] && [ "${file%.in}" = "$file" ]; then
      fail "$file includes $included: a file of the same folder is named alone: \"${target##*/}\""
    elif [ "$to" != "$from" ] && [ "$included" != "$target" ]; then
      fail "$file includes $included: a file of another folder is named from src/: \"$target\""
    fi
    [ "$to" != "$from" ] || continue
    to_layer=$(layer_of "$to")
    if [ "$to_layer" = unknown ]; then
      fail "$file includes $included: folder $to has no layer"
    elif [ "$to_layer" -lt "$from_layer" ]; then
      continue
    elif [ "$to_layer" -eq 5 ] && [ "$from_layer" -eq 5 ] && form_reference "$from" "$to"; then
      continue
    else
      fail "$file includes $included: $from (layer $from_layer) may not include $to (layer $to_layer)"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' -o -name '*.cpp.in' | sort)

if [ "$failures" -gt 0 ]; then
  echo "check-includes: $failures include(s) point up or sideways, or name their file otherwise than from src/ or alone" >&2
  exit 1
fi

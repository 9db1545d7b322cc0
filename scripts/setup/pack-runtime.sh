#!/usr/bin/env bash
# Packs the bundled runtime gathered in FOLDER into OUTPUT: one tar archive of
# its files, cut at file boundaries into pieces, each piece compressed as an xz
# stream of its own and the streams written one after the other. xz unpacks
# such a file as the one archive (the setup program's tar -xJf), and a runtime
# that differs in one library packs to the same bytes but for that library's
# piece: a launcher that updates from the setup it has fetches little more.
#   scripts/setup/pack-runtime.sh FOLDER OUTPUT
set -euo pipefail

fail() {
  echo "make-setup: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: pack-runtime.sh FOLDER OUTPUT"
FOLDER=$1
OUTPUT=$2
[ -d "$FOLDER" ] || fail "no runtime folder $FOLDER"
command -v xz >/dev/null || fail "xz is needed to make a bundled setup"

# A file this large is a piece of its own. Smaller files share a piece, in
# name order, which ends after a file whose name's hash is a multiple of
# PIECE_NAMES: where a piece ends depends on names alone, so a file that grows
# or shrinks moves no other piece's end, and one added or removed only its
# neighbours'.
LARGE=$((1024 * 1024))
PIECE_NAMES=8
# Every member the same owner and time, in one format: the same file packs to
# the same bytes whenever and wherever the runtime is made again.
PACKED=(--format=gnu --owner=0 --group=0 --numeric-owner --mtime=@0)

odd=$(cd "$FOLDER" && find . ! -type f ! -type d -printf '%P\n' | head -n 1)
[ -z "$odd" ] || fail "the runtime holds $odd, which is neither a file nor a folder"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "$OUTPUT.new"' EXIT

# Writes the pieces' lists of files, WORK/lists/00001 and on, one name a line.
piece=1
open=""
mkdir "$WORK/lists"
while IFS= read -r -d '' file; do
  size=$(stat -c %s "$FOLDER/$file")
  if [ "$size" -ge "$LARGE" ] && [ -n "$open" ]; then
    piece=$((piece + 1))
  fi
  printf '%s\n' "$file" >>"$WORK/lists/$(printf '%05d' "$piece")"
  open=yes
  hash=$(printf '%s' "$file" | sha256sum)
  if [ "$size" -ge "$LARGE" ] || [ $((16#${hash:0:4} % PIECE_NAMES)) -eq 0 ]; then
    piece=$((piece + 1))
    open=""
  fi
done < <(cd "$FOLDER" && find . -type f -printf '%P\0' | LC_ALL=C sort -z)
lists=("$WORK"/lists/*)
[ -e "${lists[0]}" ] || fail "the runtime folder $FOLDER is empty"

# Each piece is a tar archive of its files whose end (two zero blocks, with
# one-block records) is cut off, but for the last one's: together they are
# one archive.
last=${lists[${#lists[@]} - 1]}
: >"$OUTPUT.new"
for list in "${lists[@]}"; do
  tar -cf "$WORK/piece.tar" -b 1 "${PACKED[@]}" --no-recursion -C "$FOLDER" \
    --verbatim-files-from -T "$list"
  if [ "$list" != "$last" ]; then
    tail -c 1024 "$WORK/piece.tar" | cmp -s - <(head -c 1024 /dev/zero) ||
      fail "tar ended a piece of the runtime otherwise than with two zero blocks"
    truncate -s -1024 "$WORK/piece.tar"
  fi
  xz -T2 -6 -c "$WORK/piece.tar" >>"$OUTPUT.new"
done
mv -f "$OUTPUT.new" "$OUTPUT"

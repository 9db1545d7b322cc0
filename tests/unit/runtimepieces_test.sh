#!/usr/bin/env bash
# scripts/setup/pack-runtime.sh over runtimes made here: the packed file
# unpacks, with the setup program's own tar -xJf under each shell it may run
# in, to the runtime's files; and a runtime changed in one place packs to the
# same xz streams but for the few that hold the change.
#   bash tests/unit/runtimepieces_test.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PACK=$ROOT/scripts/setup/pack-runtime.sh

failures=0
failed() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A runtime as bundle.sh leaves one: large libraries, and many small files in
# folders, a name with a blank among them.
make_runtime() {
  local dir=$1 i
  rm -rf "$dir"
  mkdir -p "$dir/lib" "$dir/plugins/imageformats" "$dir/licenses/some package"
  head -c $((1536 * 1024)) "$WORK/random" >"$dir/lib/libLarge.so.6"
  tail -c $((1200 * 1024)) "$WORK/random" >"$dir/lib/libAlsoLarge.so.1"
  for i in $(seq 10 49); do
    seq "$i" | sed "s/^/small library $i, line /" >"$dir/lib/libsmall$i.so"
  done
  for i in $(seq 1 12); do
    printf 'plugin %s\n' "$i" >"$dir/plugins/imageformats/libq$i.so"
  done
  printf 'the copyright\n' >"$dir/licenses/some package/copyright"
  : >"$dir/qt.conf"
}

# The bytes of each xz stream of a packed file in turn, to the command that
# the rest of the command line names, once a stream.
#   each_stream PACKED COMMAND...
each_stream() {
  local kind offset size
  while IFS=$'\t' read -r kind _ _ offset _ size _; do
    [ "$kind" = stream ] || continue
    dd if="$1" iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none | "${@:2}"
  done < <(xz --robot -lvv "$1")
}

# The sha256 of each xz stream of a packed file, one a line, sorted.
streams() { each_stream "$1" sha256sum | cut -d ' ' -f 1 | sort; }

# The members of each stream, a line of names a stream.
members() { each_stream "$1" sh -c 'xz -dc | tar -tf - | tr "\n" " "; echo'; }

# Unpacks a packed runtime into a folder as the setup program does, under
# the shell that the rest of the command line starts.
#   unpack PACKED FOLDER SHELL...
unpack() {
  rm -rf "$2" && mkdir -p "$2"
  # shellcheck disable=SC2016 # the unpacking shell expands its own arguments
  "${@:3}" -c 'cat "$1" | (cd "$2" && tar -xJf -)' unpack "$1" "$2"
}

head -c $((3 * 1024 * 1024)) /dev/urandom >"$WORK/random"
make_runtime "$WORK/runtime"
"$PACK" "$WORK/runtime" "$WORK/packed" || failed "pack-runtime.sh refused a runtime"

round_trip() {
  unpack "$WORK/packed" "$WORK/unpacked-dash" dash
  unpack "$WORK/packed" "$WORK/unpacked-bash" bash --posix
  local shell
  for shell in dash bash; do
    diff -r "$WORK/runtime" "$WORK/unpacked-$shell" >/dev/null ||
      failed "under $shell the packed runtime unpacks to other files"
  done
  # Each large file is an xz stream of its own; the small ones share a few.
  local count
  count=$(streams "$WORK/packed" | wc -l)
  [ "$count" -gt 3 ] && [ "$count" -lt 30 ] || failed "the runtime packs into $count streams"
  local names
  while read -r names; do
    case "$names" in
      *Large*' '*) failed "a large file shares its stream: $names" ;;
    esac
  done < <(members "$WORK/packed")
}

# A change to the runtime, and how many streams it takes away and adds: one
# table row a line, CHANGE|TAKEN|ADDED, where a number may be a range.
changes() {
  local change taken added got_taken got_added
  while IFS='|' read -r change taken added; do
    make_runtime "$WORK/changed"
    (cd "$WORK/changed" && eval "$change")
    "$PACK" "$WORK/changed" "$WORK/repacked" || {
      failed "pack-runtime.sh refused the runtime after: $change"
      continue
    }
    got_taken=$(comm -23 <(streams "$WORK/packed") <(streams "$WORK/repacked") | wc -l)
    got_added=$(comm -13 <(streams "$WORK/packed") <(streams "$WORK/repacked") | wc -l)
    in_range "$got_taken" "$taken" && in_range "$got_added" "$added" ||
      failed "after '$change' $got_taken streams went and $got_added came, not $taken and $added"
    unpack "$WORK/repacked" "$WORK/unpacked" dash
    diff -r "$WORK/changed" "$WORK/unpacked" >/dev/null ||
      failed "after '$change' the packed runtime unpacks to other files"
  done <<'CASES'
touch -d '2001-02-03' lib/* qt.conf 'licenses/some package/copyright'|0|0
chmod 700 lib/libsmall15.so|1|1
printf x >>lib/libsmall20.so|1|1
sed -i 's/small/SMALL/' lib/libsmall33.so|1|1
head -c 100 /dev/zero >>lib/libLarge.so.6|1|1
printf 'a newer copyright\n' >'licenses/some package/copyright'|1|1
head -c 2000000 /dev/zero >>lib/libsmall41.so|1|1-3
truncate -s 10 lib/libLarge.so.6|1-3|1-2
printf new >lib/libsmall41a.so|1|1-2
rm lib/libsmall12.so|1-2|0-1
CASES
}

# N is M, or lies within the range M-K.
in_range() {
  local low=${2%-*} high=${2#*-}
  [ "$1" -ge "$low" ] && [ "$1" -le "$high" ]
}

# What cannot go into the archive as it is, refused, with no output left.
refusals() {
  local case message
  while IFS='|' read -r case message; do
    make_runtime "$WORK/bad"
    (cd "$WORK/bad" && eval "$case")
    rm -f "$WORK/refused"
    if "$PACK" "$WORK/bad" "$WORK/refused" 2>"$WORK/errors"; then
      failed "pack-runtime.sh packed a runtime after: $case"
    fi
    grep -qF "$message" "$WORK/errors" || failed "after '$case' it said: $(cat "$WORK/errors")"
    [ -z "$(find "$WORK" -maxdepth 1 -name 'refused*')" ] || failed "after '$case' it left a file"
  done <<'CASES'
ln -s libsmall10.so lib/libsmall10.so.1|lib/libsmall10.so.1, which is neither a file nor a folder
mkfifo lib/pipe|lib/pipe, which is neither a file nor a folder
rm -rf ./*|is empty
CASES
}

round_trip
changes
refusals
[ "$failures" -eq 0 ] || {
  echo "$failures failed" >&2
  exit 1
}
echo "runtime pieces: all passed"

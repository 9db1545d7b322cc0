#!/usr/bin/env bash
# What an update from one setup program to the next has to move, in bytes:
# the new setup whole; the bytes of its parts (the script, the launcher's own
# files, each xz stream of the runtime, the signature) that the old one does
# not hold byte for byte; and, for reference, the deltas that two general
# tools make: rdiff (librsync, its own block size) and zstd --patch-from.
#   bench/setupdelta.sh OLD-SETUP NEW-SETUP
set -euo pipefail

[ $# -eq 2 ] || {
  echo "usage: bench/setupdelta.sh OLD-SETUP NEW-SETUP" >&2
  exit 1
}
for tool in rdiff zstd xz; do
  command -v "$tool" >/dev/null || {
    echo "setupdelta: $tool is needed (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The value of one of the constants make-setup.sh writes into the script.
constant() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# "SHA256 SIZE" of each part of a setup program, one a line.
parts() {
  local setup=$1 script app payload
  script=$(head -n $(($(constant "$setup" PAYLOAD_LINE) - 1)) "$setup" | wc -c)
  app=$(constant "$setup" APP_SIZE)
  payload=$(constant "$setup" PAYLOAD_SIZE)
  piece "$setup" 0 "$script"
  piece "$setup" "$script" "$app"
  dd if="$setup" iflag=skip_bytes,count_bytes skip=$((script + app)) count=$((payload - app)) \
    status=none >"$WORK/runtime"
  if [ -s "$WORK/runtime" ]; then
    local kind offset size
    while IFS=$'\t' read -r kind _ _ offset _ size _; do
      [ "$kind" != stream ] || piece "$WORK/runtime" "$offset" "$size"
    done < <(xz --robot -lvv "$WORK/runtime")
  fi
  local end=$((script + payload)) total
  total=$(stat -c %s "$setup")
  [ "$total" -eq "$end" ] || piece "$setup" "$end" $((total - end))
}

#   piece FILE OFFSET SIZE
piece() {
  local sum
  sum=$(dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none | sha256sum)
  echo "${sum%% *} $3"
}

OLD=$1
NEW=$2
parts "$OLD" >"$WORK/old-parts"
parts "$NEW" >"$WORK/new-parts"
changed=$(awk 'NR == FNR { held[$1] = 1; next } !($1 in held) { bytes += $2; count++ }
  END { printf "%d %d\n", bytes, count }' "$WORK/old-parts" "$WORK/new-parts")
rdiff signature "$OLD" "$WORK/signature"
rdiff delta "$WORK/signature" "$NEW" "$WORK/rdiff-delta"
# Its advice on a better patch goes to the error output even with -q.
zstd -q -19 --long=28 --patch-from="$OLD" "$NEW" -o "$WORK/zstd-patch" 2>"$WORK/zstd-said" || {
  cat "$WORK/zstd-said" >&2
  exit 1
}

echo "setup_bytes $(stat -c %s "$NEW")"
echo "parts $(wc -l <"$WORK/new-parts")"
echo "changed_parts ${changed#* }"
echo "changed_part_bytes ${changed% *}"
echo "rdiff_delta_bytes $(stat -c %s "$WORK/rdiff-delta")"
echo "zstd_patch_bytes $(stat -c %s "$WORK/zstd-patch")"

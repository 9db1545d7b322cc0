#!/usr/bin/env bash
# Prints, for each Debian package named, the package in each family that
# scripts/setup/packages knows, a line each: DEBIAN FEDORA ARCH OPENSUSE, with
# ? where the table has no row.
set -euo pipefail
awk 'NR == FNR { if ($1 !~ /^#/ && NF == 4) row[$1] = $0; next }
     { print ($1 in row) ? row[$1] : $1 " ? ? ?" }' \
  "$(dirname "$0")/packages" <(printf '%s\n' "$@") | awk '{ print $1, $2, $3, $4 }'

#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (program in build/bin/),
# trusting the demo signing key. KORVANE_WERROR=ON makes every compiler warning
# an error, as CI builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The demo and the tests install setup programs signed with the demo key, so
# this build trusts it by name; a release build never does (scripts/make-setup.sh).
# Configure quietly, but show everything CMake said when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DKORVANE_TRUSTED_KEYS="$(grep -E '^[0-9a-fA-F]{64}$' demo/keys/demo-signing.pub)" \
  -DKORVANE_WERROR="${KORVANE_WERROR:-OFF}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
cmake --build build -j2

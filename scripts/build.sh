#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (program in build/bin/),
# trusting the demo signing key. KORVANE_WERROR=ON makes every compiler warning
# an error, as CI builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The presets "default" and "werror" (CMakePresets.json) trust the demo key by
# name, as the demo and the tests need; a release build never does
# (scripts/make-setup.sh). Configure quietly, but show everything CMake said
# when it fails.
preset=default
if [ "${KORVANE_WERROR:-OFF}" = ON ]; then preset=werror; fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --preset "$preset" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
cmake --build --preset "$preset"

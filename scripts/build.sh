#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (program in build/bin/),
# trusting the demo signing key.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The demo and the tests install setup programs signed with the demo key, so
# this build trusts it by name; a release build never does (scripts/make-setup.sh).
cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DKORVANE_TRUSTED_KEYS="$(grep -E '^[0-9a-fA-F]{64}$' demo/keys/demo-signing.pub)" >/dev/null
cmake --build build -j2

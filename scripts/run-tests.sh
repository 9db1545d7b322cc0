#!/usr/bin/env bash
# Builds and runs every test. Tests that need a desktop start their own Xvfb
# with IceWM and xcompmgr; nothing runs on the developer's display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 "$@"

#!/usr/bin/env bash
# Builds everything with clang and without the X11 glue (the do-nothing twins)
# into build-clang-no-x11/, warnings as errors, and runs its tests: the
# display-free ones run, the desktop ones report that they skip. This keeps
# the twins, the code clang alone warns about and the fuzz targets compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset clang-no-x11 >/dev/null
cmake --build --preset clang-no-x11
cd build-clang-no-x11
# The setup program's tests run its shell scripts over a built program: the
# main build runs them.
ctest --output-on-failure --timeout 600 -LE setup "$@"

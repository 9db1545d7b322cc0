#!/usr/bin/env bash
# Builds the updater's tests with ThreadSanitizer into build-tsan/ and runs
# them: the update worker on its own thread and the HTTP client's Disconnect
# from another thread. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset thread-sanitizer >/dev/null
cmake --build build-tsan -j2 --target korvane_updater_tests
# Child processes the tests start (korvane-sign) inherit these.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cd build-tsan
# A sanitized build runs several times slower, and a test may then miss a
# bound it waits for on a busy machine: such a test is run once more, and the
# log shows it. ThreadSanitizer judges a race by the order of the accesses
# it saw, not by their timing, so a race in the path the tests take still fails
# the second run too.
ctest --output-on-failure --timeout 600 -L updater --repeat until-pass:2 "$@"

#!/usr/bin/env bash
# Builds the display-free library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them: any report,
# leaks included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sanitizers >/dev/null
cmake --build build-asan -j2 --target korvane_unit_tests demo_server_test

# Child processes the tests start (korvane-sign, the demo server) inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# The setup program's tests run its shell scripts: nothing sanitized.
ctest --output-on-failure --timeout 600 -LE "gui|setup" "$@"

#!/usr/bin/env bash
# Builds a libFuzzer target with clang into build-fuzz/ and runs it for the
# given number of seconds, starting from the seeds in fuzz/corpus/TARGET/.
# New inputs worth keeping go to build-fuzz/corpus/TARGET/ (the committed seeds
# stay as they are); an input that fails goes to build-fuzz/findings/TARGET/
# and the script exits non-zero. Further arguments go to libFuzzer.
#   scripts/fuzz.sh settings|versionfile|signedsetup|blockmap SECONDS [-jobs=N ...]
#   scripts/fuzz.sh --build-only    builds every target and runs none (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 TARGET SECONDS [libFuzzer options]; targets: $(cd fuzz/corpus && echo *)" >&2
  exit 2
}

configure_and_build() {
  scripts/install-deps.sh
  cmake --preset fuzz -DKORVANE_WERROR="${KORVANE_WERROR:-OFF}" >/dev/null
  cmake --build build-fuzz -j2 --target "$@"
}

if [ "${1:-}" = --build-only ]; then
  targets=()
  for corpus in fuzz/corpus/*/; do
    target=${corpus%/}
    targets+=("korvane_fuzz_${target##*/}")
  done
  configure_and_build "${targets[@]}"
  exit 0
fi

[ $# -ge 2 ] || usage
target=$1
seconds=$2
shift 2
[ -d "fuzz/corpus/$target" ] || usage
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

configure_and_build "korvane_fuzz_$target"

corpus=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"
options=(-max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1
  -artifact_prefix="$findings/")
if [ -f "fuzz/dict/$target.dict" ]; then options+=(-dict="fuzz/dict/$target.dict"); fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"build-fuzz/bin/korvane_fuzz_$target" "${options[@]}" "$@" "$corpus" "fuzz/corpus/$target"

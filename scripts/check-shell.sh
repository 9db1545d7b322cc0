#!/usr/bin/env bash
# Runs shellcheck over the project's shell scripts (scripts/ and CI's); the
# notes it leaves out everywhere are in .shellcheckrc, with why.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(grep -rlE '^#!(/usr/bin/env (ba)?sh|/bin/(ba)?sh)' scripts .ci | sort)
shellcheck "${files[@]}"

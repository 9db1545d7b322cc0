#!/usr/bin/env bash
# Runs shellcheck over the project's shell scripts (scripts/, bench/, tests/
# and CI's: a #! line for sh or bash, or a name ending in .sh); the notes it
# leaves out everywhere are in .shellcheckrc, with why.
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
while IFS= read -r file; do
  case "$file" in
    *.sh) ;;
    *) [[ "$(head -n 1 "$file")" =~ ^#!(/usr/bin/env\ (ba)?sh|/bin/(ba)?sh)$ ]] || continue ;;
  esac
  files+=("$file")
done < <(git ls-files --cached --others --exclude-standard -- scripts .ci bench tests | sort -u)
shellcheck -x "${files[@]}"

#!/usr/bin/env bash
# Runs shellcheck over the project's shell scripts (scripts/, bench/, tests/
# and CI's), and fails where shfmt would lay one out otherwise, printing the
# differences. One indent style a kind of script: the POSIX scripts shipped
# to players (#!/bin/sh under scripts/setup/) indent with tabs, every other
# with two spaces; `shfmt -w -ln posix FILE` or `shfmt -w -i 2 -ci FILE`
# mends one. The notes shellcheck leaves out everywhere are in .shellcheckrc,
# with why.
set -euo pipefail
cd "$(dirname "$0")/.."

shipped=() others=()
while IFS= read -r file; do
  first=$(head -n 1 "$file")
  case "$file" in
    *.sh) ;;
    *) [[ "$first" =~ ^#!(/usr/bin/env\ (ba)?sh|/bin/(ba)?sh)$ ]] || continue ;;
  esac
  if [[ "$file" == scripts/setup/* && "$first" == '#!/bin/sh' ]]; then
    shipped+=("$file")
  else
    others+=("$file")
  fi
done < <(git ls-files --cached --others --exclude-standard -- scripts .ci bench tests | sort -u)

status=0
shellcheck -x "${shipped[@]}" "${others[@]}" || status=1
shfmt -d -ln posix "${shipped[@]}" || status=1
shfmt -d -i 2 -ci "${others[@]}" || status=1
exit "$status"

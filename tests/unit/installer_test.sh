#!/bin/sh
# The setup program's rules, loaded alone from scripts/setup/installer.sh and
# run against tables of cases; no install. The version rules run against the
# table that the updater's tests read too (tests/data/versions.tsv).
# CTest runs it under each shell a player's sh may be: dash (Debian, Ubuntu)
# and bash (Fedora, Arch, openSUSE).
#   sh tests/unit/installer_test.sh
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
KORVANE_INSTALLER_LIB=1
# shellcheck source=scripts/setup/installer.sh
. "$ROOT/scripts/setup/installer.sh"

failures=0
failed() {
	printf 'FAIL: %s\n' "$*" >&2
	failures=$((failures + 1))
}
# A field of the version table as its text; an x after it keeps a final line
# break through the command substitution, and the caller drops it.
field() { printf '%bx' "$1"; }

version_table() {
	orders=0 texts=0
	while IFS= read -r line; do
		case "$line" in '' | '#'*) continue ;; esac
		kind=${line%%"$TAB"*} rest=${line#*"$TAB"}
		first=$(field "${rest%%"$TAB"*}") rest=${rest#*"$TAB"}
		first=${first%x}
		case "$kind" in
		order)
			second=$(field "${rest%%"$TAB"*}") relation=${rest#*"$TAB"}
			second=${second%x}
			case "$relation" in
			higher) reverse=lower ;;
			lower) reverse=higher ;;
			*) reverse=$relation ;;
			esac
			got=$(version_order "$first" "$second")
			[ "$got" = "$relation" ] || failed "version_order '$first' '$second' says $got, not $relation"
			got=$(version_order "$second" "$first")
			[ "$got" = "$reverse" ] || failed "version_order '$second' '$first' says $got, not $reverse"
			orders=$((orders + 1))
			;;
		text)
			is_version "$first" && got=accepted || got=refused
			[ "$got" = "$rest" ] || failed "is_version '$first': $got, not $rest"
			is_version_folder "$first.Ab12Cd" && got=accepted || got=refused
			[ "$got" = "$rest" ] || failed "is_version_folder '$first.Ab12Cd': $got, not $rest"
			texts=$((texts + 1))
			;;
		*) failed "a row of an unknown kind in the version table: $line" ;;
		esac
	done <"$ROOT/tests/data/versions.tsv"
	[ "$orders" -gt 0 ] && [ "$texts" -gt 0 ] || failed "the version table has no order or no text rows"
}

# A version folder is a version, a dot and mktemp's six letters and digits.
version_folders() {
	for name in 1.0.0.Ab12Cd 2.0.0-beta.zzzzzz a.000000; do
		is_version_folder "$name" || failed "is_version_folder '$name' refuses it"
	done
	for name in 1.0.0 1.0.0.Ab12C 1.0.0.Ab12Cde 1.0.0.Ab-2Cd 1.0.0.Ab.2Cd .Ab12Cd ..Ab12Cd \
		'my backups' 'x.Ab12Cd/..'; do
		! is_version_folder "$name" || failed "is_version_folder '$name' accepts it"
	done
}

version_table
version_folders
[ "$failures" -eq 0 ] || {
	echo "$failures failed" >&2
	exit 1
}
echo "installer rules: all passed"

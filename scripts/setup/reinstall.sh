#!/bin/sh
# Run by the launcher, by its absolute path in the launcher's own version
# folder, once it has downloaded and checked a new setup program
# (lastest_setup.exe beside its executable). The launcher waits for this
# script and does nothing more of its own, so this script installs the new
# version, asks the waiting launcher to end, and leaves a detached helper that
# starts the new launcher once the old has gone.
# It exits 0 only then; when the installation fails or leaves the launcher's
# own version installed, it exits nonzero and the launcher carries on.
# The installation is the one the launcher's program belongs to, whatever
# the working folder and whatever path the script was started by; run by
# hand, the one where the script itself really lies.
set -eu

fail() {
	echo "korvane reinstall: $*" >&2
	exit 1
}

# "STATE START-TIME" of a process, from /proc/PID/stat (the name in brackets
# may hold blanks, so the fields are counted after it).
process_state() {
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	# shellcheck disable=SC2086 # the fields after the name, one a word
	set -- ${stat##*) }
	printf '%s %s\n' "$1" "${20}"
}

parent_of() {
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	# shellcheck disable=SC2086 # the fields after the name, one a word
	set -- ${stat##*) }
	printf '%s\n' "$2"
}

# The launcher that waits for this script: the nearest ancestor whose program
# lies in a version folder of an installation.
launcher=
pid=$PPID
for _ in 1 2 3; do
	exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
	case "$exe" in
	*/versions/*/korvane)
		launcher=$pid
		break
		;;
	esac
	pid=$(parent_of "$pid") || break
done

if [ -n "$launcher" ]; then
	folder=${exe%/korvane}
	started=$(process_state "$launcher" | cut -d ' ' -f 2)
else
	script=$(readlink -f -- "$0")
	folder=${script%/*}
	started=
fi
case "$folder" in
*/versions/*) ;;
*) fail "$folder is no version folder of a Korvane installation" ;;
esac
PREFIX=${folder%/versions/*}
case "${folder#"$PREFIX"/versions/}" in
*/*) fail "$folder is no version folder of a Korvane installation" ;;
esac
setup=$folder/lastest_setup.exe

# A version folder's name is the version and a random suffix.
version_of() {
	name=${1##*/}
	printf '%s\n' "${name%.*}"
}
installed_version() {
	version_of "$(readlink "$PREFIX/current" 2>/dev/null || true)"
}

# What the launcher runs, not what was installed before: a second launcher
# whose update another one has installed meanwhile is still restarted into it.
running=$(version_of "$folder")
sh "$setup" --prefix "$PREFIX"
# A setup that leaves the launcher's own version would be offered again at
# every start: the launcher is not restarted into it.
if [ "$(installed_version)" = "$running" ]; then
	fail "Korvane $running is still installed; the launcher stays as it is"
fi

if [ -n "$launcher" ]; then
	kill -TERM "$launcher"
fi
# The helper sees the old launcher gone when its process has ended (or is a
# zombie, or its number went to another process); one that will not end by
# itself is killed after 30 seconds.
# shellcheck disable=SC2016 # the helper's script expands its own arguments
setsid sh -c '
	launcher=$1 started=$2 prefix=$3
	waited=0
	while [ -n "$launcher" ]; do
		stat=$(cat "/proc/$launcher/stat" 2>/dev/null) || break
		set -- ${stat##*) }
		[ "$1" != Z ] && [ "${20}" = "$started" ] || break
		waited=$((waited + 1))
		[ "$waited" -ne 300 ] || kill -KILL "$launcher" 2>/dev/null || true
		sleep 0.1
	done
	cd "$prefix" && exec ./korvane
' korvane-restart "$launcher" "$started" "$PREFIX" </dev/null >/dev/null 2>&1 &

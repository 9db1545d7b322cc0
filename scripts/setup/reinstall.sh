#!/bin/sh
# Run by the launcher, in its installation's folder, once it has downloaded
# and checked a new setup program (lastest_setup.exe beside its executable).
# The launcher waits for this script and does nothing more of its own, so this
# script installs the new version, asks the waiting launcher to end, and
# leaves a detached helper that starts the new launcher once the old has gone.
# When the installation fails or leaves the version as it was, the running
# launcher is left as it is.
set -eu

PREFIX=$(cd "$(dirname "$0")" && pwd)
REAL_PREFIX=$(cd "$PREFIX" && pwd -P)

# "STATE START-TIME" of a process, from /proc/PID/stat (the name in brackets
# may hold blanks, so the fields are counted after it).
process_state() {
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	set -- ${stat##*) }
	printf '%s %s\n' "$1" "${20}"
}

parent_of() {
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	set -- ${stat##*) }
	printf '%s\n' "$2"
}

# The launcher that waits for this script: the nearest ancestor whose program
# is one of this installation's versions.
launcher=
pid=$PPID
for _ in 1 2 3; do
	exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
	case "$exe" in
	"$REAL_PREFIX"/versions/*/korvane)
		launcher=$pid
		break
		;;
	esac
	pid=$(parent_of "$pid") || break
done

if [ -n "$launcher" ]; then
	setup=$(dirname "$exe")/lastest_setup.exe
	started=$(process_state "$launcher" | cut -d ' ' -f 2)
else
	setup=$PREFIX/current/lastest_setup.exe
	started=
fi
# The version folder's name is the version and a random suffix.
installed_version() {
	current=$(readlink "$PREFIX/current" 2>/dev/null || true)
	current=${current##*/}
	printf '%s\n' "${current%.*}"
}

before=$(installed_version)
sh "$setup" --prefix "$PREFIX"
# A setup that leaves the same version would be offered again at every
# start: the launcher is not restarted into it.
if [ "$(installed_version)" = "$before" ]; then
	echo "korvane reinstall: Korvane $before is still installed; the launcher stays as it is" >&2
	exit 1
fi

if [ -n "$launcher" ]; then
	kill -TERM "$launcher"
fi
# The helper sees the old launcher gone when its process has ended (or is a
# zombie, or its number went to another process); one that will not end by
# itself is killed after 30 seconds.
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

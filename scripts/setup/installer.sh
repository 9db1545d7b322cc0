#!/bin/sh
# Korvane @VERSION@ setup program: installs the launcher for the current user.
#   sh THIS_FILE [--prefix DIR] [--allow-downgrade]   install or update
#   sh THIS_FILE [--prefix DIR] --uninstall [--remove-profile]
# The launcher's files follow this script as a gzip-compressed tar archive,
# and in a bundled setup, which carries Qt and its engine, an xz-compressed tar
# archive of those after it; together they have a known size and SHA-256. A
# signature may follow them and is ignored here (the launcher checks it before
# it runs this file).
# One setup at a time works in a prefix: each holds a lock on the prefix
# folder from its first look at it to its last change. Nothing in the prefix
# that this script did not make is followed, replaced or deleted.
set -eu

VERSION='@VERSION@'
PAYLOAD_LINE=@PAYLOAD_LINE@
PAYLOAD_SIZE=@PAYLOAD_SIZE@
PAYLOAD_SHA256='@PAYLOAD_SHA256@'
# The size of the first archive; a bundled setup's second is the rest.
APP_SIZE=@APP_SIZE@
BUNDLED='@BUNDLED@'
# What an installation holds besides the player's profile (QtWebEngine/).
OWN_ENTRIES='.korvane-install current versions korvane conf.ini Resource reinstall.sh'
LINKS='korvane conf.ini Resource reinstall.sh'

say() { printf 'korvane setup: %s\n' "$*"; }
fail() {
	printf 'korvane setup: %s\n' "$*" >&2
	exit 1
}

usage() {
	cat <<EOF
usage: sh $0 [--prefix DIR] [--allow-downgrade] [--without-chinese-font]
                                      install Korvane $VERSION
       sh $0 [--prefix DIR] --uninstall [--remove-profile]
  --prefix DIR      where the launcher lives (default: \$XDG_DATA_HOME/korvane,
                    else ~/.local/share/korvane)
  --allow-downgrade install even over a newer installed version
  --without-chinese-font
                    install even where no font covers Chinese (the launcher's
                    texts then show as boxes)
  --uninstall       remove the launcher, its menu entry and icon; the player's
                    profile (cookies, cache) stays unless --remove-profile
EOF
}

# XDG base directories: an unset, empty or relative value means the default.
xdg_dir() {
	case "${1:-}" in
	/*) printf '%s\n' "$1" ;;
	*) printf '%s\n' "$HOME/$2" ;;
	esac
}

absolute() {
	case "$1" in
	/*) printf '%s\n' "$1" ;;
	*) printf '%s\n' "$PWD/$1" ;;
	esac
}

TAB=$(printf '\t')
CR=$(printf '\r')
# A desktop entry's string values escape backslashes, tabs and carriage
# returns; Exec also quotes its argument and doubles its percent signs.
desktop_string() { printf '%s' "$1" | sed "s/\\\\/\\\\\\\\/g; s/$TAB/\\\\t/g; s/$CR/\\\\r/g"; }
desktop_exec() { desktop_string "\"$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')\""; }

# Names a menu entry can carry: UTF-8 without control characters other than
# the tab and the carriage return, which it escapes.
check_prefix_name() {
	printf '%s' "$PREFIX" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 ||
		fail "the folder name is not UTF-8, which a menu entry cannot hold; choose another with --prefix"
	[ "$(printf '%s' "$PREFIX" | LC_ALL=C tr -d '\001-\010\012-\014\016-\037\177')" = "$PREFIX" ] ||
		fail "a folder name with a line break or a control character cannot go into a menu entry; choose another with --prefix"
}

payload() { tail -n +"$PAYLOAD_LINE" "$SELF" | head -c "$PAYLOAD_SIZE"; }
app_files() { payload | head -c "$APP_SIZE"; }
runtime_files() { payload | tail -c +"$((APP_SIZE + 1))"; }

check_payload() {
	[ -f "$SELF" ] || fail "run me as a file: sh PATH-OF-THE-SETUP-PROGRAM"
	sum=$(payload | sha256sum) || fail "cannot read $SELF"
	[ "${sum%% *}" = "$PAYLOAD_SHA256" ] ||
		fail "$SELF is damaged or incomplete (download it again); nothing was changed"
}

# The family of the system the setup runs on, by /etc/os-release's ID and
# ID_LIKE: debian, fedora, arch or opensuse; empty for another.
distro_family() {
	ids=$(sed -n 's/^\(ID\|ID_LIKE\)=//p' /etc/os-release 2>/dev/null | tr -d "\"'")
	for id in $ids; do
		case "$id" in
		debian | ubuntu) echo debian ;;
		fedora | rhel | centos) echo fedora ;;
		arch | archlinux) echo arch ;;
		opensuse* | suse | sles) echo opensuse ;;
		*) continue ;;
		esac
		return 0
	done
}

# The command that installs packages in a family.
install_command() {
	case "$1" in
	debian) echo "sudo apt-get install" ;;
	fedora) echo "sudo dnf install" ;;
	arch) echo "sudo pacman -S --needed" ;;
	opensuse) echo "sudo zypper install" ;;
	esac
}

# The libraries the system's loader knows and has, one soname a line: its
# cache may still name a file that is gone.
system_libraries() {
	for ldconfig in /sbin/ldconfig /usr/sbin/ldconfig ldconfig; do
		cache=$("$ldconfig" -p 2>/dev/null) || continue
		printf '%s\n' "$cache" | awk '/x86-64/ { print $1, $NF }' | while read -r soname path; do
			[ ! -e "$path" ] || echo "$soname"
		done
		return 0
	done
}

# Names the packages, in the package manager of the system it runs on, for
# what the launcher needs and this system lacks (the lines of the
# requirements file: kind, name, then the package in Debian, Fedora, Arch and
# openSUSE). A lean setup's launcher uses the system's Qt: what it and the X11
# plugin link is checked by asking the loader for them, and the files Qt loads
# by path by looking for them (Debian's paths, so only there). A bundled
# launcher carries its Qt and needs only the baseline.
check_requirements() {
	dir=$1
	family=$(distro_family)
	case "$family" in
	debian) column=3 ;;
	fedora) column=4 ;;
	arch) column=5 ;;
	opensuse) column=6 ;;
	*) column=3 ;;
	esac
	glibc=$(awk '$1 == "glibc" { print $2 }' "$dir/requirements")
	if [ -n "$glibc" ]; then
		have=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed 's/^glibc //')
		[ -n "$have" ] && [ "$(version_order "$glibc" "$have")" != higher ] ||
			fail "this launcher needs glibc $glibc or newer, and this system has ${have:-none}: Debian 12, Ubuntu 22.10, Fedora 37 and their successors have it; nothing was changed"
	fi
	missing=''
	if [ -n "$BUNDLED" ]; then
		known=$(system_libraries)
		while read -r kind soname _; do
			[ "$kind" = lib ] || continue
			printf '%s\n' "$known" | grep -qxF "$soname" || missing="$missing lib:$soname"
		done <"$dir/requirements"
	else
		lddout=$(ldd "$dir/korvane" 2>&1) ||
			fail "the launcher cannot run on this system: $(printf '%s' "$lddout" | head -n 1); nothing was changed"
		while read -r kind path _; do
			[ "$kind" = file ] && { [ "$family" = debian ] || [ -z "$family" ]; } || continue
			if [ ! -e "$path" ]; then
				missing="$missing file:$path"
			elif [ "${path%.so}" != "$path" ]; then
				lddout="$lddout
$(ldd "$path" 2>&1 || true)"
			fi
		done <"$dir/requirements"
		for soname in $(printf '%s\n' "$lddout" | awk '/=> not found/ { print $1 }' | sort -u); do
			missing="$missing lib:$soname"
		done
	fi
	while read -r kind name _; do
		[ "$kind" = tool ] || continue
		command -v "$name" >/dev/null || missing="$missing tool:$name"
	done <"$dir/requirements"
	if [ -z "$SKIP_FONT_CHECK" ] && command -v fc-list >/dev/null &&
		[ -z "$(fc-list :lang=zh family 2>/dev/null)" ]; then
		missing="$missing font:zh"
	fi
	[ -n "$missing" ] || return 0

	packages='' unknown='' libraries='' font=''
	for item in $missing; do
		kind=${item%%:*} name=${item#*:}
		if [ "$kind" = font ]; then font=yes; else libraries=yes; fi
		package=$(awk -v k="$kind" -v n="$name" -v c="$column" '$1 == k && $2 == n { print $c; exit }' "$dir/requirements")
		if [ -n "$family" ] && [ -n "$package" ] && [ "$package" != '?' ]; then
			packages="$packages $package"
		else
			unknown="$unknown $name"
		fi
	done
	what=${libraries:+libraries and programs the launcher needs}
	[ -z "$font" ] || what="${what:+$what and }a font that covers Chinese, the language of the launcher's texts"
	# shellcheck disable=SC2086 # one package a word
	packages=$(printf '%s\n' $packages | sort -u | tr '\n' ' ')
	[ -n "${packages% }" ] ||
		fail "this system lacks $what:$unknown; install them with its package manager; nothing was changed"
	fail "this system lacks $what${unknown:+ (and$unknown)}; install them with: $(install_command "$family") ${packages% }; nothing was changed"
}

# Whether $1 may name a version: a letter or digit, then letters, digits and
# . _ + ~ - only. It names a folder, and the launcher compares it byte for
# byte with the version file's first line. make-setup.sh and release.sh take
# this rule from here; tests/data/versions.tsv holds its cases.
is_version() {
	case "$1" in
	[A-Za-z0-9]*) ;;
	*) return 1 ;;
	esac
	case "$1" in
	*[!A-Za-z0-9._+~-]*) return 1 ;;
	esac
}

# A version folder's name: the version, a dot and the six letters and digits
# that mktemp chose.
is_version_folder() {
	case "$1" in
	*.[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]) is_version "${1%.??????}" ;;
	*) return 1 ;;
	esac
}

# The prefix and the folders above it that are missing, each noted so that a
# setup that ends without installing removes them again.
make_prefix() {
	dir=$PREFIX
	while [ ! -e "$dir" ] && [ ! -L "$dir" ]; do
		MADE_DIRS="$MADE_DIRS$dir
"
		dir=$(dirname "$dir")
	done
	[ -d "$PREFIX" ] || [ ! -e "$PREFIX" ] || fail "$PREFIX is not a folder; choose another with --prefix"
	mkdir -p "$PREFIX" 2>/dev/null && [ -d "$PREFIX" ] && [ -r "$PREFIX" ] ||
		fail "cannot make or read the folder $PREFIX; choose another with --prefix"
}

# Waits for another setup working in the prefix to end, then holds the prefix
# until this one ends: the lock is on the prefix folder itself and goes with
# this process. An uninstall that removed the folder while this setup waited
# leaves the lock on a folder that is gone, and the wait starts again.
#   lock_prefix create|existing
lock_prefix() {
	command -v flock >/dev/null || fail "this system lacks flock (util-linux); nothing was changed"
	deadline=$(($(date +%s) + LOCK_WAIT))
	said=
	while :; do
		if [ "$1" = create ]; then
			make_prefix
		else
			[ -d "$PREFIX" ] && [ -r "$PREFIX" ] || fail "no Korvane installation in $PREFIX"
		fi
		exec 9<"$PREFIX"
		if ! flock -n 9; then
			[ -n "$said" ] || say "waiting for another Korvane setup in $PREFIX to end"
			said=yes
			left=$((deadline - $(date +%s)))
			[ "$left" -gt 0 ] && flock -w "$left" 9 ||
				fail "another Korvane setup is still at work in $PREFIX; try again once it has ended; nothing was changed"
		fi
		if [ "$(stat -L -c %d:%i -- "$PREFIX" 2>/dev/null)" = "$(stat -L -c %d:%i /dev/fd/9)" ]; then
			LOCKED=yes
			return 0
		fi
		exec 9<&-
	done
}

# Refuses a folder that holds anything but an installation and a profile.
check_prefix() {
	[ -d "$PREFIX" ] || fail "$PREFIX is not a folder; choose another with --prefix"
	if [ ! -e "$PREFIX/.korvane-install" ] && [ ! -L "$PREFIX/.korvane-install" ]; then
		for entry in "$PREFIX"/* "$PREFIX"/.[!.]*; do
			[ -e "$entry" ] || [ -L "$entry" ] || continue
			name=${entry##*/}
			# The player's profile, and the locks by which running launchers
			# keep its stores apart.
			case "$name" in
			QtWebEngine | korvane.lock | korvane-[0-9]*.lock) continue ;;
			esac
			case " $OWN_ENTRIES " in
			*" $name "*) ;;
			*) fail "$PREFIX holds files that are not Korvane's ($name); choose another folder with --prefix" ;;
			esac
		done
	fi
	check_own_entries
}

# The installation's own entries are what this script makes of them: a link
# or a folder where it puts neither would lead its changes (and its
# deletions) into the player's files.
check_own_entries() {
	for name in $OWN_ENTRIES; do
		path=$PREFIX/$name
		[ -e "$path" ] || [ -L "$path" ] || continue
		case "$name" in
		.korvane-install) [ -f "$path" ] && [ ! -L "$path" ] ;;
		versions) [ -d "$path" ] && [ ! -L "$path" ] ;;
		current)
			target=$(readlink "$path") &&
				[ "${target%/*}" = versions ] && is_version_folder "${target#versions/}"
			;;
		*) [ "$(readlink "$path")" = "current/$name" ] ;;
		esac ||
			fail "$PREFIX holds a $name that Korvane did not make there; move it away or choose another folder with --prefix; nothing was changed"
	done
}

# The installed version: the name of the folder that current points to,
# without mktemp's part.
installed_version() {
	current=$(readlink "$PREFIX/current" 2>/dev/null) || return 0
	current=${current##*/}
	printf '%s\n' "${current%.*}"
}

# How the dotted numbers $1 compare with $2, number by number, a missing
# number counting as 0: higher, lower or same; unordered where either is not
# all dotted numbers. The updater's rule (updater/core/versionorder.cpp):
# tests/data/versions.tsv holds the cases both pass.
version_order() {
	for version in "$1" "$2"; do
		case "$version" in
		'' | .* | *. | *..* | *[!0-9.]*)
			echo unordered
			return
			;;
		esac
	done
	rest1=$1. rest2=$2.
	while [ -n "$rest1$rest2" ]; do
		number1=${rest1%%.*} number2=${rest2%%.*}
		rest1=${rest1#*.} rest2=${rest2#*.}
		# Without leading zeros, the longer number is the higher; of two
		# as long, the one that sorts last.
		while [ "${number1#0}" != "$number1" ]; do number1=${number1#0}; done
		while [ "${number2#0}" != "$number2" ]; do number2=${number2#0}; done
		[ "$number1" != "$number2" ] || continue
		if [ "${#number1}" -ne "${#number2}" ]; then
			[ "${#number1}" -gt "${#number2}" ]
		else
			[ "$(printf '%s\n%s\n' "$number1" "$number2" | LC_ALL=C sort | tail -n 1)" = "$number1" ]
		fi && echo higher || echo lower
		return
	done
	echo same
}

check_downgrade() {
	installed=$(installed_version)
	[ -n "$ALLOW_DOWNGRADE" ] || [ "$(version_order "$installed" "$VERSION")" != higher ] ||
		fail "Korvane $installed in $PREFIX is newer than this setup's $VERSION; to install $VERSION over it, run the setup with --allow-downgrade; nothing was changed"
}

# The version folders that running programs were started from, one
# "versions/NAME" a line.
running_versions() {
	readlink /proc/[0-9]*/exe 2>/dev/null | while IFS= read -r exe; do
		case "$exe" in
		"$PREFIX"/versions/*/korvane)
			exe=${exe#"$PREFIX"/}
			printf '%s\n' "${exe%/korvane}"
			;;
		esac
	done
}

# Removes leftovers of setups that were cut short and versions no longer
# used, but not the folders named in $1 (one "versions/NAME" a line). Only
# folders of this script's own naming go, and no other setup is staging one
# while this one holds the lock.
remove_unused_versions() {
	for dir in "$PREFIX"/versions/*; do
		name=${dir##*/}
		[ -d "$dir" ] && [ ! -L "$dir" ] && is_version_folder "$name" || continue
		case "
$1
" in
		*"
versions/$name
"*) ;;
		*) rm -rf "$dir" ;;
		esac
	done
}

# Replaces NAME in the installation by a symbolic link in one rename. The link
# is made under a fresh name, which ln refuses if anything has taken it.
link() {
	target=$1
	name=$2
	[ "$(readlink "$PREFIX/$name" 2>/dev/null || true)" = "$target" ] && return 0
	TEMP=$(mktemp -u "$PREFIX/.$name.XXXXXX")
	ln -s "$target" "$TEMP"
	mv -T "$TEMP" "$PREFIX/$name"
	TEMP=
}

# Writes standard input to FILE through a new file beside it and a rename,
# which replaces whatever FILE was without following it.
write_file() {
	dir=$(dirname "$1")
	mkdir -p "$dir"
	TEMP=$(mktemp "$dir/.${1##*/}.XXXXXX")
	cat >"$TEMP"
	chmod 644 "$TEMP"
	mv -fT "$TEMP" "$1"
	TEMP=
}

write_menu_entry() {
	write_file "$ICON" <"$PREFIX/current/korvane.png"
	write_file "$DESKTOP_ENTRY" <<EOF
[Desktop Entry]
Type=Application
Name=Korvane
Comment=Log in to Korvane and play it
Exec=$(desktop_exec "$PREFIX/korvane")
Path=$(desktop_string "$PREFIX")
Icon=korvane
Terminal=false
Categories=Game;
EOF
}

install() {
	check_payload
	trap 'cleanup' EXIT
	trap 'exit 1' HUP INT TERM
	lock_prefix create
	check_prefix
	check_downgrade
	CHECK_DIR=$(mktemp -d)
	# tar would read escapes in a -C folder's name: it unpacks where it runs.
	# A bundled launcher cannot run before its Qt is unpacked beside it: its
	# check needs only the list.
	checked='korvane requirements'
	[ -z "$BUNDLED" ] || checked=requirements
	# shellcheck disable=SC2086 # one name a word
	app_files | (cd "$CHECK_DIR" && tar -xzf - $checked) ||
		fail "cannot unpack into ${TMPDIR:-/tmp}; nothing was changed"
	check_requirements "$CHECK_DIR"

	[ -f "$PREFIX/.korvane-install" ] || FRESH=yes
	mkdir -p "$PREFIX/versions"
	write_marker
	STAGE=$(mktemp -d "$PREFIX/versions/$VERSION.XXXXXX")
	chmod 755 "$STAGE"
	{ app_files | (cd "$STAGE" && tar -xzf -) &&
		{ [ -z "$BUNDLED" ] || runtime_files | (cd "$STAGE" && tar -xJf -); }; } ||
		fail "cannot unpack into $PREFIX (is the disk full?); the installed version is unchanged"
	find "$STAGE" -type f -exec sync {} + 2>/dev/null || true

	# The one step that changes which version starts: a rename.
	previous=$(readlink "$PREFIX/current" 2>/dev/null || true)
	link "versions/${STAGE##*/}" current
	STAGE=
	FRESH=
	for name in $LINKS; do link "current/$name" "$name"; done
	write_menu_entry
	# The version just replaced stays, as do those that launchers still run:
	# a launcher's update finds its setup and script in its own folder.
	remove_unused_versions "$(readlink "$PREFIX/current")
$previous
$(running_versions)"
	say "Korvane $VERSION is installed in $PREFIX"
}

write_marker() {
	printf 'desktop=%s\nicon=%s\n' "$DESKTOP_ENTRY" "$ICON" | write_file "$PREFIX/.korvane-install"
}

# Undoes what install() began when it stops before the new version is in use.
cleanup() {
	status=$?
	[ -z "$CHECK_DIR" ] || rm -rf "$CHECK_DIR"
	[ -z "$STAGE" ] || rm -rf "$STAGE"
	[ -z "$TEMP" ] || rm -f "$TEMP"
	if [ -n "$FRESH" ]; then
		rm -f "$PREFIX/.korvane-install"
		rmdir "$PREFIX/versions" 2>/dev/null || true
	fi
	# Folders made for this setup go, but only while no other setup can be
	# using them.
	if [ -n "$LOCKED" ]; then
		printf '%s' "$MADE_DIRS" | while IFS= read -r dir; do
			rmdir "$dir" 2>/dev/null || break
		done
	fi
	exit "$status"
}

uninstall() {
	trap 'cleanup' EXIT
	trap 'exit 1' HUP INT TERM
	lock_prefix existing
	[ -f "$PREFIX/.korvane-install" ] || [ -L "$PREFIX/.korvane-install" ] ||
		fail "no Korvane installation in $PREFIX"
	check_own_entries
	entry=$(sed -n 's/^desktop=//p' "$PREFIX/.korvane-install")
	icon=$(sed -n 's/^icon=//p' "$PREFIX/.korvane-install")
	# Another installation may have taken the menu entry over since.
	if [ -n "$entry" ] && grep -qxF "Path=$(desktop_string "$PREFIX")" "$entry" 2>/dev/null; then
		rm -f "$entry" "$icon"
	fi
	for name in $LINKS current; do rm -f "$PREFIX/$name"; done
	remove_unused_versions ''
	rmdir "$PREFIX/versions" 2>/dev/null || [ ! -e "$PREFIX/versions" ] ||
		say "$PREFIX/versions holds files that are not Korvane's: they are kept"
	rm -f "$PREFIX/.korvane-install"
	if [ -n "$REMOVE_PROFILE" ]; then
		rm -rf "$DATA_HOME/korvane/QtWebEngine" "$CACHE_HOME/korvane"
		rm -f "$DATA_HOME/korvane"/korvane.lock "$DATA_HOME/korvane"/korvane-[0-9]*.lock
		rmdir "$DATA_HOME/korvane" 2>/dev/null || true
	fi
	rmdir "$PREFIX" 2>/dev/null || true
	if [ -n "$REMOVE_PROFILE" ]; then
		say "Korvane is uninstalled, with the player's profile"
	else
		say "Korvane is uninstalled; the player's profile is kept in $DATA_HOME/korvane/QtWebEngine"
	fi
}

# The tests and the release scripts load the rules above alone.
[ -z "${KORVANE_INSTALLER_LIB:-}" ] || return 0

umask 022
# How long a setup waits for another one in the same prefix to end, in
# seconds.
case "${KORVANE_SETUP_LOCK_WAIT:-}" in
'' | *[!0-9]*) LOCK_WAIT=300 ;;
*) LOCK_WAIT=$KORVANE_SETUP_LOCK_WAIT ;;
esac
SELF=$0
PREFIX=
CHECK_DIR=
STAGE=
TEMP=
FRESH=
LOCKED=
MADE_DIRS=
ACTION=install
REMOVE_PROFILE=
ALLOW_DOWNGRADE=
SKIP_FONT_CHECK=
while [ $# -gt 0 ]; do
	case "$1" in
	--prefix)
		[ $# -ge 2 ] && [ -n "$2" ] || fail "--prefix needs a folder"
		PREFIX=$2
		shift
		;;
	--prefix=?*) PREFIX=${1#--prefix=} ;;
	--uninstall) ACTION=uninstall ;;
	--remove-profile) REMOVE_PROFILE=yes ;;
	--allow-downgrade) ALLOW_DOWNGRADE=yes ;;
	--without-chinese-font) SKIP_FONT_CHECK=yes ;;
	-h | --help)
		usage
		exit 0
		;;
	*)
		usage >&2
		fail "unknown argument: $1"
		;;
	esac
	shift
done
[ -n "$REMOVE_PROFILE" ] && [ "$ACTION" != uninstall ] && fail "--remove-profile goes with --uninstall"
[ -n "$ALLOW_DOWNGRADE" ] && [ "$ACTION" != install ] && fail "--allow-downgrade goes with an install"
[ -n "$SKIP_FONT_CHECK" ] && [ "$ACTION" != install ] && fail "--without-chinese-font goes with an install"
[ -n "${HOME:-}" ] || fail "HOME is not set"

DATA_HOME=$(xdg_dir "${XDG_DATA_HOME:-}" .local/share)
CACHE_HOME=$(xdg_dir "${XDG_CACHE_HOME:-}" .cache)
PREFIX=$(absolute "${PREFIX:-$DATA_HOME/korvane}")
check_prefix_name
# The prefix as the launcher's own path names it: reinstall.sh finds the
# installation by that path.
PREFIX=$(realpath -m -- "$PREFIX")
check_prefix_name
DESKTOP_ENTRY=$DATA_HOME/applications/korvane.desktop
ICON=$DATA_HOME/icons/hicolor/64x64/apps/korvane.png

"$ACTION"
exit 0

#!/bin/sh
# Korvane @VERSION@ setup program: installs the launcher for the current user.
#   sh THIS_FILE [--prefix DIR] [--allow-downgrade]   install or update
#   sh THIS_FILE [--prefix DIR] --uninstall [--remove-profile]
# The launcher's files follow this script as a gzip-compressed tar archive,
# and in a bundled setup, which carries Qt and its engine, an xz-compressed tar
# archive of those after it; together they have a known size and SHA-256. A
# signature may follow them and is ignored here (the launcher checks it before
# it runs this file). The installed version keeps this file, whole, as
# installed_setup.bin.
# One setup at a time works in a prefix: each holds a lock on the prefix
# folder from its first look at it to its last change. Nothing in the prefix
# that this script did not make is followed, replaced or deleted.
#
# Every function takes what it works on as arguments; the only globals are
# the constants below, which make-setup.sh fills in. With
# KORVANE_INSTALLER_LIB=1 the file only defines its functions, for the tests
# (tests/unit/installer_test.sh) and the release scripts.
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
TAB=$(printf '\t')
CR=$(printf '\r')

say() { printf 'korvane setup: %s\n' "$*"; }
warn() { say "$@" >&2; }
fail() {
	warn "$@"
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
#   xdg_dir VALUE DEFAULT-BELOW-HOME
xdg_dir() {
	case "$1" in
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

# How long a setup waits for another one in the same prefix to end, in
# seconds.
lock_wait() {
	case "${KORVANE_SETUP_LOCK_WAIT:-}" in
	'' | *[!0-9]*) echo 300 ;;
	*) echo "$KORVANE_SETUP_LOCK_WAIT" ;;
	esac
}

# A desktop entry's string values escape backslashes, tabs and carriage
# returns; Exec also quotes its argument and doubles its percent signs.
desktop_string() { printf '%s' "$1" | sed "s/\\\\/\\\\\\\\/g; s/$TAB/\\\\t/g; s/$CR/\\\\r/g"; }
desktop_exec() { desktop_string "\"$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')\""; }

# Names a menu entry can carry: UTF-8 without control characters other than
# the tab and the carriage return, which it escapes.
check_prefix_name() {
	printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 ||
		fail "the folder name is not UTF-8, which a menu entry cannot hold; choose another with --prefix"
	[ "$(printf '%s' "$1" | LC_ALL=C tr -d '\001-\010\012-\014\016-\037\177')" = "$1" ] ||
		fail "a folder name with a line break or a control character cannot go into a menu entry; choose another with --prefix"
}

# The archives that follow the script in the setup program $1.
payload() { tail -n +"$PAYLOAD_LINE" "$1" | head -c "$PAYLOAD_SIZE"; }
app_files() { payload "$1" | head -c "$APP_SIZE"; }
runtime_files() { payload "$1" | tail -c +"$((APP_SIZE + 1))"; }

check_payload() {
	[ -f "$1" ] || fail "run me as a file: sh PATH-OF-THE-SETUP-PROGRAM"
	sum=$(payload "$1" | sha256sum) || fail "cannot read $1"
	[ "${sum%% *}" = "$PAYLOAD_SHA256" ] ||
		fail "$1 is damaged or incomplete (download it again); nothing was changed"
}

# The family of the system whose os-release file is $1, by its ID and
# ID_LIKE: debian, fedora, arch or opensuse; empty for another.
distro_family() {
	ids=$(sed -n 's/^\(ID\|ID_LIKE\)=//p' "$1" 2>/dev/null | tr -d "\"'")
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

# The requirements file's column that names a family's packages (Debian's
# for another family).
package_column() {
	case "$1" in
	fedora) echo 4 ;;
	arch) echo 5 ;;
	opensuse) echo 6 ;;
	*) echo 3 ;;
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

# What the launcher unpacked in $1 needs and this system lacks, as
# KIND:NAME words (lib:, file:, tool:, font:zh), by the lines of its
# requirements file: kind, name, then the package in Debian, Fedora, Arch and
# openSUSE. A lean setup's launcher uses the system's Qt: what it and the X11
# plugin link is checked by asking the loader for them, and the files Qt
# loads by path by looking for them (Debian's paths, so only there). A
# bundled launcher carries its Qt and needs only the baseline.
#   missing_requirements DIR FAMILY SKIP-FONT-CHECK
missing_requirements() {
	missing=''
	if [ -n "$BUNDLED" ]; then
		known=$(system_libraries)
		while read -r kind soname _; do
			[ "$kind" = lib ] || continue
			printf '%s\n' "$known" | grep -qxF "$soname" || missing="$missing lib:$soname"
		done <"$1/requirements"
	else
		lddout=$(ldd "$1/korvane" 2>&1) ||
			fail "the launcher cannot run on this system: $(printf '%s' "$lddout" | head -n 1); nothing was changed"
		while read -r kind path _; do
			[ "$kind" = file ] && { [ "$2" = debian ] || [ -z "$2" ]; } || continue
			if [ ! -e "$path" ]; then
				missing="$missing file:$path"
			elif [ "${path%.so}" != "$path" ]; then
				lddout="$lddout
$(ldd "$path" 2>&1 || true)"
			fi
		done <"$1/requirements"
		for soname in $(printf '%s\n' "$lddout" | awk '/=> not found/ { print $1 }' | sort -u); do
			missing="$missing lib:$soname"
		done
	fi
	while read -r kind name _; do
		[ "$kind" = tool ] || continue
		command -v "$name" >/dev/null || missing="$missing tool:$name"
	done <"$1/requirements"
	if [ -z "$3" ] && command -v fc-list >/dev/null &&
		[ -z "$(fc-list :lang=zh family 2>/dev/null)" ]; then
		missing="$missing font:zh"
	fi
	printf '%s\n' "${missing# }"
}

# The one line that refuses a system lacking what MISSING names
# (missing_requirements's words): the packages to install, in the package
# manager of the family, or the names themselves where the family or the
# package is unknown.
#   lacking_message REQUIREMENTS-FILE FAMILY MISSING
lacking_message() {
	column=$(package_column "$2")
	packages='' unknown='' libraries='' font=''
	for item in $3; do
		kind=${item%%:*} name=${item#*:}
		if [ "$kind" = font ]; then font=yes; else libraries=yes; fi
		package=$(awk -v k="$kind" -v n="$name" -v c="$column" '$1 == k && $2 == n { print $c; exit }' "$1")
		if [ -n "$2" ] && [ -n "$package" ] && [ "$package" != '?' ]; then
			packages="$packages $package"
		else
			unknown="$unknown $name"
		fi
	done
	what=${libraries:+libraries and programs the launcher needs}
	[ -z "$font" ] || what="${what:+$what and }a font that covers Chinese, the language of the launcher's texts"
	# shellcheck disable=SC2086 # one package a word
	packages=$(printf '%s\n' $packages | sort -u | tr '\n' ' ')
	if [ -z "${packages% }" ]; then
		echo "this system lacks $what:$unknown; install them with its package manager; nothing was changed"
	else
		echo "this system lacks $what${unknown:+ (and$unknown)}; install them with: $(install_command "$2") ${packages% }; nothing was changed"
	fi
}

# Refuses a system without the glibc, libraries, programs and font the
# launcher unpacked in $1 needs.
#   check_requirements DIR SKIP-FONT-CHECK
check_requirements() {
	family=$(distro_family /etc/os-release)
	glibc=$(awk '$1 == "glibc" { print $2 }' "$1/requirements")
	if [ -n "$glibc" ]; then
		have=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed 's/^glibc //')
		[ -n "$have" ] && [ "$(version_order "$glibc" "$have")" != higher ] ||
			fail "this launcher needs glibc $glibc or newer, and this system has ${have:-none}: Debian 12, Ubuntu 22.10, Fedora 37 and their successors have it; nothing was changed"
	fi
	missing=$(missing_requirements "$1" "$family" "$2")
	[ -z "$missing" ] || fail "$(lacking_message "$1/requirements" "$family" "$missing")"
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

# The folders from $1 upwards that do not exist, one a line, the deepest
# first: a setup that makes them and ends without installing removes them.
missing_folders() {
	dir=$1
	while [ ! -e "$dir" ] && [ ! -L "$dir" ]; do
		printf '%s\n' "$dir"
		dir=$(dirname "$dir")
	done
}

make_prefix() {
	[ -d "$1" ] || [ ! -e "$1" ] || fail "$1 is not a folder; choose another with --prefix"
	mkdir -p "$1" 2>/dev/null && [ -d "$1" ] && [ -r "$1" ] ||
		fail "cannot make or read the folder $1; choose another with --prefix"
}

# Holds the prefix folder $1 until this setup ends, once another setup
# working in it has ended (waiting until the moment $2, in seconds since the
# epoch): the lock is on the folder itself, on file descriptor 9, and goes
# with this process. False when the folder locked is no longer the prefix (an
# uninstall removed it while this setup waited): the caller looks at the
# prefix again and tries again.
lock_prefix() {
	command -v flock >/dev/null || fail "this system lacks flock (util-linux); nothing was changed"
	exec 9<"$1"
	if ! flock -n 9; then
		say "waiting for another Korvane setup in $1 to end"
		left=$(($2 - $(date +%s)))
		[ "$left" -gt 0 ] && flock -w "$left" 9 ||
			fail "another Korvane setup is still at work in $1; try again once it has ended; nothing was changed"
	fi
	[ "$(stat -L -c %d:%i -- "$1" 2>/dev/null)" = "$(stat -L -c %d:%i /dev/fd/9)" ] && return 0
	exec 9<&-
	return 1
}

# Refuses a folder $1 that holds anything but an installation and a profile.
check_prefix() {
	[ -d "$1" ] || fail "$1 is not a folder; choose another with --prefix"
	if [ ! -e "$1/.korvane-install" ] && [ ! -L "$1/.korvane-install" ]; then
		for entry in "$1"/* "$1"/.[!.]*; do
			[ -e "$entry" ] || [ -L "$entry" ] || continue
			name=${entry##*/}
			# The player's profile, and the locks by which running launchers
			# keep its stores apart.
			case "$name" in
			QtWebEngine | korvane.lock | korvane-[0-9]*.lock) continue ;;
			esac
			case " $OWN_ENTRIES " in
			*" $name "*) ;;
			*) fail "$1 holds files that are not Korvane's ($name); choose another folder with --prefix" ;;
			esac
		done
	fi
	check_own_entries "$1"
}

# The installation's own entries in $1 are what this script makes of them: a
# link or a folder where it puts neither would lead its changes (and its
# deletions) into the player's files.
check_own_entries() {
	for name in $OWN_ENTRIES; do
		path=$1/$name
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
			fail "$1 holds a $name that Korvane did not make there; move it away or choose another folder with --prefix; nothing was changed"
	done
}

# The version installed in $1: the name of the folder that current points
# to, without mktemp's part.
installed_version() {
	current=$(readlink "$1/current" 2>/dev/null) || return 0
	current=${current##*/}
	printf '%s\n' "${current%.*}"
}

#   check_downgrade PREFIX ALLOW-DOWNGRADE
check_downgrade() {
	installed=$(installed_version "$1")
	[ -n "$2" ] || [ "$(version_order "$installed" "$VERSION")" != higher ] ||
		fail "Korvane $installed in $1 is newer than this setup's $VERSION; to install $VERSION over it, run the setup with --allow-downgrade; nothing was changed"
}

# The version folders in $1 that running programs were started from, one
# "versions/NAME" a line.
running_versions() {
	readlink /proc/[0-9]*/exe 2>/dev/null | while IFS= read -r exe; do
		case "$exe" in
		"$1"/versions/*/korvane)
			exe=${exe#"$1"/}
			printf '%s\n' "${exe%/korvane}"
			;;
		esac
	done
}

# Removes from $1 leftovers of setups that were cut short and versions no
# longer used, but not the folders named in $2 (one "versions/NAME" a line).
# Only folders of this script's own naming go, and no other setup is staging
# one while this one holds the lock.
remove_unused_versions() {
	for dir in "$1"/versions/*; do
		name=${dir##*/}
		[ -d "$dir" ] && [ ! -L "$dir" ] && is_version_folder "$name" || continue
		case "
$2
" in
		*"
versions/$name
"*) ;;
		*) rm -rf "$dir" ;;
		esac
	done
}

# Replaces NAME in the installation $1 by a symbolic link to TARGET in one
# rename. The link is made under a fresh name, which ln refuses if anything
# has taken it, and which goes again if the setup stops before the rename.
#   link PREFIX TARGET NAME
link() (
	[ "$(readlink "$1/$3" 2>/dev/null || true)" != "$2" ] || exit 0
	temp=$(mktemp -u "$1/.$3.XXXXXX")
	trap 'rm -f "$temp"' EXIT
	trap 'exit 1' HUP INT TERM
	ln -s "$2" "$temp"
	mv -T "$temp" "$1/$3"
	trap - EXIT
)

# Writes standard input to FILE through a new file beside it and a rename,
# which replaces whatever FILE was without following it.
write_file() (
	dir=$(dirname "$1")
	mkdir -p "$dir"
	temp=$(mktemp "$dir/.${1##*/}.XXXXXX")
	trap 'rm -f "$temp"' EXIT
	trap 'exit 1' HUP INT TERM
	cat >"$temp"
	chmod 644 "$temp"
	mv -fT "$temp" "$1"
	trap - EXIT
)

# Copies the setup program SETUP into the version FOLDER it installs: the
# launcher's next update downloads only what this copy lacks. It is read,
# never run; a copy that fails leaves nothing. Where the file system can
# share the copy's blocks with the setup (btrfs, XFS), it takes no room.
#   keep_setup SETUP FOLDER
keep_setup() (
	temp=$(mktemp "$2/.installed_setup.bin.XXXXXX" 2>/dev/null) || exit 1
	trap 'rm -f "$temp"' EXIT
	trap 'exit 1' HUP INT TERM
	cp --reflink=auto -- "$1" "$temp" 2>/dev/null && chmod 600 "$temp" &&
		mv -fT "$temp" "$2/installed_setup.bin" || exit 1
	trap - EXIT
)

# Only the current version keeps a setup, its own: a version folder left for
# a launcher still running it would otherwise hold its copy and its last
# download, each a whole setup, until the next install.
#   drop_older_setups PREFIX CURRENT
drop_older_setups() {
	for dir in "$1"/versions/*; do
		[ -d "$dir" ] && [ ! -L "$dir" ] && [ "versions/${dir##*/}" != "$2" ] || continue
		rm -f "$dir/installed_setup.bin" "$dir/lastest_setup.exe"
	done
}

# The menu entry and the icon that the installation in PREFIX gets from the
# player's data folder.
desktop_entry_of() { printf '%s\n' "$1/applications/korvane.desktop"; }
icon_of() { printf '%s\n' "$1/icons/hicolor/64x64/apps/korvane.png"; }

#   write_menu_entry PREFIX DATA-HOME
write_menu_entry() {
	write_file "$(icon_of "$2")" <"$1/current/korvane.png"
	write_file "$(desktop_entry_of "$2")" <<EOF
[Desktop Entry]
Type=Application
Name=Korvane
Comment=Log in to Korvane and play it
Exec=$(desktop_exec "$1/korvane")
Path=$(desktop_string "$1")
Icon=korvane
Terminal=false
Categories=Game;
EOF
}

# The installation's marker: where its menu entry and icon are, for the
# uninstall.
#   write_marker PREFIX DATA-HOME
write_marker() {
	printf 'desktop=%s\nicon=%s\n' "$(desktop_entry_of "$2")" "$(icon_of "$2")" |
		write_file "$1/.korvane-install"
}

# Installs the launcher that the setup program SETUP carries into PREFIX.
# What it has begun is undone by its EXIT trap (undo_install) until the new
# version is the one that starts; the trap acts only on the install_
# variables, which only this function sets.
#   install SETUP PREFIX DATA-HOME ALLOW-DOWNGRADE SKIP-FONT-CHECK
install() {
	install_prefix=$2 install_check_dir='' install_stage='' install_fresh='' install_locked='' install_made=''
	check_payload "$1"
	trap 'undo_install $? "$install_prefix" "$install_check_dir" "$install_stage" "$install_fresh" "$install_locked" "$install_made"' EXIT
	trap 'exit 1' HUP INT TERM
	deadline=$(($(date +%s) + $(lock_wait)))
	while :; do
		install_made=$install_made$(missing_folders "$2")
		install_made="$install_made
"
		make_prefix "$2"
		! lock_prefix "$2" "$deadline" || break
	done
	install_locked=yes
	check_prefix "$2"
	check_downgrade "$2" "$4"
	install_check_dir=$(mktemp -d)
	# tar would read escapes in a -C folder's name: it unpacks where it runs.
	# A bundled launcher cannot run before its Qt is unpacked beside it: its
	# check needs only the list.
	checked='korvane requirements'
	[ -z "$BUNDLED" ] || checked=requirements
	# shellcheck disable=SC2086 # one name a word
	app_files "$1" | (cd "$install_check_dir" && tar -xzf - $checked) ||
		fail "cannot unpack into ${TMPDIR:-/tmp}; nothing was changed"
	check_requirements "$install_check_dir" "$5"

	[ -f "$2/.korvane-install" ] || install_fresh=yes
	mkdir -p "$2/versions"
	write_marker "$2" "$3"
	install_stage=$(mktemp -d "$2/versions/$VERSION.XXXXXX")
	chmod 755 "$install_stage"
	{ app_files "$1" | (cd "$install_stage" && tar -xzf -) &&
		{ [ -z "$BUNDLED" ] || runtime_files "$1" | (cd "$install_stage" && tar -xJf -); }; } ||
		fail "cannot unpack into $2 (is the disk full?); the installed version is unchanged"
	# Without it the launcher's next update downloads the whole setup: no
	# reason to refuse the install.
	keep_setup "$1" "$install_stage" ||
		warn "cannot keep a copy of this setup in $install_stage (is the disk full?); the next update downloads the whole setup"
	find "$install_stage" -type f -exec sync {} + 2>/dev/null || true

	# The one step that changes which version starts: a rename.
	previous=$(readlink "$2/current" 2>/dev/null || true)
	link "$2" "versions/${install_stage##*/}" current
	install_stage=''
	install_fresh=''
	for name in $LINKS; do link "$2" "current/$name" "$name"; done
	write_menu_entry "$2" "$3"
	# The version just replaced stays, as do those that launchers still run:
	# a launcher's update finds its setup and script in its own folder.
	remove_unused_versions "$2" "$(readlink "$2/current")
$previous
$(running_versions "$2")"
	drop_older_setups "$2" "$(readlink "$2/current")"
	say "Korvane $VERSION is installed in $2"
}

# Undoes what install began when it stops before the new version is in use,
# and ends the setup with STATUS: the unpacked copy it checked, the version
# it staged, the marker of a fresh installation, and the folders made for it
# (only while no other setup can be using them, under the lock).
#   undo_install STATUS PREFIX CHECK-DIR STAGE FRESH LOCKED MADE-FOLDERS
undo_install() {
	[ -z "$3" ] || rm -rf "$3"
	[ -z "$4" ] || rm -rf "$4"
	if [ -n "$5" ]; then
		rm -f "$2/.korvane-install"
		rmdir "$2/versions" 2>/dev/null || true
	fi
	if [ -n "$6" ]; then
		printf '%s' "$7" | while IFS= read -r dir; do
			[ -z "$dir" ] || rmdir "$dir" 2>/dev/null || break
		done
	fi
	exit "$1"
}

#   uninstall PREFIX DATA-HOME CACHE-HOME REMOVE-PROFILE
uninstall() {
	trap 'exit 1' HUP INT TERM
	deadline=$(($(date +%s) + $(lock_wait)))
	while :; do
		[ -d "$1" ] && [ -r "$1" ] || fail "no Korvane installation in $1"
		! lock_prefix "$1" "$deadline" || break
	done
	[ -f "$1/.korvane-install" ] || [ -L "$1/.korvane-install" ] ||
		fail "no Korvane installation in $1"
	check_own_entries "$1"
	entry=$(sed -n 's/^desktop=//p' "$1/.korvane-install")
	icon=$(sed -n 's/^icon=//p' "$1/.korvane-install")
	# Another installation may have taken the menu entry over since.
	if [ -n "$entry" ] && grep -qxF "Path=$(desktop_string "$1")" "$entry" 2>/dev/null; then
		rm -f "$entry" "$icon"
	fi
	for name in $LINKS current; do rm -f "${1:?}/$name"; done
	remove_unused_versions "$1" ''
	rmdir "$1/versions" 2>/dev/null || [ ! -e "$1/versions" ] ||
		say "$1/versions holds files that are not Korvane's: they are kept"
	rm -f "$1/.korvane-install"
	if [ -n "$4" ]; then
		rm -rf "$2/korvane/QtWebEngine" "$3/korvane"
		rm -f "$2/korvane"/korvane.lock "$2/korvane"/korvane-[0-9]*.lock
		rmdir "$2/korvane" 2>/dev/null || true
	fi
	rmdir "$1" 2>/dev/null || true
	if [ -n "$4" ]; then
		say "Korvane is uninstalled, with the player's profile"
	else
		say "Korvane is uninstalled; the player's profile is kept in $2/korvane/QtWebEngine"
	fi
}

# The command line, then install or uninstall.
main() {
	umask 022
	prefix='' action=install remove_profile='' allow_downgrade='' skip_font_check=''
	while [ $# -gt 0 ]; do
		case "$1" in
		--prefix)
			[ $# -ge 2 ] && [ -n "$2" ] || fail "--prefix needs a folder"
			prefix=$2
			shift
			;;
		--prefix=?*) prefix=${1#--prefix=} ;;
		--uninstall) action=uninstall ;;
		--remove-profile) remove_profile=yes ;;
		--allow-downgrade) allow_downgrade=yes ;;
		--without-chinese-font) skip_font_check=yes ;;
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
	[ -n "$remove_profile" ] && [ "$action" != uninstall ] && fail "--remove-profile goes with --uninstall"
	[ -n "$allow_downgrade" ] && [ "$action" != install ] && fail "--allow-downgrade goes with an install"
	[ -n "$skip_font_check" ] && [ "$action" != install ] && fail "--without-chinese-font goes with an install"
	[ -n "${HOME:-}" ] || fail "HOME is not set"

	data_home=$(xdg_dir "${XDG_DATA_HOME:-}" .local/share)
	cache_home=$(xdg_dir "${XDG_CACHE_HOME:-}" .cache)
	prefix=$(absolute "${prefix:-$data_home/korvane}")
	check_prefix_name "$prefix"
	# The prefix as the launcher's own path names it: reinstall.sh finds the
	# installation by that path.
	prefix=$(realpath -m -- "$prefix")
	check_prefix_name "$prefix"
	if [ "$action" = install ]; then
		install "$0" "$prefix" "$data_home" "$allow_downgrade" "$skip_font_check"
	else
		uninstall "$prefix" "$data_home" "$cache_home" "$remove_profile"
	fi
}

[ -n "${KORVANE_INSTALLER_LIB:-}" ] || {
	main "$@"
	exit 0
}

#!/bin/sh
# Korvane @VERSION@ setup program: installs the launcher for the current user.
#   sh THIS_FILE [--prefix DIR]                   install or update
#   sh THIS_FILE [--prefix DIR] --uninstall [--remove-profile]
# The launcher's files follow this script as a gzip-compressed tar archive of
# a known size and SHA-256; a signature may follow the archive and is ignored
# here (the launcher checks it before it runs this file).
set -eu
umask 022

VERSION='@VERSION@'
PAYLOAD_LINE=@PAYLOAD_LINE@
PAYLOAD_SIZE=@PAYLOAD_SIZE@
PAYLOAD_SHA256='@PAYLOAD_SHA256@'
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
usage: sh $0 [--prefix DIR]                            install Korvane $VERSION
       sh $0 [--prefix DIR] --uninstall [--remove-profile]
  --prefix DIR      where the launcher lives (default: \$XDG_DATA_HOME/korvane,
                    else ~/.local/share/korvane)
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

# A desktop entry's string values escape backslashes; Exec also quotes.
desktop_string() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
desktop_exec() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')" | sed 's/\\/\\\\/g'; }

payload() { tail -n +"$PAYLOAD_LINE" "$SELF" | head -c "$PAYLOAD_SIZE"; }

check_payload() {
	[ -f "$SELF" ] || fail "run me as a file: sh PATH-OF-THE-SETUP-PROGRAM"
	sum=$(payload | sha256sum) || fail "cannot read $SELF"
	[ "${sum%% *}" = "$PAYLOAD_SHA256" ] ||
		fail "$SELF is damaged or incomplete (download it again); nothing was changed"
}

# Names the Debian packages for what the launcher needs and this system lacks:
# libraries that it or the X11 plugin link, and the files Qt loads by path.
check_requirements() {
	dir=$1
	lddout=$(ldd "$dir/korvane" 2>&1) ||
		fail "the launcher cannot run on this system: $(printf '%s' "$lddout" | head -n 1); nothing was changed"
	packages=''
	while read -r kind path package; do
		[ "$kind" = file ] || continue
		if [ ! -e "$path" ]; then
			packages="$packages $package"
		elif [ "${path%.so}" != "$path" ]; then
			lddout="$lddout
$(ldd "$path" 2>&1 || true)"
		fi
	done <"$dir/requirements"
	unknown=''
	for soname in $(printf '%s\n' "$lddout" | awk '/=> not found/ { print $1 }' | sort -u); do
		package=$(awk -v s="$soname" '$1 == "lib" && $2 == s { print $3; exit }' "$dir/requirements")
		if [ -n "$package" ]; then packages="$packages $package"; else unknown="$unknown $soname"; fi
	done
	[ -z "$packages$unknown" ] && return 0
	[ -n "$packages" ] || fail "this system lacks libraries the launcher needs:$unknown; nothing was changed"
	packages=$(printf '%s\n' $packages | sort -u | tr '\n' ' ')
	fail "this system lacks libraries the launcher needs${unknown:+ (and$unknown)}; install them with: sudo apt-get install ${packages% }; nothing was changed"
}

# Refuses a folder that holds anything but an installation and a profile.
check_prefix() {
	[ -e "$PREFIX" ] || return 0
	[ -d "$PREFIX" ] || fail "$PREFIX is not a folder; choose another with --prefix"
	[ -f "$PREFIX/.korvane-install" ] && return 0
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
}

# Leftovers of installations that were cut short, and versions older than
# the one just replaced, which may still be running.
remove_unused_versions() {
	for dir in "$PREFIX"/versions/* "$PREFIX"/versions/.[!.]*; do
		[ -e "$dir" ] || continue
		case "versions/${dir##*/}" in
		"$1" | "$2") ;;
		*) rm -rf "$dir" ;;
		esac
	done
}

# Replaces NAME in the installation by a symbolic link in one rename.
link() {
	target=$1
	name=$2
	[ "$(readlink "$PREFIX/$name" 2>/dev/null || true)" = "$target" ] && return 0
	rm -f "$PREFIX/.$name.new"
	ln -s "$target" "$PREFIX/.$name.new"
	mv -T "$PREFIX/.$name.new" "$PREFIX/$name"
}

write_file() {
	mkdir -p "$(dirname "$1")"
	cat >"$1.new"
	mv -f "$1.new" "$1"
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
	check_prefix
	trap 'cleanup' EXIT
	trap 'exit 1' HUP INT TERM
	CHECK_DIR=$(mktemp -d)
	# tar would read escapes in a -C folder's name: it unpacks where it runs.
	payload | (cd "$CHECK_DIR" && tar -xzf - korvane requirements) ||
		fail "cannot unpack into ${TMPDIR:-/tmp}; nothing was changed"
	check_requirements "$CHECK_DIR"

	[ -f "$PREFIX/.korvane-install" ] || FRESH=yes
	mkdir -p "$PREFIX/versions"
	write_marker
	STAGE=$(mktemp -d "$PREFIX/versions/$VERSION.XXXXXX")
	chmod 755 "$STAGE"
	payload | (cd "$STAGE" && tar -xzf -) ||
		fail "cannot unpack into $PREFIX (is the disk full?); the installed version is unchanged"
	find "$STAGE" -type f -exec sync {} + 2>/dev/null || true

	# The one step that changes which version starts: a rename.
	previous=$(readlink "$PREFIX/current" 2>/dev/null || true)
	link "versions/${STAGE##*/}" current
	STAGE=
	FRESH=
	for name in $LINKS; do link "current/$name" "$name"; done
	write_menu_entry
	remove_unused_versions "$(readlink "$PREFIX/current")" "$previous"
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
	if [ -n "$FRESH" ]; then
		rm -f "$PREFIX/.korvane-install"
		rmdir "$PREFIX/versions" "$PREFIX" 2>/dev/null || true
	fi
	exit "$status"
}

uninstall() {
	[ -f "$PREFIX/.korvane-install" ] || fail "no Korvane installation in $PREFIX"
	entry=$(sed -n 's/^desktop=//p' "$PREFIX/.korvane-install")
	icon=$(sed -n 's/^icon=//p' "$PREFIX/.korvane-install")
	# Another installation may have taken the menu entry over since.
	if [ -n "$entry" ] && grep -qxF "Path=$(desktop_string "$PREFIX")" "$entry" 2>/dev/null; then
		rm -f "$entry" "$icon"
	fi
	for name in $LINKS current; do rm -f "$PREFIX/$name"; done
	rm -rf "$PREFIX/versions"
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

SELF=$0
PREFIX=
CHECK_DIR=
STAGE=
FRESH=
ACTION=install
REMOVE_PROFILE=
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
[ -n "${HOME:-}" ] || fail "HOME is not set"

DATA_HOME=$(xdg_dir "${XDG_DATA_HOME:-}" .local/share)
CACHE_HOME=$(xdg_dir "${XDG_CACHE_HOME:-}" .cache)
PREFIX=$(absolute "${PREFIX:-$DATA_HOME/korvane}")
case "$PREFIX" in
*'
'*) fail "a folder name with a line break cannot go into a menu entry" ;;
esac
DESKTOP_ENTRY=$DATA_HOME/applications/korvane.desktop
ICON=$DATA_HOME/icons/hicolor/64x64/apps/korvane.png

"$ACTION"
exit 0

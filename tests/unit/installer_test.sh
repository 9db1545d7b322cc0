#!/bin/sh
# The setup program's rules, loaded alone from scripts/setup/installer.sh and
# run against tables of cases, on files in a folder of their own; no install.
# The version rules run against the table that the updater's tests read too
# (tests/data/versions.tsv).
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

# What a menu entry's Path and Exec make of a folder's name.
desktop_strings() {
  while IFS='|' read -r name path exec; do
    name=$(field "$name") path=$(field "$path") exec=$(field "$exec")
    name=${name%x} path=${path%x} exec=${exec%x}
    got=$(desktop_string "$name")
    [ "$got" = "$path" ] || failed "desktop_string '$name' gives '$got', not '$path'"
    got=$(desktop_exec "$name")
    [ "$got" = "$exec" ] || failed "desktop_exec '$name' gives '$got', not '$exec'"
  done <<'CASES'
/home/p/korvane|/home/p/korvane|"/home/p/korvane"
/home/my games/k|/home/my games/k|"/home/my games/k"
/a\tb|/a\\tb|"/a\\tb"
/a\rb|/a\\rb|"/a\\rb"
/a\\b|/a\\\\b|"/a\\\\\\\\b"
/100%/k|/100%/k|"/100%%/k"
/a"b|/a"b|"/a\\\\"b"
/a$b`c|/a$b`c|"/a\\\\$b\\\\`c"
CASES
}

# The XDG folders and the prefix's name.
folder_names() {
  HOME=/home/p
  for row in '/x/data|/x/data' '|/home/p/.local/share' 'relative/data|/home/p/.local/share'; do
    got=$(xdg_dir "${row%%|*}" .local/share)
    [ "$got" = "${row#*|}" ] || failed "xdg_dir '${row%%|*}' gives '$got'"
  done
  for name in /home/p/korvane '/home/p/my games' "/home/p/a${TAB}b" "/home/p/a${CR}b" /home/p/游戏; do
    (check_prefix_name "$name") 2>/dev/null || failed "check_prefix_name refuses '$name'"
  done
  for name in "/home/p/a
b" "/home/p/a$(printf '\033')b" "/home/p/$(printf '\377')"; do
    ! (check_prefix_name "$name") 2>/dev/null || failed "check_prefix_name accepts '$name'"
  done
  for row in '|300' '5|5' '0|0' 'x|300' '-1|300'; do
    got=$(KORVANE_SETUP_LOCK_WAIT=${row%%|*} lock_wait)
    [ "$got" = "${row#*|}" ] || failed "lock_wait with '${row%%|*}' gives $got"
  done
}

# The system's family by its os-release file, and what a player is told to
# install there.
distributions() {
  release=$WORK/os-release
  while IFS='|' read -r lines family command; do
    printf '%b\n' "$lines" >"$release"
    got=$(distro_family "$release")
    [ "$got" = "$family" ] || failed "distro_family of '$lines' gives '$got', not '$family'"
    got=$(install_command "$family")
    [ "$got" = "$command" ] || failed "install_command $family gives '$got'"
  done <<'CASES'
ID=debian|debian|sudo apt-get install
ID=ubuntu|debian|sudo apt-get install
ID=ubuntu\nID_LIKE=debian|debian|sudo apt-get install
ID=linuxmint\nID_LIKE="ubuntu debian"|debian|sudo apt-get install
ID="fedora"|fedora|sudo dnf install
ID=rocky\nID_LIKE="rhel centos fedora"|fedora|sudo dnf install
ID=arch|arch|sudo pacman -S --needed
ID=endeavouros\nID_LIKE=arch|arch|sudo pacman -S --needed
ID="opensuse-tumbleweed"\nID_LIKE="opensuse suse"|opensuse|sudo zypper install
ID=alpine||
NAME=Debian||
CASES
  rm -f "$release"
  got=$(distro_family "$WORK/none")
  [ -z "$got" ] || failed "distro_family without an os-release file gives '$got'"
}

# The one line that names what to install, by family, for what is missing.
lacking_messages() {
  requirements=$WORK/requirements
  cat >"$requirements" <<'REQUIREMENTS'
glibc 2.36
lib libQt6Core.so.6 libqt6core6 qt6-qtbase qt6-base libQt6Core6
lib libQt6Gui.so.6 libqt6gui6 qt6-qtbase qt6-base libQt6Gui6
lib libxkbfile.so.1 libxkbfile1 libxkbfile libxkbfile libxkbfile1
file /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so qt6-qpa-plugins ? ? ?
tool flock util-linux util-linux util-linux util-linux
font zh fonts-wqy-microhei wqy-microhei-fonts wqy-microhei-ttf wqy-microhei-fonts
REQUIREMENTS
  needs='libraries and programs the launcher needs'
  font='a font that covers Chinese, the language of the launcher'"'"'s texts'
  while IFS='|' read -r family missing message; do
    got=$(lacking_message "$requirements" "$family" "$missing")
    [ "$got" = "$message" ] || failed "lacking_message $family '$missing' gives
  $got
not
  $message"
  done <<CASES
debian|lib:libQt6Core.so.6 lib:libxkbfile.so.1|this system lacks $needs; install them with: sudo apt-get install libqt6core6 libxkbfile1; nothing was changed
fedora|lib:libxkbfile.so.1 lib:libQt6Core.so.6|this system lacks $needs; install them with: sudo dnf install libxkbfile qt6-qtbase; nothing was changed
arch|tool:flock font:zh|this system lacks $needs and $font; install them with: sudo pacman -S --needed util-linux wqy-microhei-ttf; nothing was changed
arch|lib:libQt6Gui.so.6 lib:libxkbfile.so.1 lib:libQt6Core.so.6|this system lacks $needs; install them with: sudo pacman -S --needed libxkbfile qt6-base; nothing was changed
opensuse|font:zh|this system lacks $font; install them with: sudo zypper install wqy-microhei-fonts; nothing was changed
fedora|file:/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so lib:libQt6Core.so.6|this system lacks $needs (and /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so); install them with: sudo dnf install qt6-qtbase; nothing was changed
debian|lib:libunknown.so.1|this system lacks $needs: libunknown.so.1; install them with its package manager; nothing was changed
|lib:libQt6Core.so.6 font:zh|this system lacks $needs and $font: libQt6Core.so.6 zh; install them with its package manager; nothing was changed
CASES
  rm -f "$requirements"
}

# An installation's own entries, as this script makes them or as something
# else left them; what check_own_entries accepts and refuses.
own_entries() {
  prefix=$WORK/prefix
  while IFS='|' read -r entries verdict; do
    rm -rf "$prefix"
    mkdir -p "$prefix/versions/1.0.0.Ab12Cd"
    for entry in $entries; do
      case "$entry" in
        *'->'*) ln -s "${entry#*->}" "$prefix/${entry%%->*}" ;;
        */) mkdir -p "$prefix/$entry" ;;
        *) : >"$prefix/$entry" ;;
      esac
    done
    (check_own_entries "$prefix") 2>/dev/null && got=accepted || got=refused
    [ "$got" = "$verdict" ] || failed "check_own_entries over '$entries': $got, not $verdict"
  done <<'CASES'
.korvane-install current->versions/1.0.0.Ab12Cd korvane->current/korvane conf.ini->current/conf.ini|accepted
QtWebEngine/ korvane.lock|accepted
current->versions/../../elsewhere.Ab12Cd|refused
current->/versions/1.0.0.Ab12Cd|refused
current->1.0.0.Ab12Cd|refused
current->versions/my-backups|refused
korvane->/usr/bin/korvane|refused
Resource/|refused
reinstall.sh|refused
.korvane-install->/etc/passwd|refused
CASES
  rm -rf "$prefix"
  mkdir -p "$prefix" && ln -s "$WORK" "$prefix/versions"
  ! (check_own_entries "$prefix") 2>/dev/null || failed "check_own_entries accepts versions as a link"
  rm -rf "$prefix"
}

# The installed version, and which version folders an install leaves.
version_folders_kept() {
  prefix=$WORK/prefix
  rm -rf "$prefix"
  got=$(installed_version "$prefix")
  [ -z "$got" ] || failed "installed_version of no installation gives '$got'"
  mkdir -p "$prefix/versions/my backups" "$prefix/versions/0.9.0.Zz0981" "$prefix/versions/1.0.0.Ab12Cd" \
    "$prefix/versions/1.0.1.Qq7Rr8" "$prefix/versions/2.0.0.Xx1Yy2"
  ln -s 2.0.0.Xx1Yy2 "$prefix/versions/3.0.0.Ln0000"
  ln -s versions/1.0.1.Qq7Rr8 "$prefix/current"
  got=$(installed_version "$prefix")
  [ "$got" = 1.0.1 ] || failed "installed_version gives '$got', not 1.0.1"
  remove_unused_versions "$prefix" "versions/1.0.1.Qq7Rr8
versions/0.9.0.Zz0981"
  got=$(find "$prefix/versions" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' '|')
  [ "$got" = "0.9.0.Zz0981|1.0.1.Qq7Rr8|3.0.0.Ln0000|my backups|" ] ||
    failed "remove_unused_versions leaves '$got'"
  rm -rf "$prefix"
}

# The folders a setup makes for its prefix, the deepest first.
folders_made() {
  mkdir -p "$WORK/there"
  got=$(missing_folders "$WORK/there/a/b c/d" | tr '\n' '|')
  [ "$got" = "$WORK/there/a/b c/d|$WORK/there/a/b c|$WORK/there/a|" ] ||
    failed "missing_folders gives '$got'"
  got=$(missing_folders "$WORK/there")
  [ -z "$got" ] || failed "missing_folders of a folder there gives '$got'"
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
version_table
version_folders
desktop_strings
folder_names
distributions
lacking_messages
own_entries
version_folders_kept
folders_made
[ "$failures" -eq 0 ] || {
  echo "$failures failed" >&2
  exit 1
}
echo "installer rules: all passed"

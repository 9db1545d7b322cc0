#!/usr/bin/env bash
# Writes RUNTIME/licenses: what the bundled setup owes the authors of what it
# carries. Reads one line per file of the runtime, "TARGET<tab>PACKAGE" (its
# place in the runtime and the Debian package it comes from), and writes
#   licenses/PACKAGE/copyright   the package's copyright file, as Debian ships it
#   licenses/common-licenses/X   the licence texts those files name by their
#                                place on a Debian system
#   licenses/INDEX               each file, its package, version and licences
#   licenses/NOTICE              the replaceable Qt libraries and where the
#                                sources of every package are published
# Prints the system's files it copied, one a line.
#   scripts/setup/notices.sh RUNTIME <LIST
set -euo pipefail

fail() {
  echo "make-setup: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: notices.sh RUNTIME <LIST"
LICENSES=$1/licenses
rm -rf "$LICENSES"
mkdir -p "$LICENSES/common-licenses"
COMMON=/usr/share/common-licenses

declare -a targets=()
declare -A package_of=()
while IFS=$'\t' read -r target package; do
  targets+=("$target")
  package_of[$target]=$package
done
mapfile -t packages < <(printf '%s\n' "${package_of[@]}" | sort -u)
[ ${#packages[@]} -gt 0 ] || fail "notices.sh was given no files"

declare -A version=() source_name=() source_version=()
while read -r package binary_version source_package source_package_version; do
  [ -z "${version[$package]:-}" ] || continue
  version[$package]=$binary_version
  source_name[$package]=$source_package
  source_version[$package]=$source_package_version
done < <(dpkg-query -W -f '${Package} ${Version} ${source:Package} ${source:Version}\n' "${packages[@]}")

# The licences a copyright file states: the short names of the License fields
# of its header and Files paragraphs in Debian's machine-readable format, each
# once, in order; nothing for a file in free form.
licences() {
  awk 'BEGIN { RS = ""; FS = "\n" }
    NR == 1 && tolower($1) !~ /^format:/ { exit }
    {
      stated = 0
      for (i = 1; i <= NF; i++) if (tolower($i) ~ /^(files|format):/) stated = 1
      if (!stated) next
      for (i = 1; i <= NF; i++) {
        if (tolower($i) !~ /^license:/) continue
        name = $i
        sub(/^[^:]*:[ \t]*/, "", name)
        sub(/[ \t]+$/, "", name)
        if (name == "" || name in seen) continue
        seen[name] = 1
        list = list (list == "" ? "" : "; ") name
      }
    }
    END { print list }' "$1"
}

declare -A licences_of=()
for package in "${packages[@]}"; do
  copyright=/usr/share/doc/$package/copyright
  [ -f "$copyright" ] || fail "$package has no $copyright"
  mkdir -p "$LICENSES/$package"
  cp -L "$copyright" "$LICENSES/$package/copyright"
  echo "$copyright"
  stated=$(licences "$copyright")
  licences_of[$package]=${stated:-not machine-readable: see $package/copyright}
  # A Debian copyright file names the common licences by their place on a
  # Debian system, which a player's system may not have.
  while read -r text; do
    [ -f "$text" ] || fail "$copyright names $text, which is not here"
    [ -f "$LICENSES/common-licenses/${text##*/}" ] || {
      cp -L "$text" "$LICENSES/common-licenses/"
      echo "$text"
    }
  done < <({ grep -o "$COMMON/[A-Za-z0-9.+_-]*[A-Za-z0-9+_-]" "$copyright" || true; } | sort -u)
done

{
  printf '%s\n' \
    "# Every file this installation carries from Debian 12, the Debian package it" \
    "# comes from, that package's version, and the licences its copyright file" \
    "# states (PACKAGE/copyright beside this file; common-licenses/ holds the texts" \
    "# it names under $COMMON). Fields are separated by tabs." \
    "# FILE	PACKAGE	VERSION	LICENCES"
  for target in $(printf '%s\n' "${targets[@]}" | sort); do
    package=${package_of[$target]}
    printf '%s\t%s\t%s\t%s\n' "$target" "$package" "${version[$package]}" "${licences_of[$package]}"
  done
} >"$LICENSES/INDEX"

# Qt's own libraries, plugins and helper: the files of Qt's source packages.
qt_files=$(for target in "${targets[@]}"; do
  case "${source_name[${package_of[$target]}]}" in
    qt6-*) [ "${target#lib/}" = "$target" ] || echo "  $target" ;;
  esac
done | sort)
{
  cat <<EOF
Korvane launcher: the notices of what it carries

The launcher's own licence is LICENSE, beside the program. Beside it, this
installation carries Qt 6.4, Qt WebEngine, the plugins the launcher loads and
the libraries they need, as Debian 12 built them. INDEX lists every one of
those files with the Debian package it comes from, the package's version and
its licences; PACKAGE/copyright is that package's copyright file, with the
licence texts or, for the common ones, their names in common-licenses/.

Qt and Qt WebEngine are used under the GNU Lesser General Public License,
version 3 (common-licenses/LGPL-3, with the GNU General Public License it adds
to, common-licenses/GPL-3). Nothing of Qt is linked into the launcher: its
libraries are separate shared libraries that the launcher and its plugins
load when they start:
$qt_files
  the plugins under plugins/ and the engine's helper libexec/QtWebEngineProcess
You may replace any of these, and any other library under lib/, by one you
built from the sources below, changed or not: put it in place of the file of
the same name. The launcher and its plugins look in lib/ first, before the
system's libraries and LD_LIBRARY_PATH, so they load yours.

Debian publishes the sources of every package here, in the version these
files were built from:
EOF
  for package in "${packages[@]}"; do
    echo "${source_name[$package]} ${source_version[$package]}"
  done | sort -u | while read -r name number; do
    echo "  $name $number"
    echo "    https://snapshot.debian.org/package/$name/$number/"
    echo "    https://sources.debian.org/src/$name/$number/"
  done
} >"$LICENSES/NOTICE"

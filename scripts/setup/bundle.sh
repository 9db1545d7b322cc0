#!/usr/bin/env bash
# Gathers into DIR/runtime what the launcher needs beyond the baseline that
# every desktop has (scripts/setup/baseline): Qt and its engine with the
# engine's helper and data, the plugins the launcher loads, and every library
# of their closure that the baseline does not hold; and writes DIR/requirements,
# what the bundle needs from the system, for the setup program's check:
#   lib SONAME DEBIAN FEDORA ARCH OPENSUSE   a baseline library and its packages
#   loads SONAME DEBIAN FEDORA ARCH OPENSUSE a baseline library the engine loads
#                                            when the system has it
#   tool NAME DEBIAN FEDORA ARCH OPENSUSE    a program the setup needs
#   font zh DEBIAN FEDORA ARCH OPENSUSE      a font that covers Chinese
#   glibc VERSION                            the oldest C library it runs on
# The launcher finds all of it through $ORIGIN-relative search paths and the
# qt.conf files, never through the system's Qt.
#   scripts/setup/bundle.sh LAUNCHER DIR
set -euo pipefail
SETUP=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "make-setup: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: bundle.sh LAUNCHER DIR"
LAUNCHER=$1
DIR=$2
for tool in patchelf qtpaths6 readelf objdump dpkg-query; do
  command -v "$tool" >/dev/null || fail "$tool is needed to make a bundled setup (scripts/install-deps.sh installs it)"
done

query() { qtpaths6 --query "$1"; }
PLUGINS=$(query QT_INSTALL_PLUGINS)
DATA=$(query QT_INSTALL_DATA)
TRANSLATIONS=$(query QT_INSTALL_TRANSLATIONS)
HELPER=$(query QT_INSTALL_LIBEXECS)/QtWebEngineProcess
[ -x "$HELPER" ] || fail "the engine's helper $HELPER is not installed here"

RUNTIME=$DIR/runtime
rm -rf "$RUNTIME"
# What the runtime takes, by its place in the runtime, and the system's file
# each comes from. Nothing is copied until every file is known to come from a
# Debian package that has its copyright file.
declare -a targets=()
declare -A source_of=()
take() { # source target (a target ending in / is a folder)
  local target=$2
  [ "${target%/}" = "$target" ] || target=$target${1##*/}
  targets+=("$target")
  source_of[$target]=$1
}

# What the launcher loads by path, beside what it links: the X11 platform and
# its GL integrations, the image formats, the input methods (compose, IBus and
# Fcitx 5, which Chinese players type with).
plugin_dirs="platforms/libqxcb.so xcbglintegrations imageformats platforminputcontexts"
declare -a loaded=()
for entry in $plugin_dirs; do
  for file in "$PLUGINS/$entry" "$PLUGINS/$entry"/*.so; do
    [ -f "$file" ] || continue
    take "$file" "plugins/${file#"$PLUGINS"/}"
    loaded+=("$file")
  done
done
[ -n "${source_of["plugins/platforms/libqxcb.so"]:-}" ] || fail "the Qt X11 platform plugin is not installed here"
[ -n "${source_of["plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so"]:-}" ] ||
  fail "the Fcitx 5 input method plugin is not installed here (fcitx5-frontend-qt6)"
take "$HELPER" libexec/QtWebEngineProcess
loaded+=("$HELPER")
declare -A baseline=()
declare -a loaded_by_name=()
while read -r first second; do
  if [ "$first" = loaded ]; then
    baseline[$second]=1
    loaded_by_name+=("$second")
  else
    baseline[$first]=1
  fi
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$SETUP/baseline")

# Where the system's loader finds each library of the closure.
declare -A found=()
for binary in "$LAUNCHER" "${loaded[@]}"; do
  while read -r soname path; do
    found[$soname]=$path
  done < <(ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
done

# The modules NSS loads by name from its own folder, which no link names: its
# software token and crypto library, the old database format, and Mozilla's
# root certificates, without which no https page could be trusted.
nss=$(dirname "${found[libnss3.so]:?the engine links no NSS}")
for module in libsoftokn3.so libfreebl3.so libfreeblpriv3.so libnssdbm3.so libnssckbi.so; do
  [ -f "$nss/$module" ] || fail "NSS's $module is not installed here"
  take "$nss/$module" "lib/$module"
  loaded+=("$nss/$module")
  while read -r soname path; do
    found[$soname]=$path
  done < <(ldd "$nss/$module" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
done

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# The closure, walked by what each file links, stopping at the baseline.
declare -A seen=()
declare -a system=()
queue=("$LAUNCHER" "${loaded[@]}")
while [ ${#queue[@]} -gt 0 ]; do
  binary=${queue[0]}
  queue=("${queue[@]:1}")
  for soname in $(needed "$binary"); do
    [ -z "${seen[$soname]:-}" ] || continue
    seen[$soname]=1
    if [ -n "${baseline[$soname]:-}" ]; then
      system+=("$soname")
      continue
    fi
    [ -n "${found[$soname]:-}" ] || fail "no library $soname here, which $binary links"
    [ -z "${source_of["lib/$soname"]:-}" ] || continue
    take "${found[$soname]}" "lib/$soname"
    queue+=("${found[$soname]}")
  done
done

for file in "$DATA"/resources/*.pak; do
  take "$file" resources/
done
# The engine's own texts and Qt's, in the languages the launcher shows: its
# Chinese, and English, Qt's own.
for locale in en-US zh-CN zh-TW; do
  take "$TRANSLATIONS/qtwebengine_locales/$locale.pak" translations/qtwebengine_locales/
done
for catalogue in qtbase qtwebengine; do
  for language in zh_CN zh_TW; do
    file=$TRANSLATIONS/${catalogue}_$language.qm
    [ ! -f "$file" ] || take "$file" translations/
  done
done

# The Debian package of each file, by its real path or by its merged-/usr one,
# in one query: each one costs a read of dpkg's whole file list.
declare -A owner=()
declare -a paths=()
for target in "${targets[@]}"; do
  real=$(readlink -f "${source_of[$target]}")
  paths+=("$real" "${real#/usr}")
done
while IFS= read -r line; do
  owners=${line%%: /*}
  package=${owners%%,*}
  path=/${line#*: /}
  owner[$path]=${package%%:*}
done < <({ dpkg-query -S "${paths[@]}" 2>/dev/null || true; } | grep -v '^diversion by ')
declare -A package_of_target=()
declare -a unowned=()
for target in "${targets[@]}"; do
  real=$(readlink -f "${source_of[$target]}")
  package=${owner[$real]:-${owner[${real#/usr}]:-}}
  if [ -n "$package" ]; then
    package_of_target[$target]=$package
  else
    unowned+=("$target (${source_of[$target]})")
  fi
done
[ ${#unowned[@]} -eq 0 ] ||
  fail "no Debian package holds $(printf '%s; ' "${unowned[@]}" | sed 's/; $//'), so the setup could not carry its licence"
for target in "${targets[@]}"; do
  copyright=/usr/share/doc/${package_of_target[$target]}/copyright
  [ -f "$copyright" ] ||
    fail "$target (${source_of[$target]}) comes from ${package_of_target[$target]}, which has no $copyright, so the setup could not carry its licence"
done

mkdir -p "$RUNTIME"
for target in "${targets[@]}"; do
  mkdir -p "$RUNTIME/${target%/*}"
  cp -L "${source_of[$target]}" "$RUNTIME/$target"
done

# The bundle's own libraries come first, before LD_LIBRARY_PATH: an rpath, not
# a runpath, which also covers what a bundled library loads.
find "$RUNTIME" -type f \( -name '*.so*' -o -name QtWebEngineProcess \) -print0 |
  while IFS= read -r -d '' file; do
    folder=${file%/*}
    up=$(realpath --relative-to="$folder" "$RUNTIME/lib")
    [ "$up" = . ] && up='' || up=/$up
    patchelf --force-rpath --set-rpath "\$ORIGIN$up" "$file"
  done

# The system's files the runtime is made of, for make-setup's cache: its own,
# then the notices' (a package's copyright file changes with its version).
for target in "${targets[@]}"; do
  echo "${source_of[$target]}"
done >"$DIR/sources"
for target in "${targets[@]}"; do
  printf '%s\t%s\n' "$target" "${package_of_target[$target]}"
done | "$SETUP/notices.sh" "$RUNTIME" >>"$DIR/sources"

qt_conf() { # prefix
  printf '[Paths]\nPrefix=%s\nLibraries=lib\nLibraryExecutables=libexec\nPlugins=plugins\nData=.\nTranslations=translations\n' "$1"
}
qt_conf . >"$RUNTIME/qt.conf"
# The helper reads its own, beside it, to find the engine's data.
qt_conf .. >"$RUNTIME/libexec/qt.conf"

# The Debian package of each baseline library, by one of its merged-/usr names.
package_of() {
  path=$(readlink -f "${found[$1]}")
  { dpkg-query -S "$path" "${path#/usr}" 2>/dev/null || true; } | awk -F : 'NR == 1 { print $1 }'
}
{
  for soname in $(printf '%s\n' "${system[@]}" | sort -u); do
    [ -n "${found[$soname]:-}" ] || continue # the loader, which ldd names by path
    package=$(package_of "$soname")
    [ -n "$package" ] || fail "no Debian package holds $soname"
    echo "lib $soname $("$SETUP/package-names.sh" "$package")"
  done
  # What the engine loads by name is the system's where it has it, and is
  # not asked for.
  for soname in "${loaded_by_name[@]}"; do
    path=$(/sbin/ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64/ && !path { path = $NF } END { print path }')
    [ -n "$path" ] || continue
    found[$soname]=$path
    echo "loads $soname $("$SETUP/package-names.sh" "$(package_of "$soname")")"
  done
  echo "tool xz $("$SETUP/package-names.sh" xz-utils)"
  echo "tool fc-list $("$SETUP/package-names.sh" fontconfig)"
  echo "font zh $("$SETUP/package-names.sh" fonts-noto-cjk)"
  # The newest glibc symbol version that anything in the bundle asks for.
  glibc=$(find "$RUNTIME" "$LAUNCHER" -type f \( -name '*.so*' -o -name QtWebEngineProcess -o -name korvane \) \
    -exec objdump -T {} + 2>/dev/null | grep -o 'GLIBC_2\.[0-9]*' | sort -t . -k 2 -n -u | tail -n 1)
  echo "glibc ${glibc#GLIBC_}"
} >"$DIR/requirements"
if grep -q ' ? ' "$DIR/requirements"; then
  fail "scripts/setup/packages has no row for: $(awk '/ \? / { print $3 }' "$DIR/requirements" | tr '\n' ' ')"
fi

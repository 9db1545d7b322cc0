#!/usr/bin/env bash
# Makes the Korvane setup program: one self-extracting file that installs the
# launcher for the current user, and that the launcher's updater downloads as
# lastest_setup.exe once it is signed for its version with korvane-sign
# (scripts/release.sh does both). A lean setup uses the Qt of the player's
# system; a bundled one (--bundle) carries Qt and its engine, and needs only
# what every desktop has (scripts/setup/baseline).
#   scripts/make-setup.sh [--build DIR] [--conf FILE] [--version V] [--demo] [--bundle] OUTPUT
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'EOF'
usage: scripts/make-setup.sh [--build DIR] [--conf FILE] [--version V] [--demo] [--bundle] OUTPUT
  --build DIR    take the launcher as built in DIR (default: make a release
                 build without tests in build-setup/, trusting the keys in the
                 environment's KORVANE_TRUSTED_KEYS)
  --conf FILE    the conf.ini to ship (default: the build's, for the demo site)
  --version V    the version it installs, written to [Version] Current
                 (default: the project's version)
  --demo         allow a build that trusts the public demo signing key
  --bundle       carry Qt, its engine and every library beyond the baseline,
                 for systems without Qt 6.4 (the runtime is kept in
                 DIR/bundle and made again only when what it is made of
                 changes)
EOF
}

fail() {
  echo "make-setup: $*" >&2
  exit 1
}

# The setup program's own rule for a version's text, loaded from it alone.
accepted_version() {
  (
    KORVANE_INSTALLER_LIB=1
    # shellcheck source=scripts/setup/installer.sh
    . "$ROOT/scripts/setup/installer.sh"
    is_version "$1"
  )
}

BUILD=""
CONF=""
VERSION=""
VERSION_GIVEN=""
DEMO=""
BUNDLE=""
OUTPUT=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build | --conf | --version)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case "$1" in
        --build) BUILD=$2 ;;
        --conf) CONF=$2 ;;
        --version) VERSION=$2 && VERSION_GIVEN=yes ;;
      esac
      shift 2
      ;;
    --demo) DEMO=yes && shift ;;
    --bundle) BUNDLE=yes && shift ;;
    -h | --help) usage && exit 0 ;;
    -*) usage >&2 && fail "unknown option: $1" ;;
    *)
      [ -z "$OUTPUT" ] || fail "one OUTPUT only"
      OUTPUT=$1 && shift
      ;;
  esac
done
[ -n "$OUTPUT" ] || {
  usage >&2
  fail "OUTPUT is missing"
}
[ ! -d "$OUTPUT" ] || fail "$OUTPUT is a folder"
command -v dpkg-query >/dev/null || fail "dpkg is needed to name the packages the launcher needs"

DEMO_KEY=$(grep -E '^[0-9a-fA-F]{64}$' "$ROOT/demo/keys/demo-signing.pub")
if [ -z "$BUILD" ]; then
  BUILD=$ROOT/build-setup
  keys=${KORVANE_TRUSTED_KEYS:-}
  [ -z "$DEMO" ] || keys=$DEMO_KEY
  "$ROOT/scripts/install-deps.sh"
  (cd "$ROOT" && cmake --preset release -DKORVANE_TRUSTED_KEYS="$keys" >/dev/null)
  cmake --build "$BUILD" -j2 --target korvane korvane-sign >/dev/null
fi
[ -f "$BUILD/CMakeCache.txt" ] || fail "$BUILD is not a build folder"
BIN=$BUILD/bin
[ -x "$BIN/korvane" ] || fail "$BUILD holds no launcher: build it first (cmake --build $BUILD)"
CONF=${CONF:-$BIN/conf.ini}
[ -f "$CONF" ] || fail "no such conf.ini: $CONF"

# The keys are compiled into the program as text: look at what ships.
if grep -qaiF "$DEMO_KEY" "$BIN/korvane" && [ -z "$DEMO" ]; then
  fail "$BUILD trusts the public demo signing key, so anyone could sign its updates;" \
    "build with KORVANE_TRUSTED_KEYS set to your own key, or pass --demo for a demo setup"
fi
if ! grep -qE '^KORVANE_TRUSTED_KEYS:STRING=.+' "$BUILD/CMakeCache.txt"; then
  echo "make-setup: warning: $BUILD trusts no signing key: its players will never get an update" >&2
fi

[ -n "$VERSION_GIVEN" ] ||
  VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
accepted_version "$VERSION" ||
  fail "not a version: '$VERSION' (a letter or digit, then letters, digits and . _ + ~ - only)"
[ "$(head -c 2 "$CONF" | od -An -tx1 | tr -d ' ')" != fffe ] ||
  fail "$CONF is UTF-16: save it as UTF-8 to make a setup program"

# The bundle's runtime (Qt, its engine, the libraries beyond the baseline,
# compressed) takes minutes to make and is the same for every version built
# here: it is made again only when the scripts that make it, the launcher's
# links or one of the system's files it was made of change.
RUNTIME_DIR=$BUILD/bundle
runtime_stamp() {
  {
    cat "$ROOT"/scripts/setup/{bundle.sh,notices.sh,pack-runtime.sh,baseline,packages,package-names.sh}
    readelf -d "$BIN/korvane" | grep NEEDED
    [ ! -f "$RUNTIME_DIR/sources" ] || xargs -r -d '\n' stat -L -c '%n %s %Y' <"$RUNTIME_DIR/sources" 2>&1
  } | sha256sum | cut -d ' ' -f 1
}
make_runtime() {
  if [ -f "$RUNTIME_DIR/runtime.tar.xz" ] && [ "$(cat "$RUNTIME_DIR/stamp" 2>/dev/null)" = "$(runtime_stamp)" ]; then
    return 0
  fi
  rm -f "$RUNTIME_DIR/stamp"
  "$ROOT/scripts/setup/bundle.sh" "$BIN/korvane" "$RUNTIME_DIR"
  "$ROOT/scripts/setup/pack-runtime.sh" "$RUNTIME_DIR/runtime" "$RUNTIME_DIR/runtime.tar.xz"
  rm -rf "$RUNTIME_DIR/runtime"
  runtime_stamp >"$RUNTIME_DIR/stamp"
}

STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
FILES=$STAGE/files
mkdir -p "$FILES/Resource"
strip -o "$FILES/korvane" "$BIN/korvane" 2>/dev/null || cp "$BIN/korvane" "$FILES/korvane"
cp "$BIN"/Resource/*.png "$FILES/Resource/"
cp "$ROOT/resources/korvane.png" "$FILES/korvane.png"
# The launcher's own licence; a bundled runtime adds licenses/ with the notices
# of what it carries.
cp "$ROOT/LICENSE" "$FILES/LICENSE"
install -m 755 "$ROOT/scripts/setup/reinstall.sh" "$FILES/reinstall.sh"
"$ROOT/scripts/setup/set-version.sh" "$VERSION" <"$CONF" >"$FILES/conf.ini"
if [ -n "$BUNDLE" ]; then
  make_runtime
  cp "$RUNTIME_DIR/requirements" "$FILES/requirements"
  # Its Qt lies beside it, before any the system or the environment names.
  patchelf --force-rpath --set-rpath "\$ORIGIN/lib" "$FILES/korvane"
else
  "$ROOT/scripts/setup/requirements.sh" "$BIN/korvane" >"$FILES/requirements"
fi

# The files a new version leaves as they were keep their bytes in the setup:
# one owner and time for every member, and a gzip that restarts where the
# content, not the position, says.
mapfile -t ENTRIES < <(ls -A "$FILES")
tar -cf - -C "$FILES" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
  "${ENTRIES[@]}" | gzip -n --rsyncable >"$STAGE/payload"
APP_SIZE=$(stat -c %s "$STAGE/payload")
[ -z "$BUNDLE" ] || cat "$RUNTIME_DIR/runtime.tar.xz" >>"$STAGE/payload"
SIZE=$(stat -c %s "$STAGE/payload")
SUM=$(sha256sum "$STAGE/payload" | cut -d ' ' -f 1)
LINE=$(($(wc -l <"$ROOT/scripts/setup/installer.sh") + 1))
sed -e "s/@VERSION@/$VERSION/g" -e "s/@PAYLOAD_LINE@/$LINE/" -e "s/@PAYLOAD_SIZE@/$SIZE/" \
  -e "s/@PAYLOAD_SHA256@/$SUM/" -e "s/@APP_SIZE@/$APP_SIZE/" -e "s/@BUNDLED@/$BUNDLE/" \
  "$ROOT/scripts/setup/installer.sh" >"$STAGE/setup"
cat "$STAGE/payload" >>"$STAGE/setup"
chmod 755 "$STAGE/setup"
mv -f "$STAGE/setup" "$OUTPUT.new"
mv -f "$OUTPUT.new" "$OUTPUT"
echo "make-setup: $OUTPUT installs Korvane $VERSION${BUNDLE:+ with its own Qt}; sign it for that version before publishing:"
echo "  $BIN/korvane-sign sign --version $VERSION YOUR-KEY.key $OUTPUT $OUTPUT.signed"
echo "  (scripts/release.sh makes, signs and checks it and writes the version file in one step)"

#!/usr/bin/env bash
# Makes a release in one step: the setup program (scripts/make-setup.sh),
# signed for its version, its block map, and the version file that offers it,
# laid out below OUTDIR as they are published below the update server's
# address.
#   scripts/release.sh --key KEY --conf FILE --version V [--build DIR] [--demo] [--bundle] OUTDIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
usage: scripts/release.sh --key KEY --conf FILE --version V [--build DIR] [--demo] [--bundle] OUTDIR
  --key KEY      the private signing key (korvane-sign keygen)
  --conf FILE    the conf.ini to ship
  --version V    the version it installs and the version file offers
  --build DIR    take the launcher as built in DIR (default: make-setup.sh's
                 release build in build-setup/, trusting KORVANE_TRUSTED_KEYS)
  --demo         allow a build that trusts the public demo signing key
  --bundle       a bundled setup, which carries Qt and its engine (make-setup.sh)
Writes OUTDIR/setup/korvane-setup-V.bin, its block map beside it (.blockmap)
and OUTDIR/version.txt, checks the signature against the keys the build
trusts, and says what to publish.
USAGE
}

fail() {
  echo "release: $*" >&2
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

KEY=""
CONF=""
VERSION=""
VERSION_GIVEN=""
BUILD=""
DEMO=""
BUNDLE=""
OUTDIR=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key | --conf | --version | --build)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case "$1" in
        --key) KEY=$2 ;;
        --conf) CONF=$2 ;;
        --version) VERSION=$2 && VERSION_GIVEN=yes ;;
        --build) BUILD=$2 ;;
      esac
      shift 2
      ;;
    --demo) DEMO=yes && shift ;;
    --bundle) BUNDLE=yes && shift ;;
    -h | --help) usage && exit 0 ;;
    -*) usage >&2 && fail "unknown option: $1" ;;
    *)
      [ -z "$OUTDIR" ] || fail "one OUTDIR only"
      OUTDIR=$1 && shift
      ;;
  esac
done
if [ -z "$KEY" ] || [ -z "$CONF" ] || [ -z "$VERSION_GIVEN" ] || [ -z "$OUTDIR" ]; then
  usage >&2
  fail "--key, --conf, --version and OUTDIR are needed"
fi
[ -r "$KEY" ] || fail "cannot read the key $KEY"
[ -r "$CONF" ] || fail "cannot read $CONF"
# Without the list, any page inside the launcher's (an ad, a widget) can send
# the player's game window to its own site.
if ! tr -d '\r' <"$CONF" | grep -qiE '^[[:space:]]*GameSites[[:space:]]*=[[:space:];]*[^[:space:];]'; then
  echo "release: warning: $CONF sets no [URL] GameSites: every site's page inside your launcher" \
    "page can fill the game window (docs/operator.md, \"Who may fill the game window\")" >&2
fi
# It names the setup's file and is the version file's first line.
accepted_version "$VERSION" ||
  fail "not a version: '$VERSION' (a letter or digit, then letters, digits and . _ + ~ - only)"

SETUP_PATH=setup/korvane-setup-$VERSION.bin
SIGNED=$OUTDIR/$SETUP_PATH
MAP=$SIGNED.blockmap
for made in "$SIGNED" "$MAP"; do
  if [ -e "$made" ] || [ -L "$made" ]; then
    fail "$made exists: a published version is never made again; release another version"
  fi
done
mkdir -p "$OUTDIR/setup"

STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
made=("$ROOT/scripts/make-setup.sh" --conf "$CONF" --version "$VERSION")
[ -z "$BUILD" ] || made+=(--build "$BUILD")
[ -z "$DEMO" ] || made+=(--demo)
[ -z "$BUNDLE" ] || made+=(--bundle)
"${made[@]}" "$STAGE/setup" >/dev/null
BUILD=${BUILD:-$ROOT/build-setup}
SIGN=$BUILD/bin/korvane-sign
[ -x "$SIGN" ] || fail "$BUILD holds no korvane-sign: build it first (cmake --build $BUILD --target korvane-sign)"

"$SIGN" sign --version "$VERSION" "$KEY" "$STAGE/setup" "$SIGNED" >/dev/null

# Checked as the launchers built from this build will check it: one of the
# keys compiled into them must accept it, for this version.
keys=$(sed -n 's/^KORVANE_TRUSTED_KEYS:STRING=//p' "$BUILD/CMakeCache.txt" | tr ';' ' ')
trusted=""
for key in $keys; do
  if "$SIGN" verify --version "$VERSION" "$key" "$SIGNED" >/dev/null 2>&1; then
    trusted=$key
    break
  fi
done
if [ -z "$trusted" ]; then
  rm -f "$SIGNED"
  fail "$BUILD does not trust $KEY: its launchers would refuse this setup" \
    "(build with KORVANE_TRUSTED_KEYS set to the key's public half)"
fi

# What a launcher reads to download only the parts of the setup that the one
# it was installed from lacks, made from the setup as published. korvane-sign
# writes it under a temporary name and gives it its own when it is whole.
if ! "$SIGN" blockmap "$SIGNED" "$MAP" >/dev/null; then
  rm -f "$SIGNED"
  fail "cannot write the block map $MAP; nothing is left to publish"
fi

# The launcher takes the first line as the version and all the rest, to the
# last byte, as the setup's path: no CR, no final line end.
printf '%s\n%s' "$VERSION" "$SETUP_PATH" >"$STAGE/version.txt"
chmod 644 "$STAGE/version.txt"
mv -f "$STAGE/version.txt" "$OUTDIR/version.txt"

cat <<DONE
release: Korvane $VERSION is ready in $OUTDIR, signed with the key $trusted:
  $SETUP_PATH            the setup program: the update, and what new players run
  $SETUP_PATH.blockmap   its block map: launchers download only what they lack
  version.txt   offers it to the installed launchers
Publish below the address in conf.ini's [URL] UpdaterServer, in this order:
  1. $SETUP_PATH, and check that it downloads whole;
  2. $SETUP_PATH.blockmap, beside it, before the version file;
  3. version.txt, in place of the old one, last: launchers take the update at
     their next start.
The server must answer Range requests for the setup (static servers and CDNs
do); one that does not still updates every launcher, with whole downloads.
Leave the earlier setup programs and their block maps online until the new
version.txt has been out for a day: a launcher that read the old one may still
download its setup.
DONE

#!/usr/bin/env bash
# Update figures at scale: what one player's update from 1.0.0 to 1.0.1 of
# this build (a release of the launcher alone) moves from the server and how
# long it takes, from the launcher's start to the new version running, with
# the setup's block map (differential) and without the setup the installation
# kept (full), for a lean and a bundled release. nginx serves the release
# folders as an operator's static server would; the bytes are its own count.
# With BENCH_QUICK, the lean release only. Figures go to BENCH_WORK/figures
# (bench/lib.sh) as release-update-bytes and release-update-ms, one program a
# release and path.
#   bench/differential.sh
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_begin
command -v nginx >/dev/null || {
  echo "bench: nginx is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}

RELEASES=$WORK/releases
NGINX=$WORK/nginx
PORT=$(free_port)
SERVER="http://127.0.0.1:$PORT"
mkdir -p "$RELEASES" "$NGINX/temp"
cat >"$NGINX/nginx.conf" <<CONF
daemon off;
master_process off;
pid $NGINX/nginx.pid;
error_log $NGINX/error.log;
events {}
http {
  log_format served '\$request_uri \$status \$body_bytes_sent';
  access_log $NGINX/access.log served;
  client_body_temp_path $NGINX/temp;
  proxy_temp_path $NGINX/temp;
  fastcgi_temp_path $NGINX/temp;
  uwsgi_temp_path $NGINX/temp;
  scgi_temp_path $NGINX/temp;
  sendfile on;
  server {
    listen 127.0.0.1:$PORT;
    root $RELEASES;
  }
}
CONF
echo ok >"$RELEASES/ping"
start_server "$SERVER/ping" nginx "$NGINX/server.log" nginx -e "$NGINX/error.log" -p "$NGINX" -c "$NGINX/nginx.conf" >/dev/null

# Makes the two releases of one kind into RELEASES/KIND.
#   make_releases KIND
make_releases() {
  local kind=$1 conf="$WORK/conf-$1.ini" bundle=() version
  [ "$kind" = lean ] || bundle=(--bundle)
  printf '[URL]\nHomepage=about:blank\nEnterGame=/play/\nVersionFile=version.txt\nUpdaterServer=%s/%s\nGameSites=127.0.0.1\n[Version]\nCurrent=0.0.0\n' \
    "$SERVER" "$kind" >"$conf"
  for version in 1.0.0 1.0.1; do
    "$ROOT/scripts/release.sh" "${bundle[@]}" --build "$ROOT/build" --demo \
      --key "$ROOT/demo/keys/demo-signing.key" --conf "$conf" --version "$version" \
      "$RELEASES/$kind" >/dev/null 2>>"$WORK/programs.log"
  done
}

# The pids of the launchers of an installation running the version.
#   running PREFIX VERSION
running() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    case "$(readlink "$exe" 2>/dev/null)" in
      "$1/versions/$2".*/korvane) echo "$pid" ;;
    esac
  done
}

# One player's update: installs 1.0.0 by hand in a fresh HOME, starts it and
# times it to 1.0.1 running; records the bytes the server sent of 1.0.1's
# setup and block map.
#   update_run KIND PATH ROUND
update_run() {
  local kind=$1 path=$2 round=$3 home="$WORK/home-$1-$2" started sid prefix pids
  rm -rf "$home"
  mkdir -p "$home/data" "$home/cache" "$home/config"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    sh "$RELEASES/$kind/setup/korvane-setup-1.0.0.bin" >/dev/null 2>>"$WORK/programs.log"
  prefix=$home/data/korvane
  [ "$path" = differential ] || rm -f "$prefix/current/installed_setup.bin"
  printf '1.0.1\nsetup/korvane-setup-1.0.1.bin' >"$RELEASES/$kind/version.txt"
  : >"$NGINX/access.log"
  read -r sid started <<<"$(launch "$prefix" "$home" "$prefix/korvane")"
  for _ in $(seq 3000); do
    pids=$(running "$prefix" 1.0.1)
    [ -z "$pids" ] || break
    nap 0.1
  done
  if [ -z "$pids" ]; then
    echo "bench: the $kind launcher did not update itself ($path)" >&2
    exit 1
  fi
  local ended bytes
  ended=$(now_ns)
  # The restarted launcher runs in a session of its own.
  stop_tree "$sid"
  # shellcheck disable=SC2086 # one pid a word
  kill -TERM $pids 2>/dev/null || true
  # nginx logs a request once it has ended: all have, the update being over.
  bytes=$(awk '$1 ~ /\/setup\/korvane-setup-1\.0\.1\.bin/ { sum += $3 } END { print sum + 0 }' "$NGINX/access.log")
  record figures release-update-bytes "$kind-$path" "$bytes" "$round"
  record figures release-update-ms "$kind-$path" "$(((ended - started) / 1000000))" "$round"
  record figures setup-bytes "$kind" "$(stat -c %s "$RELEASES/$kind/setup/korvane-setup-1.0.1.bin")" "$round"
}

kinds=(lean bundled)
[ "$QUICK" = 0 ] || kinds=(lean)
for kind in "${kinds[@]}"; do
  make_releases "$kind"
  for path in differential full; do
    update_run "$kind" "$path" 1
  done
done

echo "Update of a launcher-only release (1.0.0 -> 1.0.1 of this build), one player, served by nginx:"
printf '  %-22s %14s %14s %10s\n' release/path setup-bytes bytes-moved ms
for kind in "${kinds[@]}"; do
  for path in differential full; do
    awk -v k="$kind" -v p="$kind-$path" '
      $1 == "setup-bytes" && $2 == k { setup = $3 }
      $1 == "release-update-bytes" && $2 == p { bytes = $3 }
      $1 == "release-update-ms" && $2 == p { ms = $3 }
      END { printf "  %-22s %14d %14d %10d\n", p, setup, bytes, ms }' "$WORK/figures"
  done
done
echo "  (ms: from the launcher's start to the new version running, its download,"
echo "   check, installation and restart included; full: an installation that kept no setup)"

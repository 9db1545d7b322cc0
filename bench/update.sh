#!/usr/bin/env bash
# Update figures: the launcher's download of a signed setup, timed from its
# first byte on the disk to the checked file, against curl + sha512sum of the
# very same file, without and with the flush to the disk that the launcher
# makes; the memory each grows by; and how long the launcher takes to end
# when asked to in the middle of a download. Figures go to
# BENCH_WORK/figures (bench/lib.sh).
#   bench/update.sh
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

# The setup stays large: a small one is done before the end can be asked for.
SETUP_MB=256
PORT=$(free_port)
URL="http://127.0.0.1:$PORT/"

# The launcher of an installation whose update hands over to a script that
# only says so.
#   install_updating_launcher DIR
install_updating_launcher() {
  install_launcher "$1" "$URL"
  printf '#!/bin/sh\ntouch handed-over\n' >"$1/reinstall.sh"
  chmod +x "$1/reinstall.sh"
}

# One download of the signed setup, by the launcher or by curl + sha512sum,
# timed from its first byte on the disk to the checked file. The server holds
# the setup back until the launcher's page has loaded, so that the memory
# sampled is the download's and not the page's.
#   update_run PROGRAM KEEP ROUND
update_run() {
  local program=$1 keep=$2 round=$3 dir="$WORK/run" home="$WORK/home" work="$WORK/cwd"
  rm -rf "$dir" "$home" "$work"
  mkdir -p "$dir" "$work"
  rm -f "$WORK/stop"
  local done_file started_file also_done=/nonexistent command=()
  case "$program" in
    korvane)
      install_updating_launcher "$dir"
      command=("$dir/korvane")
      # Either sign of a checked setup will do: a quick hand-over may come
      # between two looks for the file.
      done_file="$dir/lastest_setup.exe"
      also_done="$work/handed-over"
      started_file="$dir/lastest_setup.exe.download"
      ;;
    curl | curl-flush)
      # The flush: what an installer that must survive a crash does, as the
      # launcher does: the file is on the disk before it counts as there.
      local flush=
      [ "$program" = curl ] || flush=' && sync setup.bin'
      command=(sh -c "curl -sf -o setup.bin \"\$0\" && sha512sum setup.bin >sum$flush && touch finished"
        "${URL}update/setup/korvane-setup.bin")
      done_file="$work/finished"
      started_file="$work/setup.bin"
      ;;
  esac
  local started sid
  started=$(launch "$work" "$home" "${command[@]}")
  read -r sid _ <<<"$started"
  proc peak "$sid" "$WORK/stop" "$started_file" >"$WORK/peak" &
  local sampler=$! begin='' deadline=$((EPOCHSECONDS + 300))
  until [ -e "$done_file" ] || [ -e "$also_done" ]; do
    [ -n "$begin" ] || { [ -s "$started_file" ] && begin=$(now_ns); }
    if [ "$EPOCHSECONDS" -ge "$deadline" ]; then
      echo "bench: $program did not finish the download" >&2
      break
    fi
    if ! kill -0 "$sid" 2>/dev/null; then
      [ -e "$done_file" ] || [ -e "$also_done" ] || echo "bench: $program ended before the download finished" >&2
      break
    fi
    nap 0.01
  done
  local end base peak
  end=$(now_ns)
  touch "$WORK/stop"
  wait "$sampler" || true
  read -r base peak <"$WORK/peak"
  if [ "$keep" = 1 ] && { [ -e "$done_file" ] || [ -e "$also_done" ]; }; then
    [ -z "$begin" ] || record figures update-ms "$program" $(((end - begin) / 1000000)) "$round"
    record figures update-growth-MiB "$program" "$(awk -v b="$base" -v p="$peak" 'BEGIN { printf "%.1f", (p - b) / 1024 }')" "$round"
  fi
  stop_tree "$sid"
}

# The launcher's main form: its window of 320 x 240 with the launcher's name.
main_window() {
  xdotool search --pid "$1" --name 'Korvane登录器' 2>/dev/null | while read -r window; do
    xdotool getwindowgeometry "$window" | grep -q 'Geometry: 320x240' && echo "$window"
  done | head -1
}

# How long the launcher takes to end when asked to in the middle of a
# download: until its own process is gone, and until the last helper process
# of the page engine is gone too. Asked two ways: SIGTERM to the program
# (term), and the window manager's close of the main window (close:
# _NET_CLOSE_WINDOW, which IceWM turns into WM_DELETE_WINDOW).
#   end_run HOW KEEP ROUND
end_run() {
  local how=$1 keep=$2 round=$3 dir="$WORK/run" home="$WORK/home" work="$WORK/cwd"
  rm -rf "$dir" "$home" "$work"
  mkdir -p "$dir" "$work"
  install_updating_launcher "$dir"
  local started sid
  started=$(launch "$work" "$home" "$dir/korvane")
  read -r sid _ <<<"$started"
  local partial="$dir/lastest_setup.exe.download"
  for _ in $(seq 6000); do
    [ -s "$partial" ] && break
    nap 0.01
  done
  if [ ! -s "$partial" ]; then
    echo "bench: no download to interrupt" >&2
    stop_tree "$sid"
    return 0
  fi
  local t0 window program_end=''
  if [ "$how" = close ]; then
    window=$(main_window "$sid")
    if [ -z "$window" ]; then
      echo "bench: no main window to close" >&2
      stop_tree "$sid"
      return 0
    fi
    t0=$(now_ns)
    wmctrl -i -c "$window"
  else
    t0=$(now_ns)
    kill -TERM "$sid"
  fi
  while [ -n "$(proc pids "$sid")" ]; do
    [ -n "$program_end" ] || kill -0 "$sid" 2>/dev/null || program_end=$(now_ns)
    [ $((($(now_ns) - t0) / 1000000)) -lt 20000 ] || break
    nap 0.01
  done
  local t1
  t1=$(now_ns)
  [ -n "$program_end" ] || program_end=$t1
  [ ! -e "$dir/lastest_setup.exe" ] || echo "bench: the download finished before the end was asked for" >&2
  if [ -n "$(proc pids "$sid")" ]; then
    echo "bench: the launcher did not end within 20 s ($how)" >&2
  elif [ "$keep" = 1 ]; then
    record figures "end-in-download-$how-ms" korvane $(((program_end - t0) / 1000000)) "$round"
    record figures "end-$how-helpers-gone-ms" korvane $(((t1 - t0) / 1000000)) "$round"
  fi
  stop_tree "$sid"
}

bench_begin
head -c $((SETUP_MB * 1024 * 1024)) /dev/urandom >"$WORK/setup.raw"
"$BIN/korvane-sign" sign --version 2.0.0 "$ROOT/demo/keys/demo-signing.key" "$WORK/setup.raw" "$WORK/setup.signed" >/dev/null
rm -f "$WORK/setup.raw"
start_server "${URL}api/events" "the demo server" "$WORK/server.log" "$BIN/korvane-demo-server" --port "$PORT" \
  --offer-version 2.0.0 --setup-file "$WORK/setup.signed" --setup-delay-ms 3000 >/dev/null
for run in $(seq $((WARMUP + RUNS))); do
  keep=1
  [ "$run" -gt "$WARMUP" ] || keep=0
  for program in korvane curl curl-flush; do
    echo "bench: update run $run, $program" >&2
    update_run "$program" "$keep" "$run" || true
  done
  for how in term close; do
    echo "bench: end run $run, $how" >&2
    end_run "$how" "$keep" "$run" || true
  done
done

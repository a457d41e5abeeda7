#!/usr/bin/env bash
# Live input in the real window at every rate and block length the card offers: the
# update rate the screen shows, read once a second for 10 s and averaged, against
# rate / block length. The pass that sees a new second is not counted, so a second holds
# one pass more than the screen shows. Needs a sound server (tools/pulse-null.sh). Options
# after the build directory go to fftscope (the views: --db --log --window hann ...).
# usage: tools/live-rates.sh BUILD-DIR [OPTION...]
set -euo pipefail
build=$1
shift
source "$(dirname "$0")/xvfb-display.sh"

sox -n -r 44100 -b 16 -c 1 "$work/tone.wav" synth 600 sine 1000 vol 0.3
paplay -d nullsink "$work/tone.wav" &
player=$!
trap 'kill $player 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

rate_text() {
  import -window "$1" "$work/window.png"
  "$build/screentext" "$work/window.png" 460 405 21 | sed -n 's/Update rate: *\([0-9]*\)\/sec.*/\1/p'
}

printf '%6s %6s %10s %10s %7s\n' rate block "blocks/s" limit share
for rate in 11025 22050 44100; do
  "$build/fftscope" "$@" &
  app=$!
  win=$(timeout 20 xdotool search --sync --pid $app --class '^fftscope$' | head -n 1)
  sleep 0.5
  case $rate in 44100) xdotool key --window "$win" 112 ;; 11025) xdotool key --window "$win" 117 ;; esac
  for _ in 1 2 3; do xdotool key --window "$win" 115; sleep 0.1; done # down to 128
  for block in 128 256 512 1024 2048 4096 8192; do
    sleep 1.5
    total=0
    for _ in $(seq 10); do
      sleep 1
      total=$((total + $(rate_text "$win") + 1))
    done
    awk -v r=$rate -v b=$block -v t=$total 'BEGIN {
      printf "%6d %6d %10.1f %10.1f %6.1f%%\n", r, b, t / 10, r / b, 100 * t / 10 / (r / b) }'
    xdotool key --window "$win" 110 # twice the block
  done
  "$build/xclose" "$win"
  wait $app
done

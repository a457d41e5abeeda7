#!/usr/bin/env bash
# Live input in the real window at every rate and block length the card offers: the
# update rate the screen shows, read once a second for 10 s and averaged, against
# rate / block length. The pass that sees a new second is not counted, so a second holds
# one pass more than the screen shows. Needs a sound server (tools/pulse-null.sh), whose
# default source is a steady tone. Options after the build directory go to fftscope (the
# views: --db --log --window hann ...).
# usage: tools/live-rates.sh BUILD-DIR [OPTION...]
set -euo pipefail
build=$1
shift
source "$(dirname "$0")/xvfb-display.sh"

rate_text() {
  window_text 460 405 21 | sed -n 's/Update rate: *\([0-9]*\)\/sec.*/\1/p'
}
# The settings panel shows the rate and the block length asked for.
set_to() { # rate block
  wait_until window_shows 240 402 "$(printf 'Sample Rate: %6dHz' "$1")" &&
    wait_until window_shows 240 425 "$(printf 'Sample Size: %6d' "$2")"
}

printf '%6s %6s %10s %10s %7s\n' rate block "blocks/s" limit share
for rate in 11025 22050 44100; do
  launch "$build/fftscope" "$@"
  case $rate in 44100) xdotool key --window "$win" 112 ;; 11025) xdotool key --window "$win" 117 ;; esac
  xdotool key --window "$win" 115 key 115 key 115 # down to 128
  for block in 128 256 512 1024 2048 4096 8192; do
    set_to $rate $block || { echo "the window does not show $rate Hz, $block"; exit 1; }
    sleep 1.5 # the first blocks at the new length, and a second of them on the screen
    total=0
    for _ in $(seq 10); do
      sleep 1 # the measurement: a reading a second
      total=$((total + $(rate_text) + 1))
    done
    awk -v r=$rate -v b=$block -v t=$total 'BEGIN {
      printf "%6d %6d %10.1f %10.1f %6.1f%%\n", r, b, t / 10, r / b, 100 * t / 10 / (r / b) }'
    xdotool key --window "$win" 110 # twice the block
  done
  close_window
done

#!/usr/bin/env bash
# Taps in the real window: 50 clicks whose press and release come together (xdotool
# click, no delay), alternating on play and stop while a file plays. After each tap the
# window is read back: the play position moves after a tap on play and stands after one on
# stop, so every tap acted exactly once.
# usage: tools/ci-taps.sh BUILD-DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/xvfb-display.sh"

sox -n -r 22050 -b 8 -c 1 "$work/long.wav" synth 120 sine 440 vol 0.5
launch FFTSCOPE_AUDIO=null "$build/fftscope" "$work/long.wav"

# The play position as the window shows it.
position() { window_text 265 465 10; }
moved_from() { [ "$(position)" != "$1" ]; }
# The position stands when two reads a tenth of a second apart agree (it moves every
# block, 46 ms, while the file plays).
stands() {
  local first
  first=$(position)
  sleep 0.1
  [ "$(position)" == "$first" ]
}

failed=0
for i in $(seq 1 50); do
  before=$(position)
  if [ $((i % 2)) -eq 1 ]; then
    xdotool mousemove --window "$win" 160 453 click 1
    wait_until moved_from "$before" || { echo "  tap $i on play: still at $before"; failed=1; }
  else
    xdotool mousemove --window "$win" 79 453 click 1
    wait_until stands || { echo "  tap $i on stop: still moving from $before"; failed=1; }
  fi
done

close_window
[ $status -eq 0 ] || { echo "fftscope ended with status $status"; exit 1; }
[ $failed -eq 0 ] && echo "50 taps on play and stop in the window: each acted once"
exit $failed

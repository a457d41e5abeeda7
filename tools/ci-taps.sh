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
FFTSCOPE_AUDIO=null "$build/fftscope" "$work/long.wav" &
app=$!
win=$(timeout 20 xdotool search --sync --class '^fftscope$' | head -n 1)
[ -n "$win" ] || { echo "no window appeared"; exit 1; }
sleep 0.5

# The play position as the window shows it.
position() {
  import -window "$win" "$work/window.png"
  "$build/screentext" "$work/window.png" 265 465 10
}

failed=0
for i in $(seq 1 50); do
  if [ $((i % 2)) -eq 1 ]; then button=play x=160; else button=stop x=79; fi
  xdotool mousemove --window "$win" $x 453 click 1
  sleep 0.3
  before=$(position)
  sleep 0.3
  after=$(position)
  if [ $button = play ] && [ "$before" = "$after" ]; then
    echo "  tap $i on play: still at $after"; failed=1
  elif [ $button = stop ] && [ "$before" != "$after" ]; then
    echo "  tap $i on stop: moving, $before then $after"; failed=1
  fi
done

"$build/xclose" "$win"
status=0
wait $app || status=$?
[ $status -eq 0 ] || { echo "fftscope ended with status $status"; exit 1; }
[ $failed -eq 0 ] && echo "50 taps on play and stop in the window: each acted once"
exit $failed

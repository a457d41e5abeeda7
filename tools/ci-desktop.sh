#!/usr/bin/env bash
# The window as a desktop uses it: its title names live input, a file dropped on it (by a
# real XDND drop) loads as if named at start-up and the title names it, and F12 saves the
# screen as a PNG equal to the picture FFTSCOPE_SHOT keeps of the same screen.
# usage: tools/ci-desktop.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/xvfb-display.sh"
cd "$work"

sox -n -r 11025 -b 8 -c 1 "$work/dropped tone.wav" synth 3 sine 700 vol 0.5
FFTSCOPE_AUDIO=null FFTSCOPE_SHOT="$work/at-exit.png" "$build/fftscope" 2>"$work/stderr" &
app=$!
win=$(timeout 20 xdotool search --sync --class '^fftscope$' | head -n 1)
[ -n "$win" ] || { echo "no window appeared"; exit 1; }
sleep 0.5

failed=0
expect() { # what got expected
  if [ "$2" == "$3" ]; then echo "  ok: $1"; else echo "  $1: expected '$3', got '$2'"; failed=1; fi
}
title() { xprop -id "$win" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
screen_text() { # x y count
  import -window "$win" "$work/window.png"
  "$build/screentext" "$work/window.png" "$1" "$2" "$3"
}

expect "title before the drop" "$(title)" "fftscope — live input"
"$build/xdrop" "$win" "$work/dropped tone.wav"
sleep 0.5
expect "title after the drop" "$(title)" "fftscope — dropped tone.wav"
expect "description after the drop" "$(screen_text 5 468 26)" "dropped tone.wav 8bit Mono"
expect "rate after the drop" "$(screen_text 240 402 21)" "Sample Rate:  11025Hz"

xdotool key --window "$win" p # a still screen: the update rate stops with the spectrum
sleep 0.3
xdotool key --window "$win" F12
sleep 0.5
"$build/xclose" "$win"
status=0
wait $app || status=$?
expect "exit status" "$status" "0"
saved=$(ls fftscope-*.png 2>/dev/null | head -n 1)
expect "F12 said so" "$(grep -c "saved the screen as $saved" "$work/stderr")" "1"
if [ -n "$saved" ] && cmp -s "$saved" "$work/at-exit.png"; then
  echo "  ok: F12's picture is the screen FFTSCOPE_SHOT keeps"
else
  echo "  F12's picture ($saved) differs from FFTSCOPE_SHOT's"; failed=1
fi
[ $failed -eq 0 ] && echo "the window on the desktop: as expected"
exit $failed

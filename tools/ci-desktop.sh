#!/usr/bin/env bash
# The window as a desktop uses it: its title names live input, a file dropped on it (by a
# real XDND drop) loads as if named at start-up and the title names it, a file it cannot
# play and a FIFO dropped after it are refused at once and leave that file loaded, and F12 saves the
# screen as a PNG of the program's kind (640 x 480, its 16 colours) that shows what the
# window showed, the picture FFTSCOPE_SHOT keeps at exit.
# usage: tools/ci-desktop.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/xvfb-display.sh"
cd "$work"

sox -n -r 11025 -b 8 -c 1 "$work/dropped tone.wav" synth 3 sine 700 vol 0.5
launch FFTSCOPE_AUDIO=null FFTSCOPE_SHOT="$work/at-exit.png" "$build/fftscope" 2>"$work/stderr"

failed=0
expect() { # what got expected
  if [ "$2" == "$3" ]; then echo "  ok: $1"; else echo "  $1: expected '$3', got '$2'"; failed=1; fi
}
titled() { [ "$(title)" == "$1" ]; }
said() { grep -q "$1" "$work/stderr"; }
# The pixels of a screenshot but the update rate, which changes by itself once a second.
pixels() { convert "$1" -fill black -draw 'rectangle 456,400 639,415' rgb:- | cksum; }

expect "title before the drop" "$(title)" "fftscope — live input"
"$build/xdrop" "$win" "$work/dropped tone.wav"
wait_until titled "fftscope — dropped tone.wav" || true
expect "title after the drop" "$(title)" "fftscope — dropped tone.wav"
wait_until window_shows 5 468 "dropped tone.wav" || true
expect "description after the drop" "$(window_text 5 468 26)" "dropped tone.wav 8bit Mono"
expect "rate after the drop" "$(window_text 240 402 21)" "Sample Rate:  11025Hz"

printf 'not a sound\n' >"$work/notes.m4a"
mkfifo "$work/pipe.wav"
refuse() { # file, what stderr says of it
  "$build/xdrop" "$win" "$work/$1"
  wait_until said "$2" || true
  expect "refused: $1" "$(grep -c "$2" "$work/stderr")" "1"
  xdotool key --window "$win" space # the message's key
}
refuse notes.m4a "Cannot play .*notes.m4a: "
refuse pipe.wav "Unable to open file .*pipe.wav: a FIFO"
wait_until window_shows 5 468 "dropped tone.wav" || true
expect "title after the refused drops" "$(title)" "fftscope — dropped tone.wav"
expect "description after the refused drops" "$(window_text 5 468 26)" "dropped tone.wav 8bit Mono"

xdotool key --window "$win" F12
wait_until said "saved the screen as" || true
close_window
expect "exit status" "$status" "0"
saved=$(ls fftscope-*.png 2>/dev/null | head -n 1)
expect "F12 said so" "$(grep -c "saved the screen as $saved" "$work/stderr")" "1"
if [ -n "$saved" ] && "$build/screentext" "$saved" 0 0 1 >/dev/null &&
   [ "$(pixels "$saved")" == "$(pixels "$work/at-exit.png")" ]; then
  echo "  ok: F12's picture is a screenshot of the screen FFTSCOPE_SHOT keeps"
else
  echo "  F12's picture ($saved) is not the screen FFTSCOPE_SHOT keeps"; failed=1
fi
[ $failed -eq 0 ] && echo "the window on the desktop: as expected"
exit $failed

#!/usr/bin/env bash
# The waterfall in the real window on a private Xvfb display: started with the demo and
# --spectrogram-view, then played; the title, the spectrum's corner, the colour key's labels,
# the amplitude field and the cursor's time under the newest column are read back from the
# window; Down widens the range, G brings the plot back and G again the waterfall. Each
# check waits for the window to show what it expects, up to 20 s.
# usage: tools/ci-sonogram.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/xvfb-display.sh"
cd "$work"

launch FFTSCOPE_AUDIO=null "$build/fftscope" --spectrogram-view "$build/demo.wav"

failed=0
title_is() { [ "$(title)" == "$1" ]; }
# A grid line or a column through a space leaves a '?' there.
text_is() { [ "$(window_text "$1" "$2" "${#3}" | tr '?' ' ')" == "$3" ]; }
expect() { # what condition...
  local what=$1
  shift
  if wait_until "$@"; then echo "  ok: $what"; else echo "  $what: not as expected ($*)"; failed=1; fi
}

expect "the title names the waterfall" title_is "fftscope — demo.wav — waterfall"
expect "the corner names it" text_is 14 12 "waterfall"
expect "the key's labels" text_is 499 375 " -90"
expect "the key's 0 dB" text_is 602 375 "0dB"
expect "the amplitude field shows the range" text_is 460 425 "Amplitude:  90 dB"
xdotool mousemove --window "$win" 160 453 click 1 # play
xdotool mousemove --window "$win" 620 200
# The cursor reads the newest column's time once the file has played a second.
newest_time_shown() {
  local t
  t=$(window_text 548 32 8 | tr -d ' ')
  [[ "$t" =~ ^[0-9]+\.[0-9][0-9]s$ ]] && [ "${t%%.*}" -ge 1 ]
}
expect "the cursor reads the newest column's time" newest_time_shown
expect "the cursor reads its frequency" text_is 596 22 "Hz"
xdotool key --window "$win" Down
expect "Down widens the range" text_is 460 425 "Amplitude: 120 dB"
expect "the key follows" text_is 499 375 "-120"
xdotool key --window "$win" g
expect "G: the plot again" title_is "fftscope — demo.wav"
expect "the key is gone" text_is 602 375 "   "
xdotool key --window "$win" g
expect "G again: the waterfall" text_is 14 12 "waterfall"

close_window
[ $status -eq 0 ] || { echo "  fftscope ended with status $status"; failed=1; }
[ $failed -eq 0 ] && echo "the waterfall in the window: as expected"
exit $failed

#!/usr/bin/env bash
# A user's session in the real window, driven with xdotool on a private Xvfb display: the
# settings buttons, keys (Ctrl+Right, the keypad with Num Lock), the statistics, play, stop,
# a range dragged in the waveform, bars or line, and the quit button. Then the screenshot
# the program leaves is read back.
# usage: tools/ci-mouse-session.sh BUILD-DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/xvfb-display.sh"

# Quiet for 4 s, then loud: the range drawn behind the quiet part's envelope shows.
sox -n -r 22050 -b 16 -c 1 "$work/quiet.wav" synth 4 sine 440 vol 0.05 : synth 1 sine 880
launch FFTSCOPE_AUDIO=null FFTSCOPE_SHOT="$work/shot.png" "$build/fftscope" "$work/quiet.wav"

# Each step waits until the window shows its effect; a drag's steps each wait too, so that
# the program sees the button held while the pointer moves.
click() { act xdotool mousemove --window "$win" "$1" "$2" click 1; }
click 225 422                                         # end frequency up
act xdotool keydown ctrl key 114 keyup ctrl           # Ctrl+Right: start frequency up
act xdotool key 77 key 80 key 77                      # Num Lock, keypad 8, Num Lock
act xdotool key s                                     # the statistics
click 160 453                                         # play
xdotool mousemove --window "$win" 79 453 click 1      # stop
act xdotool mousemove --window "$win" 400 460 mousedown 1
act xdotool mousemove --window "$win" 450 460
act xdotool mousemove --window "$win" 500 460
xdotool mouseup 1
click 241 453                                         # bars or line
act xdotool mousemove --window "$win" 17 453 mousedown 1
xdotool mousemove --window "$win" 300 300 mouseup 1   # quit, released elsewhere
status=0
timeout 10 tail --pid=$app -f /dev/null || { echo "still running after quit"; kill $app; exit 1; }
wait $app || status=$?
[ $status -eq 0 ] || { echo "fftscope ended with status $status"; exit 1; }

failed=0
expect() { # x y text
  local got
  got=$("$build/screentext" "$work/shot.png" "$1" "$2" "${#3}")
  if [ "$got" == "$3" ]; then echo "  ok: '$3'"; else echo "  at ($1, $2): expected '$3', got '$got'"; failed=1; fi
}
expect 20 402 "Start Frequency:    50Hz"
expect 20 425 "End Frequency:    3249Hz"
expect 460 425 "Amplitude:  2.879"
expect 20 282 "   Range  (hz)"
# The dragged range is drawn magenta (5) behind the envelope.
magenta=$(convert "$work/shot.png" -crop 1x1+450+446 -depth 8 txt:- | grep -c '#AA00AA' || true)
if [ "$magenta" -eq 1 ]; then echo "  ok: range selected"; else echo "  no range at (450, 446)"; failed=1; fi
[ $failed -eq 0 ] && echo "mouse session in the window: as expected"
exit $failed

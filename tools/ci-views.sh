#!/usr/bin/env bash
# The views in the real window on a private Xvfb display: started with every view option
# (--db --log --window --average --hold), then each view key (D, L, W, A, H) pressed once;
# after each, the window's title and the names in the spectrum's corner are read back from
# the window, and the amplitude field and the level under the cursor where they tell the
# scale. Each check waits for the window to show what it expects, up to 20 s.
# usage: tools/ci-views.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/xvfb-display.sh"
cd "$work"

launch FFTSCOPE_AUDIO=null "$build/fftscope" --db --log --window hann --average 16 --hold

failed=0
# The text at (x, y) of count characters; a grid line through a space leaves a '?' there.
text() { window_text "$@" | tr '?' ' '; }
# Whether what the command prints (kept in $got) is the text.
gives() { got=$($1) && [ "$got" == "$2" ]; }
expect() { # what command expected
  local got=
  if wait_until gives "$2" "$3"; then echo "  ok: $1: '$3'"; else echo "  $1: expected '$3', got '$got'"; failed=1; fi
}
corner() { text 14 12 22; }
amplitude() { text 460 425 17; }
views() { # the corner's names, padded as the screen holds them, and the title's
  expect "corner" corner "$(printf '%-22s' "$1")"
  expect "title" title "fftscope — live input${1:+ — $1}"
}

views "dB log hann avg16 hold"
expect "amplitude field" amplitude "Amplitude:  90 dB"
xdotool mousemove --window "$win" 300 100
expect "level under the cursor (silence)" "text 305 30 6" "  -inf"
xdotool key --window "$win" d
views "log hann avg16 hold"
expect "amplitude field" amplitude "Amplitude:  1.000"
expect "level under the cursor" "text 305 30 6" "     0"
xdotool key --window "$win" l
views "hann avg16 hold"
xdotool key --window "$win" w
views "hamming avg16 hold"
xdotool key --window "$win" a
views "hamming hold"
xdotool key --window "$win" h
views "hamming"

close_window
[ $status -eq 0 ] || { echo "  fftscope ended with status $status"; failed=1; }
[ $failed -eq 0 ] && echo "the views in the window: as expected"
exit $failed

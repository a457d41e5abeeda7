#!/usr/bin/env bash
# A sound server that goes away and comes back, under the real window: during live input
# and during a file's play, a private PulseAudio is killed and started again. The program
# says so once each way, uses no CPU to speak of meanwhile, shows the server's 1050 Hz tone
# (or plays a 1 kHz one) after the return, and ends with status 0.
# usage: tools/ci-sound-server.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
source "$tools/xvfb-display.sh"
pulse=$work/pulse
eval "$("$tools/pulse-null.sh" start "$pulse")"
trap '"$tools/pulse-null.sh" stop "$pulse" >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

sox -n -r 22050 -b 16 -c 1 "$work/file.wav" synth 30 sine 1000 vol 0.5

failed=0
expect() { # what got expected
  if [ "$2" == "$3" ]; then echo "  ok: $1"; else echo "  $1: expected '$3', got '$2'"; failed=1; fi
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Kills the server, measures the program's CPU while it is gone, starts it again.
take_the_server_away() { # app
  kill "$(cat "$pulse/server.pid")"
  sleep 1
  local before after
  before=$(ticks "$1")
  sleep 3
  after=$(ticks "$1")
  local percent=$(( (after - before) * 100 / $(getconf CLK_TCK) / 3 ))
  if [ $percent -le 5 ]; then echo "  ok: ${percent}% of a core while the server is gone"
  else echo "  ${percent}% of a core while the server is gone"; failed=1; fi
  "$tools/pulse-null.sh" start "$pulse" >/dev/null
  sleep 2
}

lines() { grep -c "$2" "$1" || true; }

# Closes the window; the program ends with status 0, having told the loss and the return
# once each in $work/NAME.err.
close_and_check() { # name
  "$build/xclose" "$win"
  local status=0
  wait $app || status=$?
  expect "$1: exit status" "$status" "0"
  expect "$1: one line for the loss" "$(lines "$work/$1.err" "went away")" "1"
  expect "$1: one line for the return" "$(lines "$work/$1.err" "are back")" "1"
}

echo "live input"
FFTSCOPE_AUDIO=sdl "$build/fftscope" 2>"$work/live.err" &
app=$!
win=$(timeout 20 xdotool search --sync --pid $app --class '^fftscope$' | head -n 1)
sleep 1
take_the_server_away $app
xdotool key --window "$win" s
sleep 2
import -window "$win" "$work/live.png"
# The server's tone (its default source) lies in band 3 (1000-2000 Hz), or on the edge of
# bands 2 and 3: the louder has it.
peak=$(for row in 328 351; do
  printf '%s %s\n' "$("$build/screentext" "$work/live.png" 350 $row 10)" \
         "$("$build/screentext" "$work/live.png" 516 $row 8)"
done | sort -n | tail -n 1 | awk '{ print $2 }')
if [ -n "$peak" ] && [ "$peak" -ge 1030 ] && [ "$peak" -le 1070 ]; then echo "  ok: the tone at $peak Hz"
else echo "  the tone's peak at '$peak' Hz"; failed=1; fi
close_and_check live

echo "a file playing"
FFTSCOPE_AUDIO=sdl "$build/fftscope" "$work/file.wav" 2>"$work/play.err" &
app=$!
win=$(timeout 20 xdotool search --sync --pid $app --class '^fftscope$' | head -n 1)
sleep 1
xdotool mousemove --window "$win" 160 453 click 1
sleep 1
take_the_server_away $app
parec -d nullsink.monitor --rate=22050 --channels=1 --format=u8 --raw >"$work/heard.raw" &
recorder=$!
sleep 2
kill $recorder
heard=$(sox -t raw -r 22050 -e unsigned -b 8 -c 1 "$work/heard.raw" -n stat 2>&1 |
        awk '/Rough +frequency/ { print $3 }')
if [ -n "$heard" ] && [ "$heard" -ge 950 ] && [ "$heard" -le 1050 ]; then echo "  ok: heard again at $heard Hz"
else echo "  heard '$heard' Hz after the return"; failed=1; fi
close_and_check play

[ $failed -eq 0 ] && echo "a sound server that goes away and comes back: as expected"
exit $failed

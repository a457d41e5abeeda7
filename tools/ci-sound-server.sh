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
cleanup='"$tools/pulse-null.sh" stop "$pulse" >/dev/null 2>&1 || true'

sox -n -r 22050 -b 16 -c 1 "$work/file.wav" synth 30 sine 1000 vol 0.5

failed=0
expect() { # what got expected
  if [ "$2" == "$3" ]; then echo "  ok: $1"; else echo "  $1: expected '$3', got '$2'"; failed=1; fi
}
lines() { grep -c "$2" "$1" || true; }
said() { [ "$(lines "$1" "$2")" -gt 0 ]; }

# Kills the server once the program runs (the window is up), measures the program's CPU
# for 3 s once it has said the devices went away, and starts the server again; returns
# when the program says they are back. Its stderr is in $work/NAME.err.
take_the_server_away() { # name
  kill "$(cat "$pulse/server.pid")"
  wait_until said "$work/$1.err" "went away" || { echo "  $1: the loss was not told"; failed=1; }
  local before after
  before=$(ticks "$app")
  sleep 3 # the measurement
  after=$(ticks "$app")
  local percent=$(( (after - before) * 100 / $(getconf CLK_TCK) / 3 ))
  if [ $percent -le 5 ]; then echo "  ok: ${percent}% of a core while the server is gone"
  else echo "  ${percent}% of a core while the server is gone"; failed=1; fi
  "$tools/pulse-null.sh" start "$pulse" >/dev/null
  wait_until said "$work/$1.err" "are back" || { echo "  $1: the return was not told"; failed=1; }
}

# Closes the window; the program ends with status 0, having told the loss and the return
# once each.
close_and_check() { # name
  close_window
  expect "$1: exit status" "$status" "0"
  expect "$1: one line for the loss" "$(lines "$work/$1.err" "went away")" "1"
  expect "$1: one line for the return" "$(lines "$work/$1.err" "are back")" "1"
}

# The louder of the peaks of bands 2 and 3 in the band table (the server's tone lies in
# band 3, or on the edge of the two), as the window shows it.
peak() {
  import -window "$win" "$work/live.png"
  for row in 328 351; do
    printf '%s %s\n' "$("$build/screentext" "$work/live.png" 350 $row 10)" \
           "$("$build/screentext" "$work/live.png" 516 $row 8)"
  done | sort -n | tail -n 1 | awk '{ print $2 }'
}
tone_shown() { local p; p=$(peak); [[ $p =~ ^[0-9]+$ ]] && [ "$p" -ge 1030 ] && [ "$p" -le 1070 ]; }

echo "live input"
launch FFTSCOPE_AUDIO=sdl "$build/fftscope" 2>"$work/live.err"
take_the_server_away live
xdotool key --window "$win" s
if wait_until tone_shown; then echo "  ok: the tone at $(peak) Hz"
else echo "  the tone's peak at '$(peak)' Hz"; failed=1; fi
close_and_check live

echo "a file playing"
launch FFTSCOPE_AUDIO=sdl "$build/fftscope" "$work/file.wav" 2>"$work/play.err"
position() { window_text 265 465 10; }
start=$(position)
xdotool mousemove --window "$win" 160 453 click 1
moved_from() { [ "$(position)" != "$1" ]; }
wait_until moved_from "$start" || { echo "  play did not start"; failed=1; }
take_the_server_away play
parec -d nullsink.monitor --rate=22050 --channels=1 --format=u8 --raw >"$work/heard.raw" &
recorder=$!
# A second of sound, after the first tenth (the stream's start).
heard_enough() { [ "$(stat -c %s "$work/heard.raw")" -ge 24255 ]; }
wait_until heard_enough || true
kill $recorder
heard=$(tail -c 22050 "$work/heard.raw" |
        sox -t raw -r 22050 -e unsigned -b 8 -c 1 - -n stat 2>&1 |
        awk '/Rough +frequency/ { print $3 }')
if [ -n "$heard" ] && [ "$heard" -ge 950 ] && [ "$heard" -le 1050 ]; then echo "  ok: heard again at $heard Hz"
else echo "  heard '$heard' Hz after the return"; failed=1; fi
close_and_check play

[ $failed -eq 0 ] && echo "a sound server that goes away and comes back: as expected"
exit $failed

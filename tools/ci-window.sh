#!/usr/bin/env bash
# Starts the analyser in a real window on a private Xvfb display, checks that the window
# opens, closes it as a window manager would and expects exit status 0. On the way it
# measures the CPU of a still screen (a file loaded, not playing) for 10 s.
# usage: tools/ci-window.sh BUILD-DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/xvfb-display.sh"

launch FFTSCOPE_AUDIO=null /usr/bin/time -f "%U %S %e" -o "$work/time" \
  "$build/fftscope" "$build/demo.wav"
timer=$app
app=$(pgrep -P $timer fftscope)
wait_until window_shows 5 468 "demo.wav" || { echo "the demo did not load"; exit 1; }
before=$(ticks "$app")
sleep 10 # the measurement
after=$(ticks "$app")
close_window $timer
[ $status -eq 0 ] || { echo "fftscope ended with status $status"; exit 1; }
echo "window opened and closed cleanly"

read -r user sys elapsed <"$work/time"
awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN {
  printf "still screen: %.2f s CPU in 10 s (%.2f%% of one core); whole run %.2f s CPU over %.1f s\n",
         t / hz, 10 * t / hz, u + s, e }'

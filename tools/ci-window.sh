#!/usr/bin/env bash
# Starts the analyser in a real window on a private Xvfb display, checks that the window
# opens, closes it as a window manager would and expects exit status 0. Then measures the
# CPU of a still screen for 10 s.
# usage: tools/ci-window.sh BUILD-DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done

run_and_close() { # seconds to keep the window open
  FFTSCOPE_AUDIO=null "$build/fftscope" "$build/demo.wav" &
  local app=$!
  local win
  win=$(timeout 20 xdotool search --sync --name '^fftscope$' | head -n 1)
  [ -n "$win" ] || { echo "no window appeared"; kill $app; return 1; }
  sleep "$1"
  "$build/xclose" "$win"
  local status=0
  wait $app || status=$?
  [ $status -eq 0 ] || { echo "fftscope ended with status $status"; return 1; }
}

run_and_close 1
echo "window opened and closed cleanly"

# A stopped program: the file is loaded, not playing.
/usr/bin/time -f "%U %S %e" -o "$work/cpu" bash -c "$(declare -f run_and_close); build=$build run_and_close 10"
read -r user sys elapsed <"$work/cpu"
awk -v u="$user" -v s="$sys" -v e="$elapsed" \
  'BEGIN { printf "still screen: %.2f s CPU over %.1f s (%.2f%% of one core)\n", u + s, e, 100 * (u + s) / e }' 

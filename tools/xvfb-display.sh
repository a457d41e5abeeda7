# Sourced by the window scripts: a private Xvfb display for this run, in DISPLAY, a
# scratch directory in $work, both gone when the script exits (after the script's own
# $cleanup, a command), and the routines that start the program's window and wait on what
# it shows. Every wait is on a condition, looked at every 50 ms for at most 20 s.
work=$(mktemp -d)
display=:$((80 + RANDOM % 19))
while [ -e "/tmp/.X${display#:}-lock" ]; do display=:$((80 + RANDOM % 19)); done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup=:
trap 'eval "$cleanup"; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display

# Runs the command until it succeeds; false when it has not after 20 s.
wait_until() {
  local _
  for _ in $(seq 400); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

wait_until xdpyinfo >/dev/null 2>&1

# The text of the window's screen at (x, y), count characters (the window is 640 x 480 on
# this display).
window_text() { # x y count
  import -window "$win" "$work/window.png"
  "$build/screentext" "$work/window.png" "$1" "$2" "$3"
}
# Whether the window's screen shows the text at (x, y).
window_shows() { # x y text
  [ "$(window_text "$1" "$2" "${#3}")" == "$3" ]
}
# A checksum of the window's picture, to tell when it changes: all but the update rate,
# which changes by itself once a second.
window_picture() {
  import -window "$win" miff:- | convert - -fill black -draw 'rectangle 456,400 639,415' rgb:- |
    cksum
}
picture_changed() { [ "$(window_picture)" != "$1" ]; }
# The window's title.
title() { xprop -id "$win" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# The CPU a process has used, user and system, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts the program in the background (the arguments as env takes them: settings, then
# the command) and waits until its window is mapped and shows the settings panel: $app is
# the process started, $win the window.
launch() {
  env "$@" &
  app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --class '^fftscope$' | head -n 1)
  [ -n "$win" ] || { echo "no window appeared"; exit 1; }
  wait_until window_shows 240 402 "Sample Rate:" || { echo "the window shows no settings"; exit 1; }
}

# Does what the arguments say (an xdotool command) and waits until the window's picture
# changes.
act() {
  local before
  before=$(window_picture)
  "$@"
  wait_until picture_changed "$before" || { echo "the window did not change after: $*"; exit 1; }
}

# Closes the window as a window manager would and waits for the program (or the process
# given) to end: its exit status is left in $status.
close_window() { # [PID]
  "$build/xclose" "$win"
  status=0
  wait "${1:-$app}" || status=$?
}

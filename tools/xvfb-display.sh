# Sourced by the window scripts: a private Xvfb display for this run, in DISPLAY, and a
# scratch directory in $work, both gone when the script exits.
work=$(mktemp -d)
display=:$((80 + RANDOM % 19))
while [ -e "/tmp/.X${display#:}-lock" ]; do display=:$((80 + RANDOM % 19)); done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done

#!/usr/bin/env bash
# Makes the README's picture of the analyser playing the demo, headless: the statistics
# shown, the file played for two seconds from its chord, the screen written to
# doc/screenshot.png.
# usage: tools/readme-screenshot.sh BUILD-DIR
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<SCRIPT
wait 300
key s
wait 300
click 400 460
wait 300
click 160 453
wait 2000
move 252 120
wait 200
shot $top/doc/screenshot.png
SCRIPT
FFTSCOPE_VIDEO=headless FFTSCOPE_AUDIO=null FFTSCOPE_SCRIPT="$script" "$build/fftscope" \
  "$build/demo.wav"
echo "wrote doc/screenshot.png"

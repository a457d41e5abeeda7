#!/usr/bin/env bash
# Makes the README's spectrogram of the demo, the picture beside its screenshot: the whole
# file under the Hann window, blocks of 1024 overlapping by three quarters, the plot sized so
# that the picture stands as tall as the screenshot; written to doc/sonogram.png.
# usage: tools/readme-sonogram.sh BUILD-DIR
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
"$build/fftscope" --batch "$build/demo.wav" --spectrogram "$top/doc/sonogram.png" \
  --size 500x420 --block 1024 --window hann --overlap 75
echo "wrote doc/sonogram.png"

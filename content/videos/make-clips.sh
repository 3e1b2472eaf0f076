#!/usr/bin/env bash
# Makes the cutscene clips in this folder: clipgen draws the frames, ffmpeg encodes them (H.264 in
# MP4, 320 x 180 at 25 frames a second). Needs a C++ compiler and the ffmpeg tool (package ffmpeg).
set -euo pipefail
cd "$(dirname "$0")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -O2 generator/clipgen.cpp -o "$tmp/clipgen"
for name in briefing helicopter; do
  "$tmp/clipgen" "$name" |
    ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s 320x180 -r 25 -i - \
      -c:v libx264 -preset veryslow -crf 16 -g 50 -pix_fmt yuv420p -movflags +faststart -an \
      -map_metadata -1 -fflags +bitexact "$name.mp4"
  echo "$name.mp4: $(stat -c %s "$name.mp4") bytes"
done

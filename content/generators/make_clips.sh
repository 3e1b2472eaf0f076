#!/usr/bin/env bash
# Makes the cutscene clips of content/videos: make_clips draws the frames, the ffmpeg tool (package
# ffmpeg) encodes them as H.264 in MP4, 320 x 180 at 25 frames a second. Run from the checkout:
#   content/generators/make_clips.sh [build/default/make_clips]
set -euo pipefail
cd "$(dirname "$0")/../.."
gen="${1:-build/default/make_clips}"
[ -x "$gen" ] || cmake --build --preset default --target make_clips
for name in briefing helicopter; do
  "$gen" "$name" |
    ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s 320x180 -r 25 -i - \
      -c:v libx264 -preset veryslow -crf 16 -g 50 -pix_fmt yuv420p -movflags +faststart -an \
      -map_metadata -1 -fflags +bitexact "content/videos/$name.mp4"
  echo "content/videos/$name.mp4: $(stat -c %s "content/videos/$name.mp4") bytes"
done

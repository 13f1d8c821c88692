#!/usr/bin/env bash
# The README's pictures: docs/figures.webp, an animation of the figures swinging as the keys
# change, made of the window's own saved frames (figures --key ... --save-frame N, one run per
# frame, on a virtual display), and docs/phone.png and docs/web.png, the page on a phone's and a
# desktop's screen in headless Chromium.
#   scripts/readme_media.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "readme_media.sh: takes no arguments, not '$*'" >&2; exit 2; }

# netpbm (display) shrinks the frames, img2webp (media) makes the animation.
. scripts/window_and_page.sh media

# Every other frame of the first 150 (450 idle calls): the figures start hanging, swing left,
# then right, then the other figures' limbs take the torques, then the first ones' again. Shrunk
# to 320 pixels and shown at 80 ms a frame, about 1.3 times slower than simulated time.
frames=150
keys=(--key 30:left --key 150:right --key 270:down --key 360:up)
echo "saving every other one of $frames frames of the window"
seq 1 2 "$frames" | xargs -P "$(nproc)" -I N sh -c \
  'cd build/window && ./figures "$@" --save-frame N "'"$work"'/frame-$(printf %03d N).png" >/dev/null' \
  sh "${keys[@]}"
for frame in "$work"/frame-*.png; do
  pngtopnm "$frame" | pamscale -width 320 -height 320 | pnmtopng >"$frame.small" 2>/dev/null
  mv "$frame.small" "$frame"
done
img2webp -loop 0 -lossy -q 70 -m 6 -d 80 "$work"/frame-*.png -o "$work/figures.webp" >/dev/null
size=$(stat -c %s "$work/figures.webp")
if [ "$size" -ge 2000000 ]; then
  echo "readme_media.sh: the animation is $size bytes, more than the README's 2 MB" >&2
  exit 1
fi
mv "$work/figures.webp" docs/figures.webp
echo "docs/figures.webp: $(ls "$work"/frame-*.png | wc -l) frames, $size bytes"

NODE_PATH="$node_dir/node_modules" node tools/page_shots.cjs "http://127.0.0.1:$port/" \
  docs/phone.png docs/web.png docs/page_instruments.png
echo "docs/phone.png and docs/web.png: the page on a phone's and a desktop's screen;"
echo "docs/page_instruments.png: its instruments' line and settings"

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
bash scripts/install-deps.sh build display web browser media
echo "building the window program and the page"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=ON >/dev/null
cmake --build build -j "$(nproc)" --target figures figures_sprites >/dev/null
bash scripts/web.sh --build-only --build-dir build-web >/dev/null
node_dir=build-web/node
if [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error puppeteer-core@24.43.1 \
    >/dev/null
fi

work=$(mktemp -d)
xvfb=""
server=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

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

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site >/dev/null 2>&1 &
server=$!
sleep 1
NODE_PATH="$node_dir/node_modules" node tools/page_shots.cjs "http://127.0.0.1:$port/" \
  docs/phone.png docs/web.png
echo "docs/phone.png and docs/web.png: the page on a phone's and a desktop's screen"

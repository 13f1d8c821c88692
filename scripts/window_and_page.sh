# Sourced by the scripts that drive the window program on a virtual display and the page in
# headless Chromium (draw_bench.sh, readme_media.sh): builds both, starts the display and serves
# the page, and cleans up when the script ends. Sets node_dir, work (a temporary folder), DISPLAY
# and port.
#   . scripts/window_and_page.sh [MORE INSTALL GROUPS]

bash scripts/install-deps.sh build display web browser "$@"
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
# Xvfb picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site >/dev/null 2>&1 &
server=$!
sleep 1

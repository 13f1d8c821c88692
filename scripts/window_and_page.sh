# Sourced by the scripts that drive the window program on a virtual display and the page in
# headless Chromium (draw_bench.sh, pace_bench.sh, page_threads_bench.sh, readme_media.sh): builds both, starts the display and serves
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
xvfb_pid=""
server=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. scripts/virtual_display.sh
start_virtual_display "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 scripts/serve.py "$port" build-web/site >/dev/null 2>&1 &
server=$!
sleep 1

#!/usr/bin/env bash
# The demo as a web page in a real browser: builds the page (scripts/web.sh) in WORK/build,
# serves it on 127.0.0.1 and drives Debian's Chromium, headless, through puppeteer-core
# (page_test.cjs), which leaves a screenshot of the page in WORK/page.png.
#   check.sh SOURCE WORK
set -euo pipefail
source=$1
work=$2
mkdir -p "$work"

bash "$source/scripts/install-deps.sh" browser
bash "$source/scripts/web.sh" --build-only --build-dir "$work/build"

# puppeteer-core drives the installed Chromium and downloads none; pngjs reads its pictures.
node_dir=$work/node
if [ ! -d "$node_dir/node_modules/puppeteer-core" ] || [ ! -d "$node_dir/node_modules/pngjs" ]; then
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error puppeteer-core@24.43.1 \
    pngjs@7.0.0 >/dev/null
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/build/site" \
  >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" \
    2>/dev/null && break
  sleep 0.1
done

NODE_PATH="$node_dir/node_modules" node "$source/tests/web/page_test.cjs" \
  "http://127.0.0.1:$port/" "$work/build/site" "$work/page.png"

#!/usr/bin/env bash
# The demo as a web page in a real browser: builds the page (scripts/web.sh) in WORK/build,
# serves it on 127.0.0.1 and drives Debian's Chromium, headless, through puppeteer-core
# (page_test.cjs), which leaves a screenshot of the page in WORK/page.png. A session saved on
# the page is replayed by this machine's figures-headless built with the same correctly rounded
# sine table, in WORK/runner.
#   check.sh SOURCE WORK
set -euo pipefail
source=$1
work=$2
mkdir -p "$work"

bash "$source/scripts/install-deps.sh" browser
bash "$source/scripts/web.sh" --build-only --build-dir "$work/build"
runner_log=$(mktemp)
if ! { cmake -S "$source" -B "$work/runner" -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=OFF \
         -DFIGURES_EXACT_SINE=ON -DBUILD_TESTING=OFF &&
       cmake --build "$work/runner" -j "$(nproc)" --target figures-headless; } >"$runner_log" 2>&1; then
  cat "$runner_log"
  rm -f "$runner_log"
  echo "the exact-table runner failed to build"
  exit 1
fi
rm -f "$runner_log"

# puppeteer-core drives the installed Chromium and downloads none; pngjs reads its pictures.
node_dir=$work/node
if [ ! -d "$node_dir/node_modules/puppeteer-core" ] || [ ! -d "$node_dir/node_modules/pngjs" ]; then
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error puppeteer-core@24.43.1 \
    pngjs@7.0.0 >/dev/null
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$source/scripts/serve.py" "$port" "$work/build/site" >"$work/server.log" 2>&1 &
server=$!
# The same page from a server without the headers that let it share memory.
plain_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/build/site" "$plain_port" \
  >"$work/plain-server.log" 2>&1 &
plain_server=$!
trap 'kill "$server" "$plain_server" 2>/dev/null || true' EXIT
for p in "$port" "$plain_port"; do
  for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$p/')" \
      2>/dev/null && break
    sleep 0.1
  done
done

PLAIN_URL="http://127.0.0.1:$plain_port/" NODE_PATH="$node_dir/node_modules" node "$source/tests/web/page_test.cjs" \
  "http://127.0.0.1:$port/" "$work/build/site" "$work/page.png" \
  "$work/runner/runner/figures-headless" "$work/downloads"

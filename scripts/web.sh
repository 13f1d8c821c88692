#!/usr/bin/env bash
# The demo as a web page: builds it with Emscripten (WebAssembly, WebGL) into build-web/site/
# and serves that folder on this machine.
#   scripts/web.sh [--build-only] [--port N] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/web.sh [--build-only] [--port N] [--build-dir DIR]
Builds the demo as a web page into DIR/site (default DIR: build-web) and serves it at
http://127.0.0.1:N/ (default N: 8000) until interrupted.
  --build-only   build the page and stop
  --port N       serve on port N
  --build-dir D  build in D instead of build-web
USAGE
}

build_only=false
port=8000
dir=build-web
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=true ;;
    --port)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] || {
        echo "web.sh: --port needs a port number (1 to 65535), not '${2:-}'" >&2
        exit 2
      }
      port=$2
      shift
      ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "web.sh: --build-dir needs a folder" >&2; exit 2; }
      dir=$2
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      echo "web.sh: unknown argument '$1'" >&2
      usage >&2
      exit 2
      ;;
  esac
  shift
done

# Emscripten's compiler and, for make_sprites at build time, node; python3 serves the page
# (scripts/serve.py: each file gzip-compressed when the browser takes it so).
bash scripts/install-deps.sh web

# The port is free before the build starts, not found taken after it.
if ! $build_only && ! python3 -c "import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $port))" 2>/dev/null; then
  echo "web.sh: port $port on 127.0.0.1 is taken; choose another with --port N" >&2
  exit 1
fi

log="$(mktemp)"
# The correctly rounded sine table: a session saved on the page replays to the same bits in
# figures-headless built with it on any platform (-DFIGURES_EXACT_SINE=ON). Two builds: one
# thread, for any server, and with threads in site/threads/, which the page takes where the
# server lets it share memory (cross-origin isolated, as serve.py serves it).
if ! { emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=ON \
         -DFIGURES_EXACT_SINE=ON &&
       cmake --build "$dir" -j "$(nproc)" --target figures_site &&
       emcmake cmake -S . -B "$dir/threads" -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=ON \
         -DFIGURES_EXACT_SINE=ON -DFIGURES_WEB_THREADS=ON &&
       cmake --build "$dir/threads" -j "$(nproc)" --target figures_site; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "web.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
rm -rf "$dir/site/threads"
mkdir -p "$dir/site/threads"
cp "$dir/threads/site/"figures.* "$dir/site/threads/"
# The compressed copies that serve.py sends (some 390 kB for the 2.6 MB).
for file in index.html figures.js figures.wasm figures.data threads/figures.js \
            threads/figures.wasm threads/figures.data threads/figures.worker.js; do
  gzip -9 -n -k -f "$dir/site/$file"
done
echo "the page is in $dir/site"
$build_only && exit 0

echo "serving it at http://127.0.0.1:$port/ (Ctrl-C to stop)"
exec python3 scripts/serve.py "$port" "$dir/site"

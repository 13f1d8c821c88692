#!/usr/bin/env bash
# Builds the program and its command-line tools (Release, in build/) and says where they are:
#   scripts/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  echo "build.sh: takes no arguments, not '$*'" >&2
  exit 2
fi

bash scripts/install-deps.sh build

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=ON >/dev/null
build_log="$(mktemp)"
if ! cmake --build build -j "$(nproc)" --target figures figures_sprites figures-headless \
  figures-bench make_sprites kernel_generator >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  echo "build.sh: the build failed" >&2
  exit 1
fi
rm -f "$build_log"
cat <<'DONE'
built:
  build/window/figures          the demo
  build/runner/figures-headless the simulation without a window
  build/bench/figures-bench     the benchmarks
  build/tools/make_sprites      draws the fourteen pictures
  build/tools/kernel_generator  prints the evaluation derived for the model
DONE

#!/usr/bin/env bash
# Measures how one evaluation of a model whose tree is data scales with its bodies, and draws it.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tools/plot_bodies.sh [OUTPUT.png]
Runs figures-bench's chains of 4, 16, 64 and 256 bodies (sixteen figures at the widest lanes
on one thread) and plots nanoseconds per figure and evaluation, and per body, against the number
of bodies into OUTPUT.png (default: build/bodies.png). Takes about a minute.
USAGE
}

out="build/bodies.png"
case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    echo "plot_bodies.sh: unknown option '$1'" >&2
    usage >&2
    exit 2
    ;;
  "") ;;
  *) out="$1" ;;
esac
if [ $# -gt 1 ]; then
  echo "plot_bodies.sh: one output file at most, not '$*'" >&2
  usage >&2
  exit 2
fi
# The output is named from where the script was started; the build runs from the root.
case "$out" in
  /*) ;;
  *) [ "$out" = "build/bodies.png" ] || out="$PWD/$out" ;;
esac
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

bash scripts/install-deps.sh build plot
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target figures-bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/bench/figures-bench --benchmark_filter='BM_treeChain' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/runs.csv" 2>/dev/null

# name,...,ns_per_figure_evaluation (last column): medians, with the cost per body.
awk -F, '/_median/ {
    match($1, /bodies:[0-9]+/); bodies = substr($1, RSTART + 7, RLENGTH - 7)
    print bodies, $NF, $NF / bodies
  }' "$work/runs.csv" >"$work/chains.dat"
cat "$work/chains.dat"

gnuplot <<GNUPLOT
set terminal pngcairo size 720,420 font ",11"
set output "$out"
set title "One evaluation of a chain whose tree is data (widest lanes, one thread)"
set xlabel "bodies"
set ylabel "ns per figure and evaluation"
set y2label "ns per body"
set logscale xy
set xrange [3:300]
set y2range [0:40]
set ytics nomirror
set y2tics
set grid
set key top left
plot "$work/chains.dat" using 1:2 with linespoints linewidth 2 pointtype 7 title "per figure", \
     "$work/chains.dat" using 1:3 axes x1y2 with linespoints linewidth 2 pointtype 5 title "per body"
GNUPLOT
echo "wrote $out"

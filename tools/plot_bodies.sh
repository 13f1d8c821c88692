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

source "$(dirname "$0")/plot_common.sh"
plot_output plot_bodies.sh build/bodies.png "$@"
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

build_bench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bench_medians 'BM_treeChain' "$work/runs.csv"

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

#!/usr/bin/env bash
# Measures how the stepping scales with the number of figures and draws it.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tools/plot_scaling.sh [OUTPUT.png]
Runs the scaling benchmarks of figures-bench (grids of 10 by 10 up to 300 by 300, on one
thread and on every processor) and plots nanoseconds per figure step against the number of
figures into OUTPUT.png (default: build/scaling.png). Takes a few minutes.
USAGE
}

source "$(dirname "$0")/plot_common.sh"
plot_output plot_scaling.sh build/scaling.png "$@"
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

build_bench
echo "running the scaling benchmarks (a few minutes)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bench_medians 'BM_scaling' "$work/runs.csv"

# name,iterations,real_time,cpu_time,time_unit,...,ns_per_figure_step (last column): medians.
awk -F, '/_median/ {
    match($1, /threads:[0-9]+/); threads = substr($1, RSTART + 8, RLENGTH - 8)
    match($1, /side:[0-9]+/); side = substr($1, RSTART + 5, RLENGTH - 5)
    print threads, side * side, $NF > ("'"$work"'/threads" threads ".dat")
  }' "$work/runs.csv"

plots=()
for f in "$work"/threads*.dat; do
  n="${f##*/threads}"
  n="${n%.dat}"
  plots+=("'$f' using 2:3 with linespoints linewidth 2 pointtype 7 title '$n thread(s)'")
done
gnuplot <<GNUPLOT
set terminal pngcairo size 720,420 font ",11"
set output "$out"
set title "Stepping cost per figure (specialised kernel, widest lanes)"
set xlabel "figures"
set ylabel "ns per figure step (3 evaluations)"
set logscale x
set xrange [60:200000]
set format x "%.0f"
set yrange [0:*]
set grid
set key top right
plot $(IFS=,; echo "${plots[*]}")
GNUPLOT
echo "wrote $out"

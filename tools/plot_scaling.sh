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

out="build/scaling.png"
case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    echo "plot_scaling.sh: unknown option '$1'" >&2
    usage >&2
    exit 2
    ;;
  "") ;;
  *) out="$1" ;;
esac
if [ $# -gt 1 ]; then
  echo "plot_scaling.sh: one output file at most, not '$*'" >&2
  usage >&2
  exit 2
fi
# The output is named from where the script was started; the build runs from the root.
case "$out" in
  /*) ;;
  *) [ "$out" = "build/scaling.png" ] || out="$PWD/$out" ;;
esac
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

bash scripts/install-deps.sh build plot
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target figures-bench >/dev/null
echo "running the scaling benchmarks (a few minutes)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/bench/figures-bench --benchmark_filter='BM_scaling' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/runs.csv" 2>/dev/null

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

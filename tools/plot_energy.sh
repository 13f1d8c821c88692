#!/usr/bin/env bash
# Steps the undamped double pendulum by the figure's scheme and by the fourth-order one, and draws
# how far each one's energy moves from where it started.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tools/plot_energy.sh [OUTPUT.png]
Runs figures-headless --trace on models/double_pendulum.urdf for 600 s of physics (28,572 steps,
one figure), once as the file says (the fourth-order scheme in 24 substeps) and once with the
figure's scheme, and plots |E(t) - E(0)| of each, scaled by the model's weight times its reach,
on a log scale into OUTPUT.png (default: build/energy.png). Takes about ten seconds.
USAGE
}

source "$(dirname "$0")/plot_common.sh"
plot_output plot_energy.sh build/energy.png "$@"
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

build_headless

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
model=models/double_pendulum.urdf
# The same file, stepped by the figure's scheme.
sed 's|<robot name="double_pendulum" xmlns:figures="https://figures.example/urdf">|&<figures:stepping scheme="figure"/>|' \
  "$model" >"$work/figure_scheme.urdf"
for run in fourth:"$model" figure:"$work/figure_scheme.urdf"; do
  build/runner/figures-headless --model "${run#*:}" --grid 1 --steps 28572 --quiet \
    --trace "$work/${run%%:*}.csv"
done

# Weight times reach: 1.5 kg at 9.80665 m/s^2, the lower rod's centre 1.4 m from the pivot.
scale=$(awk 'BEGIN { print 1.5 * 9.80665 * 1.4 }')
for run in fourth figure; do
  awk -F, -v s="$scale" 'NR == 2 { e0 = $5 } NR > 2 { d = $5 - e0; if (d < 0) d = -d;
    if (d > 0) print $2, d / s }' "$work/$run.csv" >"$work/$run.dat"
done

gnuplot <<GNUPLOT
set terminal pngcairo size 720,420 font ",11"
set output "$out"
set title "Undamped double pendulum: energy error over ten minutes of physics"
set xlabel "physics time (s)"
set ylabel "|E(t) - E(0)| / (weight x reach)"
set logscale y
set format y "10^{%L}"
set key bottom right
set grid
plot "$work/figure.dat" every 10 with lines lw 2 title "the figure's scheme (3 evaluations a step)", \
     "$work/fourth.dat" every 10 with lines lw 2 title "fourth order, 24 substeps (96 evaluations)"
GNUPLOT
echo "wrote $out"

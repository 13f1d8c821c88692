#!/usr/bin/env bash
# A grid of undamped double pendulums started a nanoradian apart: how far neighbours part over
# time, with the exponential rate fitted to their growth (the largest Lyapunov exponent).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tools/plot_divergence.sh [OUTPUT.png]
Runs figures-headless --trace on models/double_pendulum.urdf with its upper rod released at
2.5 rad (where the motion is chaotic; the file's 1.2 rad swings almost regularly), ten by ten
figures each started 1e-9 rad further than the one before, for 63 s of physics, and plots the logarithm of the
neighbours' distance in state space against physics' time, with a straight line fitted while it
is below 1e-3 (before the figures are far apart): its slope is the largest Lyapunov exponent.
Into OUTPUT.png (default: build/divergence.png). Takes a few seconds.
USAGE
}

source "$(dirname "$0")/plot_common.sh"
plot_output plot_divergence.sh build/divergence.png "$@"
cd "$(dirname "$0")/.."
mkdir -p "$(dirname "$out")"

build_headless

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sed 's|<figures:initial angle="1.2" velocity="0"/>|<figures:initial angle="2.5" velocity="0"/>|' \
  models/double_pendulum.urdf >"$work/high.urdf"
grep -q 'angle="2.5"' "$work/high.urdf"
build/runner/figures-headless --model "$work/high.urdf" --grid 10 --spread 1e-9 \
  --steps 3000 --quiet --trace "$work/trace.csv"
# time, ln(distance); the fit takes the samples below 1e-3.
awk -F, 'NR > 1 && $6 > 0 { print $2, log($6), ($6 < 1e-3) }' "$work/trace.csv" >"$work/all.dat"
awk '$3 == 1' "$work/all.dat" >"$work/growth.dat"

gnuplot <<GNUPLOT
set terminal pngcairo size 720,420 font ",11"
set output "$out"
f(x) = a + b * x
set fit quiet
set fit logfile "/dev/null"
fit f(x) "$work/growth.dat" using 1:2 via a, b
set title sprintf("Double pendulums from 2.5 rad, 1e-9 rad apart: largest Lyapunov exponent %.2f /s", b)
set xlabel "physics time (s)"
set ylabel "ln(distance in state space)"
set key bottom right
set grid
plot "$work/all.dat" using 1:2 every 5 with lines lw 2 title "ln of the neighbours' distance", \
     "$work/growth.dat" using 1:(f(\$1)) with lines lw 2 dt 2 title sprintf("fit: slope %.2f /s", b)
GNUPLOT
echo "wrote $out"

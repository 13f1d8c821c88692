#!/usr/bin/env bash
# How the page steps the figures in headless Chromium (software WebGL) as scripts/serve.py serves
# it (cross-origin isolated, so with threads): the built-in figure at a grid of SIDE a side in
# real time, with one thread and one lane, two lanes, two threads, and two of each, in turn,
# ROUNDS times. For each run: the cost of a step of every figure over the last second, the frames
# a second and the rate of physics' time. Prints every run, then the medians.
#   scripts/page_threads_bench.sh [--rounds N] [--seconds S] [--side SIDE]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
seconds=6
side=100
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds | --seconds | --side)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || {
        echo "page_threads_bench.sh: $1 needs a whole number of at least 1, not '${2:-}'" >&2
        exit 2
      }
      case "$1" in --rounds) rounds=$2 ;; --seconds) seconds=$2 ;; --side) side=$2 ;; esac
      shift
      ;;
    -h | --help)
      sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "page_threads_bench.sh: unknown argument '$1' (--rounds N, --seconds S, --side SIDE)" >&2
      exit 2
      ;;
  esac
  shift
done
[ "$side" -le 100 ] || { echo "page_threads_bench.sh: --side is at most 100" >&2; exit 2; }

. scripts/window_and_page.sh

echo "machine: $(nproc) processors, $(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "round threads lanes  step ms   fps  physics"
for round in $(seq "$rounds"); do
  for way in "1 1" "1 2" "2 1" "2 2"; do
    read -r threads lanes <<<"$way"
    page=$(NODE_PATH="$node_dir/node_modules" node tools/page_speed.cjs "http://127.0.0.1:$port/" \
      "?grid=$side&speed=1&threads=$threads&lanes=$lanes" "$seconds") ||
      page="fps nan scr nan steps_scr nan cpu nan step_us nan threads $threads lanes $lanes"
    read -r _ fps _ _ _ scr_rate _ _ _ micros _ <<<"$page"
    # Physics' own time runs at twice the SCR's clock (a step advances 21 ms, SCR counts 10.5).
    physics=$(awk -v r="$scr_rate" 'BEGIN { printf "%.3f", 2 * r }')
    printf '%-5s %7s %5s %8s %5s %8s\n' "$round" "$threads" "$lanes" \
      "$(awk -v u="$micros" 'BEGIN { printf "%.2f", u / 1000 }')" "$fps" "$physics"
    echo "$threads $lanes $micros $fps $physics" >>"$work/runs"
  done
done

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    threads, lanes, *values = line.split()
    runs.setdefault((threads, lanes), []).append([float(v) for v in values])
print()
print("medians threads lanes  step ms   fps  physics")
for (threads, lanes), rows in runs.items():
    m = [statistics.median([r[i] for r in rows if r[i] == r[i]] or [float("nan")]) for i in range(3)]
    print(f"{'':8}{threads:>7}{lanes:>6}{m[0] / 1000:>9.2f}{m[1]:>6.1f}{m[2]:>9.3f}")
PY

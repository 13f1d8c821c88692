#!/usr/bin/env bash
# The figures in real time, at grids of 10, 32 and 100 a side: the window on a virtual display
# (Xvfb, Mesa's software renderer) and the page in headless Chromium (software WebGL), in turn,
# ROUNDS times. For each run: the frames a second that the program counted, SCR over the last 5
# seconds, and the processors it used (for the window also those of its drawing threads, Mesa's
# llvmpipe, apart; and the window at a tenth of real time, whose 60 frames a second cost nearly
# what they cost in real time with a tenth of the steps). Prints every run, then the medians.
#   scripts/pace_bench.sh [--rounds N] [--seconds S] [--sides "10 32 100"]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
seconds=8
sides="10 32 100"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds | --seconds)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || {
        echo "pace_bench.sh: $1 needs a whole number of at least 1, not '${2:-}'" >&2
        exit 2
      }
      if [ "$1" = --rounds ]; then rounds=$2; else seconds=$2; fi
      shift
      ;;
    --sides)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9\ ]+$ ]] || {
        echo "pace_bench.sh: --sides needs grid sides, as \"10 32 100\", not '${2:-}'" >&2
        exit 2
      }
      sides=$2
      shift
      ;;
    -h | --help)
      sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "pace_bench.sh: unknown argument '$1' (--rounds N, --seconds S, --sides LIST)" >&2
      exit 2
      ;;
  esac
  shift
done
[ "$seconds" -ge 6 ] || { echo "pace_bench.sh: --seconds must be 6 or more (5 are measured)" >&2; exit 2; }

. scripts/window_and_page.sh

# Processor clock ticks (100 a second) of a process, and of its threads named llvmpipe-*.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
drawing_ticks() {
  local total=0 t
  for t in /proc/"$1"/task/*; do
    grep -q '^llvmpipe' "$t/comm" 2>/dev/null || continue
    total=$((total + $(awk '{ print $14 + $15 }' "$t/stat")))
  done
  echo "$total"
}

# One window run: prints "FPS SCR CPU DRAWING_CPU" over its last 5 seconds.
window_run() {  # window_run SIDE SPEED
  local stats="$work/stats" pid t0 d0 t1 d1
  rm -f "$stats"
  (cd build/window && exec ./figures --grid "$1" --speed "$2" --stats "$stats" >/dev/null 2>&1) &
  pid=$!
  sleep $((seconds - 5))
  t0=$(ticks "$pid")
  d0=$(drawing_ticks "$pid")
  sleep 5
  t1=$(ticks "$pid")
  d1=$(drawing_ticks "$pid")
  # q ends it and writes the stats; asked again while it lives, for up to 20 seconds, before it is
  # killed (a run without stats counts as nan, left out of the medians).
  local tries=0 fps=nan scr=nan
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 20 ]; do
    xdotool search --name 'figures$' key q >/dev/null 2>&1 || true
    sleep 1
    tries=$((tries + 1))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -s "$stats" ] && read -r _ fps _ scr _ <"$stats"
  echo "$fps $scr $(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 500 }') \
$(awk -v a="$d0" -v b="$d1" 'BEGIN { print (b - a) / 500 }')"
}

echo "machine: $(nproc) processors, $(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
echo "round side  window fps  SCR    cpu  drawing  | at 0.1: fps  cpu  | page fps  SCR    cpu"
for round in $(seq "$rounds"); do
  for side in $sides; do
    read -r wfps wscr wcpu wdraw <<<"$(window_run "$side" 1)"
    read -r sfps _ scpu _ <<<"$(window_run "$side" 0.1)"
    page=$(NODE_PATH="$node_dir/node_modules" node tools/page_speed.cjs \
      "http://127.0.0.1:$port/" "?grid=$side&speed=1" "$seconds") ||
      page="fps nan scr nan steps_scr nan cpu nan"
    read -r _ pfps _ _ _ pscr _ pcpu _ <<<"$page"
    printf '%-5s %-5s %10s %6s %6s %8s | %11s %5s  | %8s %6s %6s\n' "$round" "$side" "$wfps" \
      "$wscr" "$wcpu" "$wdraw" "$sfps" "$scpu" "$pfps" "$pscr" "$pcpu"
    echo "$side $wfps $wscr $wcpu $wdraw $sfps $scpu $pfps $pscr $pcpu" >>"$work/runs"
  done
done

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    side, *values = line.split()
    runs.setdefault(int(side), []).append([float(v) for v in values])
print()
print("medians  window fps  SCR    cpu  drawing  | at 0.1: fps  cpu  | page fps  SCR    cpu")
for side in sorted(runs):
    m = [statistics.median([r[i] for r in runs[side] if r[i] == r[i]] or [float("nan")])
         for i in range(9)]
    print(f"side {side:<4}{m[0]:>10.1f}{m[1]:>6.3f}{m[2]:>6.2f}{m[3]:>9.2f} | "
          f"{m[4]:>11.1f}{m[5]:>5.2f}  | {m[6]:>8.1f}{m[7]:>6.3f}{m[8]:>6.2f}")
PY

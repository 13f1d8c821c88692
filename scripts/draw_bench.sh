#!/usr/bin/env bash
# How fast each way of drawing runs: the window on a virtual display (Xvfb, Mesa's software
# renderer) and the page in headless Chromium (software WebGL), immediate against batched,
# interleaved in one sitting. Prints each run, then medians and the median of the pairs' ratios.
#   scripts/draw_bench.sh [--pairs N] [--seconds S]
# The window's milliseconds per frame come from its own report: at 3 steps per redraw a frame
# stands for 3 * 0.0105 simulated seconds, so it takes 31.5 / SCR milliseconds of wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=5
seconds=8
while [ $# -gt 0 ]; do
  case "$1" in
    --pairs | --seconds)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || {
        echo "draw_bench.sh: $1 needs a whole number of at least 1, not '${2:-}'" >&2
        exit 2
      }
      if [ "$1" = --pairs ]; then pairs=$2; else seconds=$2; fi
      shift
      ;;
    -h | --help)
      sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "draw_bench.sh: unknown argument '$1' (--pairs N, --seconds S)" >&2
      exit 2
      ;;
  esac
  shift
done

. scripts/window_and_page.sh

# The window's last SCR after running for the given seconds.
window_scr() {
  (cd build/window && timeout "$seconds" ./figures --draw "$1" 2>/dev/null || true) | tail -n 1 |
    sed 's/^SCR=//'
}

echo "pair  way        window SCR  ms/frame   page fps  page SCR"
for pair in $(seq "$pairs"); do
  for way in immediate batched; do
    scr=$(window_scr "$way")
    page=$(NODE_PATH="$node_dir/node_modules" node tools/page_speed.cjs \
      "http://127.0.0.1:$port/" "?draw=$way&speed=fast" "$seconds")
    read -r _ fps _ page_scr _ <<<"$page"
    printf '%-5s %-10s %10s %9.2f %10s %9s\n' "$pair" "$way" "$scr" \
      "$(awk -v s="$scr" 'BEGIN { print 31.5 / s }')" "$fps" "$page_scr"
    echo "$pair $way $scr $fps $page_scr" >>"$work/runs"
  done
done

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    pair, way, scr, fps, page_scr = line.split()
    runs.setdefault(way, []).append((float(scr), float(fps), float(page_scr)))
imm, bat = runs["immediate"], runs["batched"]
median = statistics.median
print()
print("medians             immediate   batched   ratio (median of pairs)")
for i, name in enumerate(["window SCR", "page frames/s", "page SCR"]):
    ratio = median(b[i] / a[i] for a, b in zip(imm, bat))
    print(f"{name:<18}{median(r[i] for r in imm):>10.2f}{median(r[i] for r in bat):>10.2f}{ratio:>10.2f}")
print(f"{'window ms/frame':<18}{median(31.5 / r[0] for r in imm):>10.2f}"
      f"{median(31.5 / r[0] for r in bat):>10.2f}")
PY

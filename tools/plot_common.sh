# What the plotting tools share, sourced by tools/plot_*.sh (each defines its own usage): the one
# optional output file, and figures-bench built and run for the medians of its benchmarks.

# plot_output NAME DEFAULT [ARGS...]: the output file into $out, made absolute where it was named
# (it is read from where the script was started; the build runs from the root). -h prints the
# usage, status 0; a bad argument says so with the usage, status 2.
plot_output() {
  local name=$1 default=$2
  shift 2
  out=$default
  case "${1:-}" in
    -h | --help)
      usage
      exit 0
      ;;
    -*)
      echo "$name: unknown option '$1'" >&2
      usage >&2
      exit 2
      ;;
    "") ;;
    *) out="$1" ;;
  esac
  if [ $# -gt 1 ]; then
    echo "$name: one output file at most, not '$*'" >&2
    usage >&2
    exit 2
  fi
  case "$out" in
    /*) ;;
    *) [ "$out" = "$default" ] || out="$PWD/$out" ;;
  esac
}

# build_bench: gnuplot and the build's packages, and figures-bench built (Release, build/).
# Run from the root.
build_bench() {
  bash scripts/install-deps.sh build plot
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$(nproc)" --target figures-bench >/dev/null
}

# build_headless: gnuplot and the build's packages, and figures-headless built (Release, build/).
# Run from the root.
build_headless() {
  bash scripts/install-deps.sh build plot
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$(nproc)" --target figures-headless >/dev/null
}

# bench_medians FILTER CSV: the benchmarks that FILTER selects, five repetitions each, their
# medians (and the other aggregates) as CSV into the file CSV.
bench_medians() {
  build/bench/figures-bench --benchmark_filter="$1" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$2" 2>/dev/null
}

#!/usr/bin/env bash
# The same bits on every platform. Builds one variant of the program in WORK/VARIANT and checks
# that a chaotic run (3000 idle calls with all four keys on a 7 by 7 grid) dumps, at every lane
# width, kernel and thread count it has, the bytes of the committed chaotic_run.txt (made with
# the correctly rounded sine table), or, for the default table, the bytes of this machine's
# default build; and that the dump written to a file (new, replacing one, by an absolute path)
# has the bytes written to standard output.
#   check.sh VARIANT SOURCE WORK REFERENCE_RUNNER
# VARIANT:
#   gcc-exact     x86-64 with GCC and the correctly rounded table
#   clang-exact   x86-64 with Clang and the correctly rounded table; also builds and runs the
#                 core's tests with Clang
#   arm64         ARM64 (cross compiler, run under qemu-user): the core's tests with the default
#                 table, whose dump must equal the x86-64 one (both glibc), and the correctly
#                 rounded table's dump (the generic kernel at 2 lanes only: slow under qemu)
#   wasm-exact    WebAssembly (Emscripten, run by node) with the correctly rounded table
# REFERENCE_RUNNER: this machine's default build of figures-headless.
set -euo pipefail
variant=$1
source=$2
work=$3/$variant
reference_runner=$4
expected=$source/tests/platforms/chaotic_run.txt
run=(--grid 7 --steps 3000 --key 200:left --key 700:down --key 1200:right --key 1900:up
     --key 2400:left --quiet --dump -)
short=(--grid 5 --steps 300 --key 100:left --quiet)

# The core's tests of a build, their output only where they fail.
core_tests() {
  local log
  log=$(mktemp)
  if ctest --test-dir "$1" -L core -j "$(nproc)" --output-on-failure >"$log" 2>&1; then
    grep 'tests passed' "$log"
  else
    cat "$log"
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# The build's own output only when it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "failed: $*"
    exit 1
  fi
  rm -f "$log"
}

build() {  # build DIR TARGETS... -- CONFIGURE_ARGS...
  local dir=$1
  shift
  local targets=()
  while [ "$1" != "--" ]; do
    targets+=("$1")
    shift
  done
  shift
  quietly cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DFIGURES_WINDOW=OFF "$@"
  quietly cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
}

failures=0
compared=0
# check NAME EXPECTED_FILE RUNNER... : the runner's dump of the chaotic run is the file's bytes
# (a runner that fails gives other bytes).
check() {
  local name=$1 file=$2
  shift 2
  compared=$((compared + 1))
  if "$@" "${run[@]}" | cmp -s - "$file"; then
    echo "same bytes: $name"
  else
    echo "DIFFERENT: $name"
    failures=$((failures + 1))
  fi
}

# dump_file NAME RUNNER... : the runner writes its dump to a file, new (named from the working
# folder), replacing an old one, and by an absolute path, each the bytes that it writes to -.
dump_file() {
  local name=$1 folder=$work/dump-file how
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  "$@" "${short[@]}" --dump - >"$folder/standard-output.txt" || true
  for how in new replaced absolute; do
    compared=$((compared + 1))
    case $how in
      new | replaced) (cd "$folder" && "$@" "${short[@]}" --dump dump.txt) ;;
      absolute) "$@" "${short[@]}" --dump "$folder/absolute.txt" ;;
    esac >"$folder/said.txt" 2>&1 || true
    local file=$folder/dump.txt
    [ "$how" = absolute ] && file=$folder/absolute.txt
    if [ -s "$folder/standard-output.txt" ] && cmp -s "$file" "$folder/standard-output.txt"; then
      echo "same bytes in a file: $name, $how"
    else
      echo "DIFFERENT in a file: $name, $how: $(head -n 1 "$folder/said.txt")"
      failures=$((failures + 1))
    fi
  done
}

# Every width this processor runs, with the given kernels and thread counts. A width is left
# out only where the runner says that this processor lacks it; a runner that fails otherwise
# fails the check.
matrix() {  # matrix NAME EXPECTED_FILE KERNELS THREAD_COUNTS RUNNER...
  local name=$1 file=$2 kernels=$3 threads=$4 probe
  shift 4
  for lanes in 1 2 4 8; do
    if ! probe=$("$@" --lanes "$lanes" --steps 0 --quiet 2>&1); then
      if [[ "$probe" == *"this processor runs at most"* ]]; then
        echo "left out: $name, $lanes lanes (not on this processor)"
      else
        echo "FAILED: $name, $lanes lanes: $probe"
        failures=$((failures + 1))
      fi
      continue
    fi
    for kernel in $kernels; do
      for t in $threads; do
        check "$name, $lanes lanes, $kernel, $t thread(s)" "$file" "$@" --lanes "$lanes" \
          --kernel "$kernel" --threads "$t"
      done
    done
  done
}

case "$variant" in
  gcc-exact)
    build "$work" figures-headless -- -DFIGURES_EXACT_SINE=ON -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER=g++
    matrix "x86-64 GCC" "$expected" "generic specialised" "1 2 3" "$work/runner/figures-headless"
    dump_file "x86-64 GCC" "$work/runner/figures-headless"
    ;;
  clang-exact)
    build "$work" figures-headless core_tests allocation_tests kernel_generator -- \
      -DFIGURES_EXACT_SINE=ON -DBUILD_TESTING=ON -DCMAKE_CXX_COMPILER=clang++
    core_tests "$work"
    matrix "x86-64 Clang" "$expected" "generic specialised" "1 2 3" \
      "$work/runner/figures-headless"
    dump_file "x86-64 Clang" "$work/runner/figures-headless"
    ;;
  arm64)
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake")
    emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
    build "$work/default" figures-headless core_tests allocation_tests kernel_generator -- \
      "${toolchain[@]}" -DBUILD_TESTING=ON
    core_tests "$work/default"
    "$reference_runner" "${run[@]}" >"$work/x86-64-default.txt"
    check "ARM64 default table, as x86-64's" "$work/x86-64-default.txt" \
      "${emulator[@]}" "$work/default/runner/figures-headless"
    build "$work/exact" figures-headless -- "${toolchain[@]}" -DFIGURES_EXACT_SINE=ON \
      -DBUILD_TESTING=OFF
    # Under the emulator the generic kernel takes half a minute a run: at NEON's width only.
    matrix "ARM64" "$expected" "specialised" "1" "${emulator[@]}" "$work/exact/runner/figures-headless"
    check "ARM64, 2 lanes, generic, 1 thread" "$expected" "${emulator[@]}" \
      "$work/exact/runner/figures-headless" --lanes 2 --kernel generic --threads 1
    check "ARM64, 2 lanes, specialised, 2 threads" "$expected" "${emulator[@]}" \
      "$work/exact/runner/figures-headless" --lanes 2 --threads 2
    dump_file "ARM64" "${emulator[@]}" "$work/exact/runner/figures-headless"
    ;;
  wasm-exact)
    # emcmake names its own toolchain and emulator; the build replaces the emulator (see the
    # top CMakeLists.txt).
    quietly emcmake cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DFIGURES_WINDOW=OFF -DFIGURES_EXACT_SINE=ON
    quietly cmake --build "$work" -j "$(nproc)" --target figures-headless
    matrix "WebAssembly" "$expected" "generic specialised" "1" node "$work/runner/figures-headless.js"
    dump_file "WebAssembly" node "$work/runner/figures-headless.js"
    # Without threads: a number asked for is refused as such, anything else as not a number.
    for args in "--grid 5 --threads x:needs a whole number, not 'x'" \
                "--threads 2:this build has no threads"; do
      said=$(node "$work/runner/figures-headless.js" ${args%%:*} 2>&1 >/dev/null | head -n 1) || true
      if [[ "$said" == *"${args#*:}"* ]]; then
        echo "says why: ${args%%:*}"
      else
        echo "WRONG MESSAGE for ${args%%:*}: $said"
        failures=$((failures + 1))
      fi
    done
    # With threads (shared memory, as the page has them where it may): the same bytes on 1 to 3.
    quietly emcmake cmake -S "$source" -B "$work/threads" -DCMAKE_BUILD_TYPE=Release \
      -DFIGURES_WINDOW=OFF -DFIGURES_EXACT_SINE=ON -DFIGURES_WEB_THREADS=ON
    quietly cmake --build "$work/threads" -j "$(nproc)" --target figures-headless
    matrix "WebAssembly with threads" "$expected" "specialised" "1 2 3" node \
      "$work/threads/runner/figures-headless.js"
    ;;
  *)
    echo "check.sh: unknown variant '$variant'" >&2
    exit 2
    ;;
esac
[ "$compared" -gt 0 ] || { echo "compared nothing"; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures runs failed or gave other bytes"; exit 1; }

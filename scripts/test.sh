#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh              Release build in build/, with the checks of other platforms
#                                and compilers (ctest -L platforms), which build beside it
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build display peer urdf exact platforms web browser

dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIGURES_SANITIZE=ON)
fi

# The tests' seams (a write that waits where a test says) are built into these programs.
cmake -S . -B "$dir" "${flags[@]}" -DFIGURES_WINDOW=ON -DBUILD_TESTING=ON -DFIGURES_TEST_SEAMS=ON \
  >/dev/null
cmake --build "$dir" -j "$(nproc)"
# The tests that ctest's last run skipped, each with the reason its output gives.
skipped_tests() {
  awk '/: Skipped$/ {
      getline reason; getline name
      sub(/^\[  SKIPPED \] /, "", name); sub(/ \([0-9]+ ms\)$/, "", name)
      print "  " name ": " reason
    }' "$dir/Testing/Temporary/LastTest.log"
}

# The tests of this build side by side; then, one at a time, those that build other variants
# beside it and keep every processor busy (platforms, web), so that the window tests, which wait
# for a window and its reports, never run on a starved machine.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -LE 'platforms|web'
why=$(skipped_tests)
if [ "$dir" = build ]; then  # the sanitizer build has none of them
  ctest --test-dir "$dir" --output-on-failure -L 'platforms|web'
  why+=$'\n'$(skipped_tests)
fi
if [ -n "${why//$'\n'/}" ]; then
  echo "skipped tests, and why:"
  printf '%s\n' "$why" | sed '/^$/d'
fi

#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh              Release build in build/, with the checks of other platforms
#                                and compilers (ctest -L platforms), which build beside it
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build display peer exact platforms web browser

dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIGURES_SANITIZE=ON)
fi

cmake -S . -B "$dir" "${flags[@]}" -DFIGURES_WINDOW=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

# ctest lists the tests that were skipped; each one's output says why.
why=$(awk '/: Skipped$/ {
    getline reason; getline name
    sub(/^\[  SKIPPED \] /, "", name); sub(/ \([0-9]+ ms\)$/, "", name)
    print "  " name ": " reason
  }' "$dir/Testing/Temporary/LastTest.log")
if [ -n "$why" ]; then
  echo "skipped tests, and why:"
  echo "$why"
fi

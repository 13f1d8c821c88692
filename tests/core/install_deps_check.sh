#!/usr/bin/env bash
# scripts/install-deps.sh names each missing package once, however many of the groups asked for
# name it: run as a user who is not root, on a machine where dpkg knows no package (both faked),
# it says what is missing and stops.
#   install_deps_check.sh SOURCE
set -euo pipefail
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
chmod +x "$fake/dpkg-query" "$fake/id"
said=$(PATH="$fake:$PATH" bash "$1/scripts/install-deps.sh" build web platforms browser 2>&1) && {
  echo "it did not stop: $said"
  exit 1
}
line=$(grep '^missing Debian packages: ' <<<"$said") || { echo "it did not say what is missing: $said"; exit 1; }
repeated=$(tr ' ' '\n' <<<"${line#missing Debian packages: }" | sort | uniq -d)
if [ -n "$repeated" ]; then
  echo "named more than once: $repeated"
  exit 1
fi
grep -q ' emscripten ' <<<"$line " && echo "each of $(wc -w <<<"${line#*: }") packages named once"

#!/bin/sh
# The kernel generator's output checks: its usage for --help, and a failed last write (the
# file-size limit leaves room for every full buffer but not the last, partial one) makes it
# fail instead of passing unseen.
#   generator_output_check.sh FOLDER GENERATOR...   (the generator's command: it may start
#                                                    with an emulator)
set -u
folder=$1
shift
mkdir -p "$folder"

"$@" --help | head -n 1 | grep -q '^usage: kernel_generator' || {
  echo "--help does not print the usage"; exit 1; }

size=$("$@" | wc -c)
if [ $((size % 4096)) -eq 0 ]; then
  echo "the header is a whole number of buffers: no partial last write to test"; exit 1
fi
status=$(
  trap '' XFSZ
  ulimit -f $((size / 4096 * 8))
  "$@" >"$folder/header.h" 2>/dev/null
  echo $?
)
rm -f "$folder/header.h"
if [ "$status" -eq 0 ]; then
  echo "the generator reported success although its last write failed"; exit 1
fi
echo "a failed last write fails the generator (status $status)"

#!/bin/sh
# Every AVX instruction of a program lies in the kernels built for AVX2 or AVX-512, which run
# only where the processor has them: no function of another instruction set, and no inline
# function merged by the linker from an AVX build, may use one.
#   isa_check.sh PROGRAM
set -eu
listing="$(objdump -d --no-show-raw-insn -C "$1")"
# Functions with VEX or EVEX instructions (mnemonics v..., or ymm and zmm registers).
wide="$(printf '%s\n' "$listing" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $0; next }
  /\tv[a-z0-9]+[ \t]|%[yz]mm/ { print name }' | sort -u)"
outside="$(printf '%s\n' "$wide" | grep -v 'isa_lanes4::\|isa_lanes8::' || true)"
if [ -n "$outside" ]; then
  echo "AVX instructions outside the AVX kernels:"
  printf '%s\n' "$outside"
  exit 1
fi
# The check sees the kernels at all: the AVX-512 one uses zmm registers.
printf '%s\n' "$wide" | grep -q 'isa_lanes8::' || { echo "no AVX-512 kernel found"; exit 1; }
echo "AVX instructions only in $(printf '%s\n' "$wide" | wc -l) functions of the AVX kernels"

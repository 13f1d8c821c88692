#!/usr/bin/env bash
# The rooms' dependencies point down: every #include "ROOM/..." of a room's files names the room
# itself or one that it may use. Prints each include that runs the other way.
#   layers_check.sh SOURCE
set -euo pipefail
cd "$1"

# What each room may use, besides itself.
declare -A may_use=(
  [numerics]=""
  [spatial]="numerics"
  [model]="spatial numerics"
  [dynamics]="model spatial numerics"
  [stepping]="dynamics model spatial numerics"
  [platform]=""
  [urdf]="platform model spatial numerics"
  [app]="urdf platform stepping dynamics model spatial numerics"
  [runner]="app urdf platform stepping dynamics model spatial numerics"
  [render]="model spatial numerics"
  [window]="render app urdf platform stepping dynamics model spatial numerics"
)

wrong=0
checked=0
for room in "${!may_use[@]}"; do
  for file in "$room"/*.h "$room"/*.cpp; do
    [ -e "$file" ] || continue
    checked=$((checked + 1))
    while IFS= read -r used; do
      [ "$used" = "$room" ] && continue
      if ! [[ " ${may_use[$room]} " == *" $used "* ]]; then
        echo "$file includes $used/, above or beside $room/"
        wrong=$((wrong + 1))
      fi
    done < <(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file")
  done
done
[ "$checked" -gt 0 ] || { echo "no source files found in $PWD"; exit 1; }
echo "$checked files checked, $wrong includes run upward or sideways"
[ "$wrong" -eq 0 ]

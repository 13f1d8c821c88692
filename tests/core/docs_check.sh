#!/usr/bin/env bash
# The maps name what is there: every path, file, program, option and name of ours that
# docs/architecture.md and docs/algorithm.md write in backquotes exists in the sources. Names of
# other libraries are allowed by the list below. Prints each name that is not found.
#   docs_check.sh SOURCE
set -euo pipefail
cd "$1"

# Not ours, or made by the build: allowed without being found in the sources.
allowed=(
  double fmod                                  # C++ and its library
  glBegin glEnd glDrawElements gluLookAt       # OpenGL and GLU
  mj_forward mj_step                           # MuJoCo
  generated/stepping/derived_kernels.h         # written by the build (tools/kernel_generator)
)

# Every file of the sources; not the builds' folders.
files=$(find . \( -name 'build*' -o -name .git -o -name node_modules \) -prune -o -type f -print |
  sed 's|^\./||')
sources=$(grep -E '\.(h|cpp|inc|cjs|html|sh|txt)$|(^|/)CMakeLists\.txt$' <<<"$files")
[ -n "$sources" ] || { echo "no sources found in $PWD"; exit 1; }

# Whether word occurs as a whole word in the sources.
in_sources() {
  # shellcheck disable=SC2086
  grep -qwF -- "$1" $sources
}

missing=0
checked=0
for doc in docs/architecture.md docs/algorithm.md; do
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    checked=$((checked + 1))
    for a in "${allowed[@]}"; do [ "$name" = "$a" ] && continue 2; done
    found=false
    case "$name" in
      */* | *.h | *.cpp | *.md | *.sh | *.html | *.txt | *.inc | *.cjs)
        if [[ "$name" == */* ]]; then
          [ -e "${name%/}" ] && found=true
        else
          # A file named without its folder: one of that name somewhere.
          grep -q "\(^\|/\)${name//./\\.}\$" <<<"$files" && found=true
        fi
        ;;
      -D*=*)  # a build option
        name=${name#-D}
        in_sources "${name%%=*}" && found=true
        ;;
      -*)  # a program's option, perhaps with a value: its name
        grep -qF -- "\"${name%% *}\"" $sources && found=true
        ;;
      *::*)  # Class::member: both
        in_sources "${name%%::*}" && in_sources "${name##*::}" && found=true
        ;;
      *)
        if [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_-]*$ ]]; then
          in_sources "$name" && found=true
        else
          grep -qF -- "$name" $sources && found=true
        fi
        ;;
    esac
    if ! $found; then
      echo "$doc names \`$name\`, which is not in the sources"
      missing=$((missing + 1))
    fi
  done < <(grep -o '`[^`]*`' "$doc" | tr -d '`')
done
echo "$checked names checked, $missing not found"
[ "$missing" -eq 0 ]

#!/usr/bin/env bash
# Installs the Debian packages that a group of tasks needs, when any is missing.
#   install-deps.sh build     compiler tool chain, GoogleTest, Google Benchmark, CLI11, libacl,
#                             libattr (and their tools, for the tests), OpenGL, GLU, GLUT, libpng,
#                             rapidxml
#   install-deps.sh display   virtual display, key sender and screen capture (window tests, demo)
#   install-deps.sh fuzz      clang with libFuzzer
#   install-deps.sh format    clang-format
#   install-deps.sh peer      MuJoCo, the peer engine of the cross-checks and the benchmark
#   install-deps.sh urdf      urdfdom, against which the tests check the URDF reader
#   install-deps.sh plot      gnuplot, for tools/plot_scaling.sh
#   install-deps.sh exact     MPFR, against which the tests check the correctly rounded sine
#   install-deps.sh platforms Clang, the ARM64 cross compiler, qemu-user and Emscripten, for the
#                             checks of the same bits on other platforms and compilers
#   install-deps.sh web       Emscripten, node, python3 and CLI11, for the demo as a web page
#   install-deps.sh browser   Chromium and npm, for the test of the page in a real browser
#   install-deps.sh media     img2webp, for the README's animation (scripts/readme_media.sh)
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=(cmake g++ make libgtest-dev libbenchmark-dev libcli11-dev libacl1-dev libattr1-dev acl attr freeglut3-dev libglu1-mesa-dev libx11-dev libpng-dev librapidxml-dev libimgui-dev pkg-config) ;;
    display) packages+=(xvfb xauth xdotool x11-apps x11-utils x11-xserver-utils netpbm) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    format) packages+=(clang-format) ;;
    peer) packages+=(libmujoco-dev) ;;
    urdf) packages+=(liburdfdom-dev) ;;
    plot) packages+=(gnuplot-nox) ;;
    exact) packages+=(libmpfr-dev) ;;
    platforms) packages+=(clang g++-aarch64-linux-gnu qemu-user emscripten) ;;
    web) packages+=(emscripten nodejs python3 libcli11-dev) ;;
    browser)
      packages+=(chromium nodejs)
      # A node from elsewhere (NodeSource) brings its own npm: Debian's would replace that node.
      command -v npm >/dev/null || packages+=(npm)
      ;;
    media) packages+=(webp) ;;
    *)
      echo "install-deps.sh: unknown group '$group' (build, display, fuzz, format, peer, urdf, plot, exact, platforms, web, browser, media)" >&2
      exit 2
      ;;
  esac
done

# Each package once, though several groups name it.
missing=()
declare -A named=()
for p in "${packages[@]}"; do
  [ -n "${named[$p]:-}" ] && continue
  named[$p]=1
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them as root, for example with:" >&2
  echo "  su -c 'apt-get update && apt-get install -y ${missing[*]}'" >&2
  exit 1
fi
echo "installing Debian packages (${#missing[@]}, a minute or more): ${missing[*]}"
log="$(mktemp)"
if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install-deps.sh: installing ${missing[*]} failed" >&2
  exit 1
fi
rm -f "$log"
echo "installed ${missing[*]}"

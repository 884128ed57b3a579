#!/usr/bin/env bash
# Installs what the build needs.
#   tools/setup.sh          what ./play needs: the compiler, the libraries, the pack's fonts
#   tools/setup.sh test     that plus what ./test needs: test frameworks, Xvfb, validators, lintian,
#                           and the browser build's tools (tools/web/setup.sh: emscripten, chromium)
# When every entry below is found (by its probe), no package manager is asked at all, so a
# system of any kind with the dependencies installed builds too. Otherwise the missing Debian
# packages are installed with apt-get (through sudo when not root); without apt-get, the
# missing entries are named and set-up fails.
#
# An entry is a Debian package name, optionally followed by a probe that finds what it gives:
#   cmd:NAME (a program on PATH), pc:MODULE (a pkg-config module), font:FAMILY:STYLE (fontconfig).
# An entry without a probe is looked up with dpkg-query, or as a program where there is no dpkg.
set -euo pipefail

play_packages=(
  g++=cmd:c++
  cmake=cmd:cmake
  make=cmd:make
  pkg-config=cmd:pkg-config
  libsdl2-dev=pc:sdl2
  zlib1g-dev=pc:zlib
  libpng-dev=pc:libpng
  librsvg2-dev=pc:librsvg-2.0
  libcairo2-dev=pc:cairo
  libfreetype-dev=pc:freetype2
  libfontconfig-dev=pc:fontconfig
  fonts-dejavu-core=font:DejaVuSans:Bold
)

test_packages=(
  libgtest-dev=pc:gtest_main
  libgmock-dev=pc:gmock
  libbenchmark-dev=pc:benchmark
  libbox2d-dev=pc:box2d    # the world benchmark's peer engine (bench/, skipped without it)
  xvfb=cmd:xvfb-run        # screenshots of the real window: xvfb-run ./play
  xauth=cmd:xauth
  openbox=cmd:openbox      # the real-window test: a window manager for fullscreen,
  xdotool=cmd:xdotool      # keys typed into the window,
  x11-apps=cmd:xwd         # a screenshot of the screen,
  x11-utils=cmd:xprop      # and the window manager's readiness
  python3=cmd:python3      # reads the screenshot
  desktop-file-utils=cmd:desktop-file-validate
  appstream=cmd:appstreamcli
  groff-base=cmd:groff
  lintian=cmd:lintian
  dpkg-dev=cmd:dpkg-shlibdeps  # the package's run-time dependencies
  file=cmd:file                # cpack finds the programs to hand to dpkg-shlibdeps with it
  clang=cmd:clang++            # the fuzz targets (tools/fuzz.sh)
  libclang-rt-14-dev           # libFuzzer and clang's sanitizers
)

set_name="${1:-play}"
case "$set_name" in
  play) wanted=("${play_packages[@]}") ;;
  test) wanted=("${play_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/setup.sh [play|test]" >&2; exit 2 ;;
esac

has_dpkg() { command -v dpkg-query >/dev/null 2>&1; }

# True when what the entry stands for is there.
present() {
  local package="${1%%=*}" probe=""
  [[ "$1" == *=* ]] && probe="${1#*=}"
  case "$probe" in
    cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 ;;
    pc:*) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "${probe#pc:}" ;;
    font:*)
      local font="${probe#font:}" family style
      family="${font%%:*}"
      style="${font#*:}"
      command -v fc-match >/dev/null 2>&1 &&
        [ "$(fc-match -f '%{postscriptname}' ":postscriptname=$family-$style")" = "$family-$style" ] ;;
    "")
      if has_dpkg; then
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
      else
        command -v "$package" >/dev/null 2>&1
      fi ;;
    *) echo "tools/setup.sh: unknown probe '$probe' for $package" >&2; return 1 ;;
  esac
}

# The browser build's own set-up comes after the packages above.
finish() {
  if [ "$set_name" = test ]; then "$(dirname "$0")/web/setup.sh" test; fi
  exit 0
}

missing=()
for entry in "${wanted[@]}"; do
  present "$entry" || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && finish

# What an entry stands for, in words.
describe() {
  local package="${1%%=*}" probe=""
  [[ "$1" == *=* ]] && probe="${1#*=}"
  case "$probe" in
    cmd:*) echo "the program ${probe#cmd:} (Debian package $package)" ;;
    pc:*) echo "the library ${probe#pc:}, as pkg-config knows it (Debian package $package)" ;;
    font:*) echo "the font ${probe#font:} (Debian package $package)" ;;
    *) echo "the Debian package $package" ;;
  esac
}

if ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup.sh: missing, and no apt-get to install them with:" >&2
  for entry in "${missing[@]}"; do echo "  $(describe "$entry")" >&2; done
  echo "Install them with your system's package manager, then run this again." >&2
  exit 1
fi

packages=()
for entry in "${missing[@]}"; do packages+=("${entry%%=*}"); done
echo "Installing: ${packages[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >&2
finish

#!/usr/bin/env bash
# Installs what the build needs.
#   tools/setup.sh [play]      what ./play needs: the compiler, the libraries, the pack's fonts
#   tools/setup.sh test        that plus what ./test needs: test frameworks, Xvfb, validators, lintian,
#                              the clean-room tools, and the browser build's tools (tools/web/setup.sh)
#   tools/setup.sh test-build  play plus what building the tests and benchmarks needs (./test --build-only)
#   tools/setup.sh web-play|web-test   the browser build's packages (called by tools/web/setup.sh)
#   tools/setup.sh --check SET names every entry of SET that is missing and fails; installs nothing
# When every entry below is found (by its probes), no package manager is asked at all, so a
# system of any kind with the dependencies installed builds too. Otherwise the missing Debian
# packages are installed with apt-get (through sudo when not root); without apt-get, the
# missing entries are named and set-up fails. After installing, every probe is run again.
#
# An entry is a Debian package name, optionally followed by probes (comma-separated) that find
# what it gives: cmd:NAME (a program on PATH), pc:MODULE (a pkg-config module), font:NAME (a font
# by its exact PostScript name, through fontconfig), py:MODULE (a Python 3 module), node:MODULE
# (a node module, Debian's /usr/share/nodejs included). An entry without a probe is looked up
# with dpkg-query, or as a program where there is no dpkg.
# The pack's fonts are not listed here: every font that assets/fonts.manifest names is probed,
# and font_packages says which Debian package has it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

play_packages=(
  g++=cmd:c++
  cmake=cmd:cmake,cmd:cpack,cmd:ctest
  make=cmd:make
  pkg-config=cmd:pkg-config
  libsdl2-dev=pc:sdl2
  zlib1g-dev=pc:zlib
  libpng-dev=pc:libpng
  librsvg2-dev=pc:librsvg-2.0
  libcairo2-dev=pc:cairo
  libfreetype-dev=pc:freetype2
  libfontconfig-dev=pc:fontconfig
  fontconfig=cmd:fc-match     # the font probes below ask it
)

# The Debian package of every font the pack may take by PostScript name.
font_packages=(
  DejaVuSans-Bold=fonts-dejavu-core
  DejaVuSansMono-Bold=fonts-dejavu-core
  DejaVuSansCondensed-Bold=fonts-dejavu-extra
)

# Building the test programs and the benchmarks.
test_build_packages=(
  libgtest-dev=pc:gtest_main
  libgmock-dev=pc:gmock
  libbenchmark-dev=pc:benchmark
  libbox2d-dev=pc:box2d    # the world benchmark's peer engine (bench/, skipped without it)
)

# Running the tests.
test_packages=(
  xvfb=cmd:xvfb-run        # screenshots of the real window: xvfb-run ./play
  xauth=cmd:xauth
  openbox=cmd:openbox      # the real-window test: a window manager for fullscreen,
  xdotool=cmd:xdotool      # keys typed into the window,
  x11-apps=cmd:xwd         # a screenshot of the screen,
  x11-utils=cmd:xprop      # and the window manager's readiness
  python3=cmd:python3,py:struct  # reads the screenshot
  desktop-file-utils=cmd:desktop-file-validate
  appstream=cmd:appstreamcli
  groff-base=cmd:groff
  lintian=cmd:lintian
  dpkg-dev=cmd:dpkg-shlibdeps,cmd:dpkg-buildflags  # the package's flags and run-time dependencies
  file=cmd:file                # cpack finds the programs to hand to dpkg-shlibdeps with it
  git=cmd:git                  # the package's file dates come from the last commit
  clang=cmd:clang,cmd:clang++  # the fuzz targets (tools/fuzz.sh)
  libclang-rt-14-dev           # libFuzzer and clang's sanitizers
  mmdebstrap=cmd:mmdebstrap    # the clean-room check (tools/cleanroom.sh)
)

# The browser build (tools/web/setup.sh adds the zlib source and, for the tests, puppeteer-core).
web_play_packages=(
  emscripten=cmd:emcc,cmd:emcmake
  node-acorn=node:acorn        # emcc's JavaScript optimiser
  dpkg-dev=cmd:dpkg-source     # unpacks the zlib source
  nodejs=cmd:node
)
web_test_packages=(
  npm=cmd:npm
  chromium=cmd:chromium
)

check_only=0
if [ "${1:-}" = --check ]; then check_only=1; shift; fi
set_name="${1:-play}"
case "$set_name" in
  play | test | test-build) wanted=("${play_packages[@]}") ;;&
  test-build) wanted+=("${test_build_packages[@]}") ;;
  test) wanted+=("${test_build_packages[@]}" "${test_packages[@]}")
        # the browser's packages are installed by tools/web/setup.sh, and checked here
        if [ "$check_only" = 1 ]; then wanted+=("${web_play_packages[@]}" "${web_test_packages[@]}"); fi ;;
  web-play) wanted=("${web_play_packages[@]}") ;;
  web-test) wanted=("${web_play_packages[@]}" "${web_test_packages[@]}") ;;
  play) ;;
  *) echo "usage: tools/setup.sh [--check] [play|test|test-build|web-play|web-test]" >&2; exit 2 ;;
esac

# The pack's fonts, each as an entry with its package.
if [[ "$set_name" != web-* ]]; then
  while read -r font; do
    package=""
    for pair in "${font_packages[@]}"; do
      [ "${pair%%=*}" = "$font" ] && package="${pair#*=}"
    done
    if [ -z "$package" ]; then
      echo "tools/setup.sh: assets/fonts.manifest names the font $font, and font_packages in" \
           "tools/setup.sh has no Debian package for it" >&2
      exit 1
    fi
    wanted+=("$package=font:$font")
  done < <(awk '$1 == "font" { for (i = 3; i <= NF; i++) if ($i ~ /^fontconfig:/) print substr($i, 12) }' \
             "$root/assets/fonts.manifest" | sort -u)
fi

has_dpkg() { command -v dpkg-query >/dev/null 2>&1; }

# True when one probe finds what it stands for.
probe_ok() {
  local package="$1" probe="$2"
  case "$probe" in
    cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 ;;
    pc:*) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "${probe#pc:}" ;;
    font:*)
      local font="${probe#font:}"
      command -v fc-match >/dev/null 2>&1 &&
        [ "$(fc-match -f '%{postscriptname}' ":postscriptname=$font")" = "$font" ] ;;
    py:*) command -v python3 >/dev/null 2>&1 && python3 -c "import ${probe#py:}" >/dev/null 2>&1 ;;
    node:*)
      command -v node >/dev/null 2>&1 &&
        NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" \
          node -e 'require.resolve(process.argv[1])' "${probe#node:}" >/dev/null 2>&1 ;;
    "")
      if has_dpkg; then
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
      else
        command -v "$package" >/dev/null 2>&1
      fi ;;
    *) echo "tools/setup.sh: unknown probe '$probe' for $package" >&2; return 1 ;;
  esac
}

# The probes of an entry that find nothing, one a line (a bare package is its own probe).
failed_probes() {
  local package="${1%%=*}" probes="" probe
  [[ "$1" == *=* ]] && probes="${1#*=}"
  if [ -z "$probes" ]; then
    probe_ok "$package" "" || echo ""
    return 0
  fi
  IFS=, read -ra list <<<"$probes"
  for probe in "${list[@]}"; do
    probe_ok "$package" "$probe" || echo "$probe"
  done
}

# What a probe stands for, in words.
describe() {
  local package="$1" probe="$2"
  case "$probe" in
    cmd:*) echo "the program ${probe#cmd:} (Debian package $package)" ;;
    pc:*) echo "the library ${probe#pc:}, as pkg-config knows it (Debian package $package)" ;;
    font:*) echo "the font ${probe#font:} (Debian package $package)" ;;
    py:*) echo "the Python 3 module ${probe#py:} (Debian package $package)" ;;
    node:*) echo "the node module ${probe#node:} (Debian package $package)" ;;
    *) echo "the Debian package $package" ;;
  esac
}

# Fills missing_packages and missing_lines (one description for each probe that fails).
find_missing() {
  missing_packages=()
  missing_lines=()
  local entry probe
  for entry in "${wanted[@]}"; do
    local found=0
    while IFS= read -r probe; do
      found=1
      missing_lines+=("$(describe "${entry%%=*}" "$probe")")
    done < <(failed_probes "$entry")
    if [ "$found" = 1 ] && [[ " ${missing_packages[*]} " != *" ${entry%%=*} "* ]]; then
      missing_packages+=("${entry%%=*}")
    fi
  done
}

print_missing() {
  local line
  for line in "${missing_lines[@]}"; do echo "  $line" >&2; done
}

# The browser build's own set-up comes after the packages above.
finish() {
  if [ "$set_name" = test ]; then "$root/tools/web/setup.sh" test; fi
  exit 0
}

find_missing
if [ "$check_only" = 1 ]; then
  if [ ${#missing_lines[@]} -eq 0 ]; then
    echo "tools/setup.sh: every probe of $set_name passes" >&2
    exit 0
  fi
  echo "tools/setup.sh: missing for $set_name:" >&2
  print_missing
  exit 1
fi
[ ${#missing_lines[@]} -eq 0 ] && finish

if ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup.sh: missing, and no apt-get to install them with:" >&2
  print_missing
  echo "Install them with your system's package manager, then run this again." >&2
  exit 1
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/setup.sh: missing, and this is not root and there is no sudo:" >&2
    print_missing
    echo "As root (su -), run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing_packages[*]}" >&2
    echo "then run this again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing_packages[*]}" >&2
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
  --no-install-recommends "${missing_packages[@]}" >&2

find_missing
if [ ${#missing_lines[@]} -gt 0 ]; then
  echo "tools/setup.sh: installed ${missing_packages[*]}, and still missing:" >&2
  print_missing
  exit 1
fi
finish

#!/usr/bin/env bash
# Builds the Debian package tazzle_<version>_<arch>.deb in the Debian games layout
# (/usr/games/tazzle, /usr/share/games/tazzle/tazzle2.pak) into BUILD_DIR (default build-deb/).
# The run-time dependencies come from dpkg-shlibdeps. The package is reproducible: dpkg-deb packs
# what cpack made again, xz-compressed, owned by root, with every file date clamped to
# SOURCE_DATE_EPOCH (by default the time of the last commit).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-deb}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" ||
    { echo "tools/deb.sh: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# Debian's hardening flags; the release flags that follow them keep the optimisation level.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the source folder out of the debug information; the build folder is mapped
# too, so that the build ID of a program built elsewhere comes out the same.
mkdir -p "$build"
build_map="-ffile-prefix-map=$(cd "$build" && pwd)=build"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $build_map"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) $build_map"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAZZLE_INSTALL_BINDIR=games -DTAZZLE_INSTALL_PACKDIR=share/games/tazzle -DTAZZLE_INSTALL_RECORD=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DTAZZLE_SANITIZE= -DTAZZLE_FUZZ=OFF -DTAZZLE_BUILD_TESTS=OFF -DTAZZLE_BUILD_BENCH=OFF \
  -DTAZZLE_BUILD_PACK=ON -DTAZZLE_INSTALL_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tazzle tazzle_pack_file tazzle_dist \
  tazzle-level tazzle-pack tazzle_level_packs >/dev/null
(cd "$build" && rm -f tazzle_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/tazzle_*.deb)"
tree="$build/deb-tree"
rm -rf "$tree"
dpkg-deb -R "$deb" "$tree"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
rm -rf "$tree"
echo "$deb"

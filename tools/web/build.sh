#!/usr/bin/env bash
# Builds the browser version into build-web/: the page, tazzle.js and tazzle.wasm, the pack
# (from the native build in build/, built first when missing), the manifest and the icons
# (drawn from the desktop icon by the native pack builder).
# Intermediate files (the wasm zlib, the emcmake build) stay in build-emcc/.
# Needs what tools/web/setup.sh installs. Incremental: a second run rebuilds only what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
jobs="${JOBS:-2}"
work="$root/build-emcc"
out="$root/build-web"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"  # Debian's acorn, for emcc's -O2 passes

# The pack, and the pack builder that draws the icons, come from the native build.
if [ ! -f build/tazzle2.pak ] || [ ! -x build/pakbuild ]; then
  # A new build folder takes only what the pack needs (the tests need more than ./play installs).
  options=()
  [ -f build/CMakeCache.txt ] || options=(-DTAZZLE_BUILD_TESTS=OFF -DTAZZLE_BUILD_BENCH=OFF)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build build -j"$jobs" --target tazzle_pack_file
fi

# zlib for wasm, from Debian's source package (fetched by tools/web/setup.sh).
zlib="$work/zlib"
if [ ! -f "$zlib/lib/libz.a" ]; then
  [ -f "$work/zlib-src/configure" ] || { echo "build.sh: no zlib source; run tools/web/setup.sh" >&2; exit 1; }
  rm -rf "$work/zlib-build"
  cp -r "$work/zlib-src" "$work/zlib-build"
  (cd "$work/zlib-build" && emconfigure ./configure --static --prefix="$zlib" >/dev/null &&
     emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null)
  rm -rf "$work/zlib-build"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S . -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-O2" \
  -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" >/dev/null
cmake --build "$work/cmake" -j"$jobs" --target tazzle-web golden_run

mkdir -p "$out"
cp -p "$work/cmake/tazzle.js" "$work/cmake/tazzle.wasm" "$out/"
cp -p build/tazzle2.pak "$out/"
icon="$root/dist/io.github.tazzle.Tazzle.svg"  # the game's own icon, as the desktop has it
for size in 192 512; do
  if [ ! "$out/icon-$size.png" -nt "$icon" ]; then build/pakbuild --icon "$icon" "$size" "$out/icon-$size.png"; fi
done
# The maskable icon: the same picture at 70 % on its sky colour, inside the safe circle a launcher keeps.
if [ ! "$out/icon-maskable-512.png" -nt "$icon" ]; then
  sed -e '0,/<svg[^>]*>/s//<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="256" height="256" viewBox="0 0 256 256"><rect width="256" height="256" fill="#3a7bd5"\/><g transform="translate(38.4 38.4) scale(0.7)">/' \
      -e 's/<\/svg>[[:space:]]*$/<\/g><\/svg>/' "$icon" >"$work/icon-maskable.svg"
  build/pakbuild --icon "$work/icon-maskable.svg" 512 "$out/icon-maskable-512.png"
fi
page="$root/src/platform/web/page"
cp -p "$page/manifest.webmanifest" "$page/workshop.html" "$page/workshop.js" "$out/"
# The build's version (for the service worker's cache) and the raw download sizes (for the loading bar).
version="$(cat "$out/tazzle.js" "$out/tazzle.wasm" "$out/tazzle2.pak" "$page"/* "$out"/icon-*.png | sha256sum | cut -c1-16)"
sed -e "s/@WASM_BYTES@/$(stat -c %s "$out/tazzle.wasm")/" -e "s/@PACK_BYTES@/$(stat -c %s "$out/tazzle2.pak")/" \
  "$page/index.html" >"$out/index.html.new"
sed -e "s/@BUILD@/$version/" "$page/sw.js" >"$out/sw.js.new"
for f in index.html sw.js; do
  if cmp -s "$out/$f.new" "$out/$f"; then rm "$out/$f.new"; else mv "$out/$f.new" "$out/$f"; fi
done
echo "build-web/: $(du -cb "$out"/* | tail -1 | cut -f1) bytes, version $version"

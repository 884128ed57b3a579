#!/usr/bin/env bash
# The browser part of ./test: builds build-web/ (tools/web/build.sh) and runs the tests in
# tests/web/ under node: headless Chromium against the native build in build/, and the
# world's golden hash in WebAssembly. Needs the native release build (./test makes it first).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
tools/web/build.sh
cmake --build build -j"${JOBS:-2}" --target tazzle-headless tazzle-level golden_run tazzle_pack_file >/dev/null
node --test tests/web/

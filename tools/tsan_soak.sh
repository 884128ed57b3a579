#!/usr/bin/env bash
# Builds the audio tests with ThreadSanitizer in their own folder and runs the
# two-thread soak: the game thread starts voices and songs and reads the pack
# while an output thread mixes. Any data race fails the run.
#   tools/tsan_soak.sh [build-folder]   (default build-tsan; TAZZLE_SOAK_MS sets the length, default 5000)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-tsan}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTAZZLE_SANITIZE=thread \
  -DTAZZLE_BUILD_BENCH=OFF -DTAZZLE_BUILD_PACK=OFF >/dev/null
cmake --build "$build" --target test_audio -j"$(nproc)"
echo "== ThreadSanitizer soak"
log="$build/tsan_soak.log"
set +e
TAZZLE_SOAK_MS="${TAZZLE_SOAK_MS:-5000}" TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  "$build/tests/test_audio" --gtest_filter='SoakTest.*' >"$log" 2>&1
rc=$?
set -e
grep -v '^ko_samp_\|^Parsing Pack' "$log" || true
exit "$rc"

#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/, writes their
# seed corpora from the built pack, assets/levels and fresh player files, replays the
# regression inputs of tests/fuzz/regress/<target>/, then fuzzes every target.
#   tools/fuzz.sh [SECONDS]   fuzzing time per target (default 60; 0 runs the seeds only)
# Targets run side by side, TAZZLE_FUZZ_JOBS at a time (default: the processor count).
# Exits non-zero on any finding; the input is left beside its log in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in '' | *[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;; esac
jobs="${TAZZLE_FUZZ_JOBS:-$(nproc)}"
timeout_s=30  # an input that takes longer than this (wall clock, on a busy machine too) counts as a hang
targets=(pack level image sample midi midimap save script levelsrc levelpack levelcode)

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "tools/fuzz.sh: clang is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The pack and the playthrough script come from the release build.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build build -j"$(nproc)" --target tazzle_pack_file tazzle-level tazzle_level_packs >/dev/null

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAZZLE_FUZZ=ON \
  -DTAZZLE_BUILD_TESTS=OFF -DTAZZLE_BUILD_BENCH=OFF -DTAZZLE_BUILD_PACK=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_seeds "${targets[@]/#/fuzz_}" >/dev/null

out="$PWD/build-fuzz"
rm -rf "$out/seeds" "$out/corpus" "$out/findings"
mkdir -p "$out/findings"
"$out/fuzz/fuzz_seeds" build/tazzle2.pak "$out/seeds"
mkdir -p "$out/seeds/levelsrc"
cp assets/levels/*.txt "$out/seeds/levelsrc/"
mkdir -p "$out/seeds/levelpack"
cp build/levels/*.tzl "$out/seeds/levelpack/"
# Level codes: the codes of the campaign levels, and their sources (taken as sources to code).
mkdir -p "$out/seeds/levelcode"
for f in assets/levels/*.txt; do
  build/tazzle-level code "$f" >"$out/seeds/levelcode/$(basename "$f" .txt).code"
  cp "$f" "$out/seeds/levelcode/"
done
build/tazzle-level playthrough "$out/seeds/script/playthrough.script" >/dev/null
export TAZZLE_FUZZ_PACK="$PWD/build/tazzle2.pak"

# One target: its regression inputs, then its seeds and the fuzzing; prints one line.
run_target() {
  local t="$1" seconds="$2" bin="$out/fuzz/fuzz_$1" log="$out/findings/$1.log"
  local regress=(tests/fuzz/regress/"$t"/*)
  if [ -e "${regress[0]}" ]; then
    if ! "$bin" -timeout="$timeout_s" "${regress[@]}" >"$out/findings/$t.regress.log" 2>&1; then
      echo "fuzz_$t: a regression input fails, see $out/findings/$t.regress.log"
      return 1
    fi
  fi
  mkdir -p "$out/corpus/$t"
  local args=(-timeout="$timeout_s" -artifact_prefix="$out/findings/$t-" -print_final_stats=1)
  if [ "$seconds" -gt 0 ]; then args+=(-max_total_time="$seconds"); else args+=(-runs=0); fi
  if ! (cd "$out/findings" && "$bin" "${args[@]}" "$out/corpus/$t" "$out/seeds/$t") >"$log" 2>&1; then
    echo "fuzz_$t: FINDING, see $log and the input beside it:"
    ls "$out/findings/$t-"* 2>/dev/null | sed 's/^/  /'
    return 1
  fi
  local runs cov corp
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  cov="$(grep -o 'DONE *cov: [0-9]* ft: [0-9]*' "$log" | tail -1 | sed 's/DONE *//')"
  corp="$(grep -o 'corp: [0-9]*' "$log" | tail -1)"
  echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, ${cov:-cov: ?}, ${corp:-corp: ?}, no finding"
}
export -f run_target
export out timeout_s

echo "== fuzz targets: ${#targets[@]} x ${seconds} s, ${jobs} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1" "$2"' _ {} "$seconds"

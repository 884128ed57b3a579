#!/usr/bin/env bash
# Plays the whole game with a fresh player, from the logo through all 50 levels to
# the ending, on the headless build; the player file must then allow level 51.
# usage: tools/level/playthrough.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/tazzle2.pak" "$work/"
end_ms="$("$build/tazzle-level" playthrough "$work/playthrough.script" \
  --levels "$(cd "$(dirname "$0")/../.." && pwd)/assets/levels")"
start=$(date +%s)
"$build/tazzle-headless" --dir "$work" --script "$work/playthrough.script" \
  --until "$(( end_ms / 1000 + 30 ))"
level="$(od -An -t d4 -j 36 -N 4 "$work/save.000" | tr -d ' ')"
echo "playthrough: $(( $(date +%s) - start )) s, the player file holds level $level"
[ "$level" = 51 ]

#!/usr/bin/env bash
# Prints the rows of the level table in docs/levels.md from the level sources: the
# theme, the idea, the balls, ropes and cuts, the window the recorded solution holds
# and the human-paced difficulty that tazzle-level measures.
# usage: tools/level/table.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
tool="$(cd "${1:-build}" && pwd)/tazzle-level"
for file in assets/levels/level[0-9][0-9].txt; do
  n=$((10#$(basename "$file" .txt | tr -dc 0-9)))
  theme=$(awk '$1 == "theme" { print $2; exit }' "$file")
  idea=$(sed -n 's/^idea //p' "$file" | head -n 1)
  balls=$(awk '$1 == "node" && $3 != "anchor"' "$file" | wc -l)
  ropes=$(awk '$1 == "rope"' "$file" | wc -l)
  cuts=$(awk '$1 == "cut"' "$file" | wc -l)
  held=$("$tool" check "$file" | sed -n 's/.*holds for \([0-9]*\) steps.*/\1/p')
  [ "${held:-0}" -ge 30 ] && held="30+"
  solved=$("$tool" solve "$file" --pace --list 0 | tail -n 1)
  won=$(sed -n 's/.*won \([0-9]*\),.*/\1/p' <<<"$solved")
  tried=$(sed -n 's/^tried \([0-9]*\),.*/\1/p' <<<"$solved")
  difficulty=${solved##* }
  echo "| $n | $theme | $idea | $balls | $ropes | $cuts | ${held:-fails} | $won / $tried | $difficulty |"
done

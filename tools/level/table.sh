#!/usr/bin/env bash
# Prints the rows of the level table in docs/levels.md from the level sources and from what
# `tazzle-level rate` measures: the theme, the idea, the balls, ropes and cuts, the difficulty
# (random human-paced plans per win), the win share among plans with as many cuts as the
# recorded solution, the window the recorded solution holds and the median time from the last
# cut to the failure and its 95th percentile. Then one line a band: its levels' range of difficulty and their median.
# usage: tools/level/table.sh [BUILD_DIR [PLANS]]   (defaults: build, 3000)
set -euo pipefail
cd "$(dirname "$0")/../.."
tool="$(cd "${1:-build}" && pwd)/tazzle-level"
plans="${2:-3000}"
rated="$(mktemp)"
trap 'rm -f "$rated"' EXIT
# rate exits 1 when a dead end or false ending is left; the table still shows the figures.
"$tool" rate all --plans "$plans" >"$rated" || echo "warning: rate reports a dead end or a false ending" >&2
# One line a level: one_in, cut_share, and the median and 95th percentile of seconds to failure.
figures() { awk -v f="$1" '$1 == f { print $7, $9, $15, $16 }' "$rated"; }
difficulties=()
for file in assets/levels/level[0-9][0-9].txt; do
  name=$(basename "$file")
  n=$((10#$(tr -dc 0-9 <<<"$name")))
  theme=$(awk '$1 == "theme" { print $2; exit }' "$file")
  idea=$(sed -n 's/^idea //p' "$file" | head -n 1)
  balls=$(awk '$1 == "node" && $3 != "anchor"' "$file" | wc -l)
  ropes=$(awk '$1 == "rope"' "$file" | wc -l)
  cuts=$(awk '$1 == "cut"' "$file" | wc -l)
  held=$("$tool" check "$file" | sed -n 's/.*holds for \([0-9]*\) steps.*/\1/p')
  [ "${held:-0}" -ge 30 ] && held="30+"
  read -r one_in cut_share fail_median fail_p95 <<<"$(figures "$name")"
  percent=$(awk -v s="$cut_share" 'BEGIN { printf "%.0f %%", 100 * s }')
  # A level no plan won sorts after every other.
  if [ "$one_in" = - ]; then one_in=never; difficulties[n]=1e99; else difficulties[n]=$one_in; fi
  echo "| $n | $theme | $idea | $balls | $ropes | $cuts | $one_in | $percent | ${held:-fails} | $fail_median | $fail_p95 |"
done
echo
for band in "6 10 3 8" "11 20 5 15" "21 30 8 30" "31 40 15 60" "41 50 25 150"; do
  read -r first last low high <<<"$band"
  printf '%s\n' "${difficulties[@]:first:last-first+1}" | sort -g | awk -v b="$first-$last" -v lo="$low" -v hi="$high" '
    function shown(x) { return x >= 1e99 ? "never" : x }
    { d[NR] = $1 + 0 }
    END {
      median = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
      printf "levels %s: one win in %s to %s, median %s (band %d-%d, upper half from %g)\n", b, shown(d[1]), shown(d[NR]), shown(median), lo, hi, (lo + hi) / 2
    }'
done

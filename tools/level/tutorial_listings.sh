#!/usr/bin/env bash
# Runs the level tutorial of docs/levels.md and compares what the tools print with its
# listings: each indented block after a line "<!-- listing: NAME -->" must be what NAME
# prints here. With --write, prints every listing instead, to paste into the page.
# usage: tools/level/tutorial_listings.sh [BUILD_DIR] [--write]
set -euo pipefail
cd "$(dirname "$0")/../.."
src="$(pwd)"
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d /tmp/tazzle_tutorial_XXXXXX)"
trap 'rm -rf "$work"' EXIT
headless=("$build/tazzle-headless" --dir "$build" --shots "$work")

# 1: the source, without its recorded cuts.
grep -v '^cut ' docs/first.txt >"$work/first.txt"
cp "$work/first.txt" "$work/source.out"
# 3: the typo, and what the game says about it.
sed 's/hook_right ball/hook_rigth ball/' "$work/first.txt" >"$work/typo.txt"
(cd "$work" && cp typo.txt first.txt && "${headless[@]}" --level first.txt --until 6 2>typo.out >/dev/null)
cp "$work/source.out" "$work/first.txt"
# 4: a winning run: the left rope then the scissors at step 60, the right rope then the scissors at
# step 115 (a tap is taken in the first frame at or after its time; play frame 0 is frame 243).
cat >"$work/play.script" <<'END'
4817 tap 67 100
5066 tap 215 295
5734 tap 131 106
5983 tap 215 295
END
(cd "$work" && "${headless[@]}" --level first.txt --script play.script --until 9 >play.out)
# 5: a win whose right cut comes 10 steps sooner holds no window; the game suggests a plan nearby.
cat >"$work/narrow.script" <<'END'
4817 tap 67 100
5066 tap 215 295
5567 tap 127 105
5816 tap 215 295
END
(cd "$work" && "${headless[@]}" --level first.txt --script narrow.script --until 9 >narrow.out)
# 5: the checked file, with the solution pasted at its end.
awk '/^# won/ { on = 1; next } on && /^cut / { print; next } on { exit }' "$work/play.out" >>"$work/first.txt"
cmp -s "$work/first.txt" docs/first.txt || { echo "docs/first.txt is not the source with the recorded cuts" >&2; exit 1; }
(cd "$work" && "$build/tazzle-level" check first.txt >check.out || true)
(cd "$work" && "$build/tazzle-level" solve first.txt --pace --list 3 >solve.out || true)
# Share your levels: a folder of sources into a level pack.
mkdir -p "$work/my-levels"
cp "$work/first.txt" "$work/my-levels/1_swing.txt"
cp "$src/assets/levelpacks/sample/3_steel.txt" "$work/my-levels/2_steel.txt"
(cd "$work" && "$build/tazzle-level" pack my-levels -o my-levels.tzl --name "My levels" --author "Sam" >pack.out)

# A pack cut short is refused by name.
head -c 100 "$work/my-levels.tzl" >"$work/broken.tzl"
(cd "$work" && "${headless[@]}" --levels broken.tzl >/dev/null 2>refused.out || true)

names=(source typo play narrow check solve pack refused)
if [ "${2:-}" = --write ]; then
  for n in "${names[@]}"; do echo "<!-- listing: $n -->"; echo; sed -E 's/^(.+)$/    \1/' "$work/$n.out"; echo; done
  exit 0
fi
failures=0
for n in "${names[@]}"; do
  # The indented block after the marker, without its indent.
  awk -v m="<!-- listing: $n -->" '
    $0 == m { on = 1; next }
    on == 1 && /^$/ { on = 2; next }
    on == 2 && /^$/ { blank++; next }
    on == 2 && /^    / { for (; blank > 0; blank--) print ""; print substr($0, 5); next }
    on == 2 { exit }' docs/levels.md >"$work/$n.doc"
  if [ ! -s "$work/$n.doc" ]; then
    echo "docs/levels.md has no listing \"$n\"" >&2
    failures=$((failures + 1))
  elif ! diff -u "$work/$n.doc" "$work/$n.out" >&2; then
    echo "docs/levels.md: listing \"$n\" differs from what the tools print (above)" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "the tutorial's listings match"

#!/usr/bin/env bash
# A level pack from its sources to a won level: tazzle-level pack builds it from the sample
# sources, --levels puts it into the player's folder beside a damaged pack, and a headless
# player wins its first level; the desktop program's --levels puts it into $XDG_DATA_HOME. The pack's progress file records level 2, while save.000
# stays byte for byte as the campaign left it.
# Usage: level_pack_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/tazzle_level_pack_XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$build/tazzle-level" pack "$src/assets/levelpacks/sample" -o "$work/sample.tzl" --name "Sample levels" \
  --author "Tazzle developers" >"$work/pack.txt"
grep -q '^.*sample.tzl: level pack "Sample levels", 5 levels, [0-9]* bytes$' "$work/pack.txt" ||
  fail "tazzle-level pack said: $(cat "$work/pack.txt")"
size=$(stat -c %s "$work/sample.tzl")
[ "$size" -lt 8192 ] || fail "the sample pack takes $size bytes; it borrows the game's pictures and sounds"

game="$work/game"
mkdir -p "$game/levels"
cp "$build/tazzle2.pak" "$game/"
head -c 100 "$work/sample.tzl" >"$game/levels/damaged.tzl"

# Frames are 1/60 s; script times are whole milliseconds.
ms() { echo $(( $1 * 50 / 3 )); }
# The first run makes the player "ace" and leaves at the options.
cat >"$work/first.script" <<'END'
3000 tap 120 160
4500 tap 120 160
6000 tap 190 221
7500 tap 12 177
8000 tap 60 201
8500 tap 60 153
9500 tap 215 264
11000 tap 210 292
12000 close
END
"$build/tazzle-headless" --dir "$game" --script "$work/first.script" 2>"$work/first.err" ||
  fail "the first run: $(cat "$work/first.err")"
grep -q "level pack $game/levels/damaged.tzl refused: " "$work/first.err" ||
  fail "the damaged pack was not named: $(cat "$work/first.err")"
cp "$game/save.000" "$work/save.before"
[ ! -e "$game/packs.000" ] || fail "packs.000 written before any pack level was played"

# A damaged pack on the command line is refused before the game starts.
if "$build/tazzle-headless" --dir "$game" --levels "$game/levels/damaged.tzl" 2>"$work/refused.err"; then
  fail "--levels took a damaged pack"
fi
grep -q "refused" "$work/refused.err" || fail "--levels said: $(cat "$work/refused.err")"

# The second run opens "ace", switches to the pack and wins its first level: the rope is tapped
# 15 steps before the cut at step 90, then the scissors.
begin=$(( 14000 * 3 / 50 ))
play=$(( begin + 242 ))
won=$(( play + 167 + 82 ))
{
  echo "3000 tap 120 160"
  echo "4500 tap 120 160"
  echo "6000 tap 190 221"
  echo "8000 tap 218 106"
  echo "9000 shot pack_row"
  echo "$(ms $begin) tap 215 222"
  echo "$(ms $(( play + 90 + 1 - 15 ))) tap 120 95"
  echo "$(ms $(( play + 90 + 1 ))) tap 217 297"
  echo "$(ms $won) tap 120 160"
  echo "$(ms $(( won + 90 ))) shot after"
  echo "$(ms $(( won + 100 ))) close"
} >"$work/second.script"
"$build/tazzle-headless" --dir "$game" --levels "$work/sample.tzl" --script "$work/second.script" \
  --shots "$work" >"$work/second.out" 2>"$work/second.err" || fail "the second run: $(cat "$work/second.err")"
[ -f "$game/levels/sample.tzl" ] || fail "--levels did not put the pack into the levels folder"
cmp -s "$game/save.000" "$work/save.before" || fail "save.000 changed"
[ -f "$game/packs.000" ] || fail "no progress file"
# "TZLP", format 1, the name "ace" in 32 bytes, one record: the key, then level 2.
[ "$(od -An -tx1 -j 40 -N 4 "$game/packs.000" | tr -d ' ')" = 01000000 ] || fail "not one progress record"
[ "$(od -An -tx1 -j 52 -N 4 "$game/packs.000" | tr -d ' ')" = 02000000 ] || fail "level 2 not reached in the pack"
# The desktop program puts a pack into $XDG_DATA_HOME/tazzle/levels/ before it opens its window
# (here there is no display, so it stops there).
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$work/home" XDG_DATA_HOME="$work/xdg" \
  "$build/tazzle" --levels "$work/sample.tzl" >"$work/desktop.out" 2>&1 || true
cmp -s "$work/sample.tzl" "$work/xdg/tazzle/levels/sample.tzl" ||
  fail "tazzle --levels did not copy the pack into the XDG folder: $(cat "$work/desktop.out")"
echo "level pack test passed"

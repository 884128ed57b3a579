#!/usr/bin/env bash
# Writes the screenshots of the level tutorial in docs/levels.md, all made by
# tazzle-headless --level on the tutorial's own level (docs/first.txt):
# play, a rope selected, the error shown for a broken source, the win, and
# "Watch solution" after three failures with the replay it starts.
# usage: tools/level/tutorial_shots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(cd "${1:-build}" && pwd)"
out="$(pwd)/docs/screenshots"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
headless=("$build/tazzle-headless" --dir "$build" --shots "$work")
grep -v '^cut ' docs/first.txt > "$work/first.txt"

# Play with the mouse: the left rope, the scissors at step 60, then the right rope and the
# scissors at step 115, near the top of the swing (the run of tools/level/tutorial_listings.sh).
cat > "$work/play.script" <<'END'
4300 shot tut_1_go
4817 tap 67 100
4850 shot tut_2_selected
5066 tap 215 295
5734 tap 131 106
5983 tap 215 295
7200 shot tut_4_won
END
(cd "$work" && "${headless[@]}" --level first.txt --script play.script --until 9 > cuts.txt)

# A broken source: the file is spoilt while a long run goes on; its last frame shows the error.
seq 1000 1000 60000 | awk '{ print $1 " shot e" $1 }' > "$work/broken.script"
(cd "$work" && { "${headless[@]}" --level first.txt --script broken.script --until 61 2> errors.txt & pid=$!
  sleep 0.3; sed -i 's/hook_right ball/hook_rigth ball/' first.txt; wait "$pid"; })
cp "$work/e60000.png" "$work/tut_3_error.png"

# Three failures (the ball let go at the bottom of its swing flies past the pot), then "Watch solution".
cp docs/first.txt "$work/first.txt"
: > "$work/hint.script"
for k in 0 1 2; do
  p=$(( 4050 + k * 10550 ))
  printf '%d tap 60 95\n%d tap 215 295\n%d tap 148 65\n%d tap 215 295\n' \
    $(( p + 500 )) $(( p + 600 )) $(( p + 2000 )) $(( p + 2100 )) >> "$work/hint.script"
  [ $k -lt 2 ] && echo "$(( p + 6000 )) tap 120 40" >> "$work/hint.script"
done
printf '%d shot tut_5_hint\n%d tap 120 188\n%d shot tut_6_solution\n' \
  $(( p + 5600 )) $(( p + 6000 )) $(( p + 7450 )) >> "$work/hint.script"
(cd "$work" && "${headless[@]}" --level first.txt --script hint.script --until $(( p / 1000 + 10 )) > /dev/null)

cp "$work"/tut_*.png "$out/"
cat "$work/cuts.txt" "$work/errors.txt"
ls "$out"/tut_*.png

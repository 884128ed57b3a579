#!/usr/bin/env bash
# Plays the first level headless with a fresh player and writes screenshots of the
# logo, the title, the player select, the name entry, the instructions, the options,
# the introduction, play with a rope selected and the success to docs/screenshots/.
# usage: tools/screenshots.sh [BUILD_DIR]   (default: build, made by ./play or ./test)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
out="docs/screenshots"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/tazzle2.pak" "$work/"
"$build/tazzle-level" playthrough "$work/all.script" >/dev/null

# The taps up to the first win, and a shot just before each step worth showing.
awk '
  /^# level 2/ { exit }
  { print }
  $1 ~ /^[0-9]+$/ {
    t = $1
    if ($0 ~ /# logo/)               print t - 500 " shot 1_logo"
    if ($0 ~ /# title/)              print t - 500 " shot 2_title"
    if ($0 ~ /# new player/)         print t - 500 " shot 3_player_select"
    if ($0 ~ /# done/)               print t - 300 " shot 4_name_entry"
    if ($0 ~ /# instructions/)       print t - 500 " shot 5_instructions"
    if ($0 ~ /# begin/)            { print t - 500 " shot 6_options"; print t + 4000 " shot 7_intro" }
    if ($0 ~ /# select/ && !sel)   { print t + 8 " shot 8_rope_selected"; sel = 1 }
    if ($0 ~ /# won/)                print t - 100 " shot 9_success"
  }
' "$work/all.script" | sort -n -s -k1,1 > "$work/shots.script"

end_ms=$(tail -n 1 "$work/shots.script" | cut -d' ' -f1)
mkdir -p "$out"
"$build/tazzle-headless" --dir "$work" --script "$work/shots.script" --shots "$out" \
  --until "$(( end_ms / 1000 + 2 ))"
ls "$out"

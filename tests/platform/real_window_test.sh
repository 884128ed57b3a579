#!/usr/bin/env bash
# The real desktop window, as a player sees it: on a 1024x600 X screen with a window
# manager, `tazzle --fullscreen` fills the screen's height, and a fresh player gets from
# the logo through a won level 1 with the keyboard alone, then quits with Esc and Enter. Then in a
# window, five starts in a row put it in one place, wholly on the screen, even from a remembered
# place at the screen's corner; a moved window's place survives a killed game; and
# `tazzle --level FILE` names the file in its title.
# usage: tests/platform/real_window_test.sh BUILD_DIR
#   (runs itself again inside xvfb-run; needs xvfb-run, openbox, xdotool, xwd and python3)
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${TAZZLE_IN_XVFB:-}" ]; then
  exec env TAZZLE_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x600x24" bash "$here/real_window_test.sh" "$build"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A portable copy: no player files beside it, so they go to the chosen data folder, and the
# window settings to a folder of the run's own.
mkdir -p "$work/game" "$work/data"
cp "$build/tazzle" "$build/tazzle2.pak" "$work/game/"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy "$work/game/tazzle" --fullscreen \
  >"$work/game.out" 2>"$work/game.err" &
game=$!
pids+=($game)

# The bounding box of the screen's non-black pixels: "left top right bottom".
lit_box() {
  xwd -root -silent >"$work/screen.xwd"
  python3 - "$work/screen.xwd" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
head = struct.unpack(">25I", data[:100])
size, width, height = head[0], head[4], head[5]
byte_order, bpp, stride = head[7], head[11], head[12]
masks = head[14] | head[15] | head[16]
pixels = data[size + head[19] * 12:]
if bpp != 32:
    sys.exit("xwd: %d bits a pixel, 32 expected" % bpp)
order = "<" if byte_order == 0 else ">"
left, top, right, bottom = width, height, -1, -1
for y in range(height):
    row = struct.unpack_from(order + "%dI" % width, pixels, y * stride)
    lit = [x for x, p in enumerate(row) if p & masks]
    if lit:
        left, right = min(left, lit[0]), max(right, lit[-1])
        top, bottom = min(top, y), max(bottom, y)
print(left, top, right, bottom)
EOF
}

key() { sleep "$1"; shift; xdotool key --clearmodifiers "$@"; }

# The game's window, once it shows (found by its class: xdotool reads no UTF-8 titles), and its title.
window_of_game() { timeout 30 xdotool search --sync --onlyvisible --class '^tazzle$' | head -n 1; }
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# The logo takes keys after two seconds of its own, counted from the window's first frame.
id="$(window_of_game)" || fail "no window: $(cat "$work/game.err")"
[ "$(title_of "$id")" = Tazzle ] || fail "the window is titled '$(title_of "$id")', not Tazzle"
sleep 3
kill -0 "$game" 2>/dev/null || fail "the game ended at start: $(cat "$work/game.err")"
key 0 Return                   # logo
key 1.5 Return                 # title
key 1 Return                   # NEW PLAYER
sleep 1; xdotool type --delay 120 "Anne"
key 0.5 BackSpace
key 0.5 Return                 # DONE
key 1 Return                   # instructions
key 1.5 Return                 # BEGIN
sleep 6                        # the introduction

# Fullscreen on a 1024x600 screen: the 240x320 picture, enlarged to the screen's height.
read -r left top right bottom < <(lit_box)
echo "in play, the picture covers x $left..$right, y $top..$bottom"
[ "$top" = 0 ] && [ "$bottom" = 599 ] || fail "the picture does not fill the screen's height"
width=$((right - left + 1))
[ "$width" -ge 440 ] && [ "$width" -le 452 ] || fail "the picture is $width pixels wide, 450 expected"
[ $((left + right + 1 - 1024)) -ge -2 ] && [ $((left + right + 1 - 1024)) -le 2 ] || fail "the picture is not centred"

key 0 Tab                      # selects the rope
key 0.5 space                  # the scissors
sleep 4
key 0 space                    # past the success: the options, now at level 2
key 1.5 Escape                 # BACK
key 1.5 Escape                 # the quit corner
key 1 Return                   # YES
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "the game still runs after YES"
status=0
wait "$game" || status=$?
[ "$status" = 0 ] || fail "the game ended with status $status: $(cat "$work/game.err")"

save="$work/data/tazzle/save.000"
[ -f "$save" ] || fail "no player file in the data folder"
name="$(dd if="$save" bs=1 skip=4 count=3 2>/dev/null)"
level="$(od -An -t d4 -j 36 -N 4 "$save" | tr -d ' ')"
[ "$name" = "Ann" ] || fail "the player is '$name', 'Ann' expected"
[ "$level" = 2 ] || fail "the player file holds level $level, 2 expected after the win"
grep -q "fullscreen 1" "$work/config/tazzle/window.cfg" 2>/dev/null ||
  fail "the window settings were not kept for the next run"

# In a window, started again and again: it comes back where it was, whole, instead of creeping
# down by the title bar at every start. Esc on the logo asks "Really Quit?", and Return says YES.
cfg="$work/config/tazzle/window.cfg"
client_box() {  # "x y width height" of the game window's picture, on the root window
  local id
  id="$(window_of_game)" || return 1
  # xwininfo's absolute corner (xdotool's counts the frame's offset twice under a reparenting manager)
  xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
start_windowed() {  # options...; sets x y w h to the picture's box once the window shows
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy "$work/game/tazzle" "$@" \
    >"$work/game.out" 2>"$work/game.err" &
  game=$!
  pids+=($game)
  sleep 1.5
  local box
  box="$(client_box)" || fail "no window: $(cat "$work/game.err")"
  read -r x y w h <<<"$box"
}
quit_by_keys() {
  key 0 Escape
  key 0.7 Return
  for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game" 2>/dev/null && fail "Esc and Return on the logo did not end the game"
  wait "$game" || fail "the game ended with a failure: $(cat "$work/game.err")"
}
inside_screen() {  # x y width height: the picture lies wholly on the 1024x600 screen
  [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le 1024 ] && [ $(($2 + $4)) -le 600 ]
}
tops=()
for run in 1 2 3 4 5; do
  if [ "$run" = 1 ]; then start_windowed --window; else start_windowed; fi
  echo "start $run: the picture at $x,$y, ${w}x$h; $(grep position "$cfg" 2>/dev/null || echo 'no position yet')"
  inside_screen "$x" "$y" "$w" "$h" || fail "start $run: the window is not wholly on the screen"
  tops+=("$x,$y")
  quit_by_keys
done
for t in "${tops[@]:1}"; do [ "$t" = "${tops[1]}" ] || fail "the window moved between starts: ${tops[*]}"; done
grep -q "^fullscreen 0" "$cfg" || fail "the window settings lost the window mode"

# A remembered place at the screen's far corner: the window comes back whole, near that corner.
sed -i 's/^position .*/position 1023 599/' "$cfg"
start_windowed
echo "from position 1023 599: the picture at $x,$y, ${w}x$h"
inside_screen "$x" "$y" "$w" "$h" || fail "a place at the corner put the window off the screen"
[ $((x + w)) -ge 1000 ] && [ $((y + h)) -ge 580 ] || fail "the window is not near the corner it was asked for"
quit_by_keys

# Settings are written when they change: a game killed after its window moved keeps the new place.
before="$(grep '^position' "$cfg")"
start_windowed
xdotool windowmove "$(window_of_game)" 100 50
sleep 1
kill -KILL "$game"
wait "$game" 2>/dev/null || true
after="$(grep '^position' "$cfg")"
echo "moved, then killed: '$before' became '$after'"
[ "$after" != "$before" ] || fail "the moved window's place was lost when the game was killed"

# A level source is named in the window's title, in a UTF-8 locale with its dash.
printf 'theme forest\nnode hook anchor 60 60\nnode ball blue 160 60\nrope r hemp hook ball\n' >"$work/swing.txt"
LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy "$work/game/tazzle" --level "$work/swing.txt" \
  >"$work/level.out" 2>"$work/level.err" &
game=$!
pids+=($game)
id="$(window_of_game)" || fail "no window for the level: $(cat "$work/level.err")"
title="$(title_of "$id")"
[ "$title" = "Tazzle – swing.txt" ] || fail "the level's window is titled '$title': $(cat "$work/level.err")"
kill "$game"
echo "real window: fullscreen fills the height; level 1 won with the keyboard alone;"
echo "  five starts in a row in one place; a corner place kept on the screen; a move kept by a killed game;"
echo "  the level's name in the title"

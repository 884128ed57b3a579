#!/usr/bin/env bash
# Installs the build into a temporary prefix (with a space in its name), moves the tree
# elsewhere and starts the game from there; checks where the player's files go, runs the desktop
# file validators, and uninstalls with tools/uninstall.sh: the moved tree, and ~/.local, where
# the player's saves lie beside the pack and must stay.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/tazzle_install_XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
# shellcheck source=run_game.sh
source "$(dirname "$0")/run_game.sh"
app=io.github.tazzle.Tazzle

echo "== validators"
desktop-file-validate "$source_dir/dist/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$build/dist/$app.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
groff -man -ww -z "$build/dist/tazzle.6" "$build/dist/tazzle-level.1" "$build/dist/tazzle-pack.1" \
  2>"$work/groff.txt" || fail "groff"
[ ! -s "$work/groff.txt" ] || { cat "$work/groff.txt"; fail "groff warns about the man page"; }

echo "== install into a prefix, then move it"
cmake --install "$build" --prefix "$work/a prefix" >/dev/null
mv "$work/a prefix" "$work/moved tree"
root="$work/moved tree"
for f in bin/tazzle share/tazzle/tazzle2.pak share/applications/$app.desktop \
         share/metainfo/$app.metainfo.xml share/icons/hicolor/scalable/apps/$app.svg \
         share/man/man6/tazzle.6.gz share/doc/tazzle/copyright share/doc/tazzle/LICENSE \
         share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app.png \
         bin/tazzle-level bin/tazzle-pack share/man/man1/tazzle-level.1.gz share/man/man1/tazzle-pack.1.gz \
         share/tazzle/levels/sample.tzl; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done
for tool in tazzle-render-song tazzle-headless; do
  [ ! -e "$root/bin/$tool" ] || fail "$tool is installed without TAZZLE_INSTALL_TOOLS"
done
[ "$("$root/bin/tazzle" --version)" = "tazzle $(sed -n 's/^project(tazzle VERSION \([0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")" ] || fail "--version does not print the project's version"

echo "== the maker's tools work from the moved install"
"$root/bin/tazzle-level" check "$source_dir/docs/first.txt" >/dev/null || fail "tazzle-level check"
"$root/bin/tazzle-level" show "$source_dir/docs/first.txt" "$work/first.png" >/dev/null ||
  fail "tazzle-level show does not find the installed pack"
"$root/bin/tazzle-pack" 2>"$work/usage.txt" && fail "tazzle-pack without arguments succeeded"
grep -q '^usage: tazzle-pack ' "$work/usage.txt" || fail "tazzle-pack names itself: $(cat "$work/usage.txt")"

echo "== the moved install starts; the player's files go where they belong"
mkdir -p "$work/beside" "$work/home1" "$work/home2" "$work/home3" "$work/home4"
cp "$root/bin/tazzle" "$work/beside/"          # a portable copy with earlier files beside it
cp "$root/share/tazzle/tazzle2.pak" "$work/beside/"
printf '\002\002\000\000\000\000\000\000\000\000\000\000' >"$work/beside/config.dat"
touch "$work/not-a-folder"
start_game installed "$root/bin/tazzle" HOME="$work/home1"
start_game beside "$work/beside/tazzle" HOME="$work/home2" XDG_DATA_HOME="$work/xdg2"
start_game xdg "$root/bin/tazzle" HOME="$work/home3" XDG_DATA_HOME="$work/xdg3"
start_game uncreatable "$root/bin/tazzle" HOME="$work/home4" XDG_DATA_HOME="$work/not-a-folder/data"
# The save folder is settled once the pack is loaded; a loaded machine may take a while.
wait_for 60 test -d "$work/home1/.local/share/tazzle" || true
wait_for 60 test -d "$work/xdg3/tazzle" || true
wait_for 60 test -s "$work/uncreatable.err" || true
sleep 1  # the copy beside did the same work; give it a moment more
for name in installed beside xdg uncreatable; do expect_clean_stop "$name"; done

[ -d "$work/home1/.local/share/tazzle" ] || fail "installed: ~/.local/share/tazzle was not made"
[ ! -e "$work/xdg2" ] && [ ! -e "$work/home2/.local" ] || fail "beside: files beside the program were not used"
[ -d "$work/xdg3/tazzle" ] && [ ! -e "$work/home3/.local" ] || fail "xdg: XDG_DATA_HOME was not used"
[ "$(grep -c . "$work/uncreatable.err")" = 1 ] &&
  grep -q "cannot create $work/not-a-folder/data/tazzle/" "$work/uncreatable.err" ||
  fail "uncreatable: expected one line naming the folder, got: $(cat "$work/uncreatable.err")"
for name in installed beside xdg; do
  [ ! -s "$work/$name.err" ] || fail "$name wrote to stderr: $(cat "$work/$name.err")"
done

echo "== no pack anywhere: one line naming every place, status 1"
rm "$root/share/tazzle/tazzle2.pak"
status=0
env -i SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home1" TAZZLE_DATA_DIR="$work/none" \
  "$root/bin/tazzle" 2>"$work/nopack.err" || status=$?
[ "$status" = 1 ] || fail "no pack: exit status $status, expected 1"
expected="tazzle: no tazzle2.pak; looked in $work/none/tazzle2.pak, $root/bin/tazzle2.pak, $root/bin/../share/tazzle/tazzle2.pak"
[ "$(cat "$work/nopack.err")" = "$expected" ] || fail "no pack: got '$(cat "$work/nopack.err")'"

echo "== TAZZLE_DATA_DIR is looked in first"
start_game chosen "$root/bin/tazzle" HOME="$work/home5" TAZZLE_DATA_DIR="$work/beside"
wait_for 60 test -d "$work/home5/.local/share/tazzle" || true
expect_clean_stop chosen

echo "== uninstall the moved tree; a file changed since the install stays"
echo "changed" >>"$root/share/doc/tazzle/LICENSE"
"$source_dir/tools/uninstall.sh" "$root" >"$work/uninstall.txt" || fail "uninstall of the moved tree"
left="$(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./share ./share/doc ./share/doc/tazzle ./share/doc/tazzle/LICENSE " ] ||
  fail "uninstall of the moved tree left: $left"
grep -q 'share/doc/tazzle/LICENSE (changed since the install)' "$work/uninstall.txt" ||
  fail "uninstall does not name the changed file: $(cat "$work/uninstall.txt")"

echo "== uninstall ~/.local: the saves beside the pack stay; nothing outside the prefix is touched"
home="$work/home 6"
cmake --install "$build" --prefix "$home/.local" >/dev/null
saves="$home/.local/share/tazzle"
printf '\002\002\000\000\000\000\000\000\000\000\000\000' >"$saves/config.dat"
head -c 1064 /dev/zero >"$saves/save.000"
echo "not ours" >"$home/outside"
echo "file $(sha256sum <"$home/outside" | cut -d' ' -f1) ../outside" >>"$home/.local/share/doc/tazzle/installed-files"
"$source_dir/tools/uninstall.sh" "$home/.local" >"$work/uninstall.txt" || fail "uninstall of ~/.local"
left="$(cd "$home/.local" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./share ./share/tazzle ./share/tazzle/config.dat ./share/tazzle/save.000 " ] ||
  fail "uninstall of ~/.local left: $left"
[ "$(stat -c %s "$saves/save.000")" = 1064 ] || fail "uninstall changed a save"
[ -f "$home/outside" ] || fail "uninstall removed a file outside the prefix"

[ "$failures" = 0 ] || exit 1
echo "install test passed"

#!/usr/bin/env bash
# Checks the Debian package: lintian finds no error, the files sit in the games layout, and
# the game unpacked with dpkg-deb -x into a temporary root starts and finds its pack.
# Usage: deb_test.sh PACKAGE.deb
set -euo pipefail
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d /tmp/tazzle_deb_XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
# shellcheck source=run_game.sh
source "$(dirname "$0")/run_game.sh"
app=io.github.tazzle.Tazzle

echo "== lintian"
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"

echo "== contents"
case "$(basename "$deb")" in
  tazzle_*_*.deb) ;;
  *) fail "package name $(basename "$deb") is not tazzle_<version>_<arch>.deb" ;;
esac
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "Depends does not name SDL2"
dpkg-deb -x "$deb" "$work/root"
root="$work/root"
for f in usr/games/tazzle usr/share/games/tazzle/tazzle2.pak usr/share/applications/$app.desktop \
         usr/share/metainfo/$app.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app.svg \
         usr/share/man/man6/tazzle.6.gz usr/share/doc/tazzle/copyright usr/share/doc/tazzle/changelog.gz \
         usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app.png \
         usr/bin/tazzle-level usr/bin/tazzle-pack usr/share/man/man1/tazzle-level.1.gz \
         usr/share/man/man1/tazzle-pack.1.gz usr/share/games/tazzle/levels/sample.tzl; do
  [ -f "$root/$f" ] || fail "not in the package: $f"
done

echo "== the unpacked game starts"
start_game unpacked "$root/usr/games/tazzle" HOME="$work/home"
wait_for 60 test -d "$work/home/.local/share/tazzle" || true
expect_clean_stop unpacked
[ -d "$work/home/.local/share/tazzle" ] || fail "unpacked: ~/.local/share/tazzle was not made"

[ "$failures" = 0 ] || exit 1
echo "package test passed"

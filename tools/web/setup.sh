#!/usr/bin/env bash
# Installs what the browser build needs: Debian's emscripten, node-acorn (its JavaScript
# optimiser) and the zlib source package (built for wasm by tools/web/build.sh); for the
# tests also chromium and the pinned puppeteer-core in tools/web/node_modules.
# usage: tools/web/setup.sh [play|test]   (default: test)
# Does nothing when everything is present; uses sudo when not run as root.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

set_name="${1:-test}"
case "$set_name" in
  play) packages=(emscripten node-acorn dpkg-dev nodejs) ;;
  test) packages=(emscripten node-acorn dpkg-dev nodejs npm chromium) ;;
  *) echo "usage: tools/web/setup.sh [play|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # npm may come with another packaging of nodejs
    if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
    missing+=("$p")
  fi
done

# The zlib source, for a static wasm build (emscripten's own zlib port downloads at build time).
zlib_dir="$root/build-emcc/zlib-src"
need_source=0
[ -f "$zlib_dir/configure" ] || need_source=1

if [ ${#missing[@]} -gt 0 ] || [ $need_source -eq 1 ]; then
  if [ $need_source -eq 1 ] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ \
       && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    echo "Enabling Debian source packages" >&2
    src="$(mktemp)"
    {
      echo "Types: deb-src"
      echo "URIs: http://deb.debian.org/debian"
      echo "Suites: $(. /etc/os-release && echo "$VERSION_CODENAME")"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    } >"$src"
    $sudo install -m 644 "$src" /etc/apt/sources.list.d/tazzle-web-src.sources
    rm -f "$src"
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
fi

if [ $need_source -eq 1 ]; then
  tmp="$root/build-emcc/zlib-fetch"
  rm -rf "$tmp" && mkdir -p "$tmp"
  (cd "$tmp" && apt-get source -qq --download-only zlib >&2 && dpkg-source -x --no-check ./zlib_*.dsc src >/dev/null)
  rm -rf "$zlib_dir" && mv "$tmp/src" "$zlib_dir" && rm -rf "$tmp"
fi

# puppeteer-core, exactly as the lockfile pins it; it drives Debian's chromium.
if [ "$set_name" = test ] && ! grep -qs '"version": "24.43.1"' "$here/node_modules/puppeteer-core/package.json"; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >&2)
fi

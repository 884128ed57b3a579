#!/usr/bin/env bash
# Installs what the browser build needs: Debian's emscripten, node-acorn (its JavaScript
# optimiser) and the zlib source package (built for wasm by tools/web/build.sh); for the
# tests also chromium and the pinned puppeteer-core in tools/web/node_modules.
# The packages and their probes are the web-play and web-test sets of tools/setup.sh.
# usage: tools/web/setup.sh [play|test]   (default: test)
# Does nothing when everything is present; uses sudo when not run as root.
#
# The zlib source comes with apt-get source, which needs deb-src entries. When the system has
# none, one is added for every deb entry of its own apt sources (same URIs, suites, components
# and keys) in /etc/apt/sources.list.d/tazzle-web-src.sources (deb822 sources) or
# tazzle-web-src.list (one-line sources.list).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

set_name="${1:-test}"
case "$set_name" in
  play | test) ;;
  *) echo "usage: tools/web/setup.sh [play|test]" >&2; exit 2 ;;
esac
"$root/tools/setup.sh" "web-$set_name"

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
apt_sources=/etc/apt/sources.list.d
own_name=tazzle-web-src

# The system's deb entries, turned into deb-src entries: deb822 stanzas on stdout.
deb822_sources() {
  local f
  for f in "$apt_sources"/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own_name.sources" ] || continue
    awk '
      function flush() {
        if (stanza != "" && is_deb && enabled) printf "%s\n", stanza
        stanza = ""; is_deb = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" {
        for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
        stanza = stanza "Types: deb-src\n"; next
      }
      tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$f"
  done
}

# The same for one-line sources: deb-src lines on stdout.
list_sources() {
  local f
  for f in /etc/apt/sources.list "$apt_sources"/*.list; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own_name.list" ] || continue
    sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f"
  done
}

# A deb-src entry of the system's own (ours are written again whenever the system's change).
has_deb_src() {
  local f
  for f in /etc/apt/sources.list "$apt_sources"/*.list; do
    [ "$(basename "$f")" != "$own_name.list" ] && grep -qs '^deb-src' "$f" && return 0
  done
  for f in "$apt_sources"/*.sources; do
    [ "$(basename "$f")" != "$own_name.sources" ] && grep -qsi '^Types:.*deb-src' "$f" && return 0
  done
  return 1
}

# The zlib source, for a static wasm build (emscripten's own zlib port downloads at build time).
zlib_dir="$root/build-emcc/zlib-src"
if [ ! -f "$zlib_dir/configure" ]; then
  if ! has_deb_src; then
    tmp="$(mktemp)"
    if [ -n "$(deb822_sources)" ]; then
      deb822_sources >"$tmp"; name="$own_name.sources"; other="$own_name.list"
    else
      list_sources >"$tmp"; name="$own_name.list"; other="$own_name.sources"
    fi
    if [ ! -s "$tmp" ]; then
      rm -f "$tmp"
      echo "tools/web/setup.sh: the system's apt sources have no deb entry to take a deb-src entry from" >&2
      exit 1
    fi
    if ! cmp -s "$tmp" "$apt_sources/$name"; then
      echo "Enabling Debian source packages in $apt_sources/$name" >&2
      "${sudo[@]}" install -m 644 "$tmp" "$apt_sources/$name"
      "${sudo[@]}" rm -f "$apt_sources/$other"
    fi
    rm -f "$tmp"
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
  # Fetched where apt's own user can write, so that apt keeps its download sandbox.
  fetch="$(mktemp -d)"
  trap 'rm -rf "$fetch"' EXIT
  chmod 755 "$fetch"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$fetch"; fi
  # The newest source first; a mirror that lacks it (an update suite's pool) gets the release's.
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  if ! (cd "$fetch" && apt-get source -qq --download-only zlib >"$fetch/log" 2>&1) &&
     ! (cd "$fetch" && apt-get source -qq --download-only "zlib/$codename" >>"$fetch/log" 2>&1); then
    cat "$fetch/log" >&2
    echo "tools/web/setup.sh: apt-get source zlib failed" >&2
    exit 1
  fi
  (cd "$fetch" && dpkg-source -x --no-check ./zlib_*.dsc src >/dev/null)
  mkdir -p "$root/build-emcc"
  rm -rf "$zlib_dir" && mv "$fetch/src" "$zlib_dir"
fi

# puppeteer-core, exactly as the lockfile pins it; it drives Debian's chromium.
# TAZZLE_NO_NPM=1 leaves it out (the clean-room check, which does not use npm).
if [ "$set_name" = test ] && [ "${TAZZLE_NO_NPM:-0}" = 1 ]; then
  echo "tools/web/setup.sh: puppeteer-core left out (TAZZLE_NO_NPM=1)" >&2
elif [ "$set_name" = test ] && ! grep -qs '"version": "24.43.1"' "$here/node_modules/puppeteer-core/package.json"; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >&2)
fi

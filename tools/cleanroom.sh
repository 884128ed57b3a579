#!/usr/bin/env bash
# The README's set-up, proved on a fresh Debian system: a minimal root of the machine's own
# Debian release (mmdebstrap, or debootstrap; variant minbase), from the machine's own apt
# sources, in which
#   1. git alone is installed;
#   2. the last commit is cloned, `./play --version` must install what it needs, build and print
#      the version, and `./test --build-only` must then build the tests in the same tree;
#   3. the built game starts with SDL's dummy drivers and is ended by SIGTERM after a few seconds:
#      it must quit as it does on that signal (status 0), with nothing on stderr;
#   4. in a second fresh root, `apt install ./tazzle_*.deb` installs the package, /usr/games/tazzle
#      starts and ends the same way, and after `apt purge tazzle` no file of it may be left;
#   5. with --full only (it downloads about 1.3 GB): `tools/setup.sh test` runs in the first root,
#      then every probe of the test profile must pass (no test is run; npm is left out).
# usage: tools/cleanroom.sh [--full] [--deb PACKAGE.deb]
#   Without --deb, the package is built on this machine with tools/deb.sh build-deb.
# The untouched base system is kept as a tarball in $XDG_CACHE_HOME/tazzle/cleanroom/ (else
# ~/.cache/tazzle/cleanroom/), and apt's downloaded packages in archives/ beside it, which is
# mounted at the roots' /var/cache/apt/archives; every run unpacks the base afresh.
# Where it cannot run (not root, no apt, no way to get mmdebstrap or debootstrap, not Debian)
# it says why in one line and exits 0.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
full=0
deb=""
while [ $# -gt 0 ]; do
  case "$1" in
    --full) full=1 ;;
    --deb) deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift ;;
    *) echo "usage: tools/cleanroom.sh [--full] [--deb PACKAGE.deb]" >&2; exit 2 ;;
  esac
  shift
done

skip() { echo "== clean room skipped: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "it needs root (chroot and mounts)"
command -v apt-get >/dev/null 2>&1 || skip "there is no apt-get"
codename="$(. /etc/os-release && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}")" ||
  skip "this is not a Debian system"
[ -n "$codename" ] || skip "/etc/os-release names no Debian release"
if ! command -v mmdebstrap >/dev/null 2>&1 && ! command -v debootstrap >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends mmdebstrap >/dev/null 2>&1 ||
    skip "neither mmdebstrap nor debootstrap is installed, and apt-get could not install mmdebstrap"
fi
command -v git >/dev/null 2>&1 || skip "there is no git to take the last commit with"
start_time=$(date +%s)

cache="${XDG_CACHE_HOME:-$HOME/.cache}/tazzle/cleanroom"
mkdir -p "$cache/archives/partial"
exec 9>"$cache/lock"
if ! flock -n 9; then
  echo "== clean room: waiting for another run to finish"
  flock 9
fi
arch="$(dpkg --print-architecture)"

# ---------------------------------------------------------------- the machine's apt sources
# Its deb entries (deb-src entries left out): deb822 stanzas, and one-line entries.
work="$(mktemp -d "${TMPDIR:-/tmp}/tazzle-cleanroom.XXXXXX")"
awk '
  function flush() { if (stanza != "" && is_deb && enabled) printf "%s\n", stanza; stanza = ""; is_deb = 0; enabled = 1 }
  BEGIN { enabled = 1 }
  FNR == 1 { flush() }
  /^[ \t]*#/ { next }
  /^[ \t]*$/ { flush(); next }
  tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1; stanza = stanza "Types: deb\n"; next }
  tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
  { stanza = stanza $0 "\n" }
  END { flush() }
' /dev/null /etc/apt/sources.list.d/*.sources >"$work/sources.sources" 2>/dev/null || true
cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -E '^[[:space:]]*deb[[:space:]]' >"$work/sources.list" || true
if [ ! -s "$work/sources.sources" ] && [ ! -s "$work/sources.list" ]; then
  rm -rf "$work"
  skip "the machine's apt sources have no deb entry"
fi
key="$(cat "$work/sources.sources" "$work/sources.list" | sha256sum | cut -c1-12)"
base="$cache/base-$codename-$arch-minbase-$key.tar"

# ---------------------------------------------------------------- mounts and clean-up
roots=()
mounts=()

# Processes whose root is inside one of ours: the game, apt, a build.
kill_inside() {
  local sig="$1" p r found=1
  for p in /proc/[0-9]*; do
    for r in "${roots[@]}"; do
      if [ "$p/root" -ef "$r" ]; then kill "-$sig" "${p#/proc/}" 2>/dev/null || true; found=0; fi
    done
  done
  return "$found"
}

cleanup() {
  local status=$? i tries
  trap - EXIT INT TERM
  if [ ${#roots[@]} -gt 0 ] && kill_inside TERM; then
    for tries in 1 2 3 4 5 6 7 8 9 10; do kill_inside 0 || break; sleep 0.5; done
    kill_inside KILL || true
    sleep 0.5
  fi
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[$i]}" 2>/dev/null || umount -l "${mounts[$i]}" 2>/dev/null ||
      echo "tools/cleanroom.sh: could not unmount ${mounts[$i]}" >&2
  done
  # Nothing is deleted while anything is still mounted below the work folder.
  if grep -q " $work/" /proc/self/mountinfo; then
    echo "tools/cleanroom.sh: still mounted below $work; left in place:" >&2
    grep " $work/" /proc/self/mountinfo | cut -d' ' -f5 >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'echo "tools/cleanroom.sh: interrupted" >&2; exit 130' INT
trap 'echo "tools/cleanroom.sh: terminated" >&2; exit 143' TERM

# mount_at TARGET MOUNT-ARGUMENTS...: mounts, and remembers it for the clean-up.
mount_at() {
  local target="$1"
  shift
  mount "$@" "$target"
  mounts+=("$target")
}

# ---------------------------------------------------------------- the base system
if [ ! -f "$base" ]; then
  echo "== clean room: making the base system of Debian $codename ($arch), once"
  made=$(date +%s)
  sources=()
  [ -s "$work/sources.sources" ] && sources+=("$work/sources.sources")
  [ -s "$work/sources.list" ] && sources+=("$work/sources.list")
  if command -v mmdebstrap >/dev/null 2>&1; then
    mmdebstrap --quiet --mode=root --variant=minbase "$codename" "$work/base.tar" "${sources[@]}" \
      >"$work/strap.log" 2>&1 || { cat "$work/strap.log" >&2; exit 1; }
  else
    # debootstrap takes one mirror; the machine's own sources replace its sources.list after.
    uri="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' "$work/sources.sources" | head -1)"
    [ -n "$uri" ] || uri="$(sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
      "$work/sources.list" | head -1)"
    debootstrap --variant=minbase "$codename" "$work/strap" "$uri" >"$work/strap.log" 2>&1 ||
      { cat "$work/strap.log" >&2; exit 1; }
    rm -f "$work/strap/etc/apt/sources.list"
    [ -s "$work/sources.sources" ] && cp "$work/sources.sources" "$work/strap/etc/apt/sources.list.d/debian.sources"
    [ -s "$work/sources.list" ] && cp "$work/sources.list" "$work/strap/etc/apt/sources.list"
    rm -rf "$work/strap/var/cache/apt/archives/"*.deb "$work/strap/var/lib/apt/lists/"*
    tar --numeric-owner -C "$work/strap" -cf "$work/base.tar" .
    rm -rf --one-file-system "$work/strap"
  fi
  mv "$work/base.tar" "$base"
  echo "== clean room: base system made in $(( $(date +%s) - made )) s, $(du -m "$base" | cut -f1) MB"
fi

# new_root NAME: a fresh copy of the base system in $work/NAME, with proc, dev, sys, /dev/shm
# and apt's package cache mounted, and the machine's name server.
new_root() {
  local r="$work/$1"
  mkdir "$r"
  tar --numeric-owner -C "$r" -xf "$base"
  roots+=("$r")
  mount_at "$r/proc" -t proc proc
  mount_at "$r/sys" -t sysfs sysfs
  mount_at "$r/dev" --bind /dev
  mount_at "$r/dev/pts" --bind /dev/pts
  mount_at "$r/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_at "$r/var/cache/apt/archives" --bind "$cache/archives"
  cp -L /etc/resolv.conf "$r/etc/resolv.conf"
}

# in_root ROOT COMMAND: runs a bash command as root in a clean environment inside ROOT; in the
# background, so that Ctrl+C and SIGTERM reach the clean-up at once.
in_root() {
  local r="$1" status=0
  shift
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive chroot "$r" /bin/bash -euo pipefail -c "$1" </dev/null &
  wait $! || status=$?
  return "$status"
}

# The command that starts PROGRAM with the dummy drivers, stops it with SIGTERM after a few
# seconds and checks how it ended.
game_run() {
  cat <<EOF
home="\$(mktemp -d)"
env -i PATH=/usr/bin:/bin HOME="\$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $1 \
  </dev/null >/tmp/game.out 2>/tmp/game.err &
pid=\$!
sleep 5
kill -0 "\$pid" 2>/dev/null || { wait "\$pid" || true; echo "the game ended by itself: \$(cat /tmp/game.err)" >&2; exit 1; }
kill -TERM "\$pid"
status=0
wait "\$pid" || status=\$?
rm -rf "\$home"
[ "\$status" = 0 ] || { echo "the game ended with status \$status on SIGTERM, 0 expected: \$(cat /tmp/game.err)" >&2; exit 1; }
[ ! -s /tmp/game.err ] || { echo "the game wrote to stderr: \$(cat /tmp/game.err)" >&2; exit 1; }
echo "$1 ran until SIGTERM and quit with status 0, stderr empty"
EOF
}

apt_get='apt-get -qq -o Binary::apt::APT::Keep-Downloaded-Packages=true'
failures=0
step() { echo "== clean room: $*"; step_start=$(date +%s); }
took() { echo "   ($(( $(date +%s) - step_start )) s)"; }
fail() { echo "FAIL clean room: $*" >&2; failures=$((failures + 1)); }

# ---------------------------------------------------------------- 1-3: the README's first command
if [ -z "$deb" ]; then
  step "building the Debian package on this machine (tools/deb.sh build-deb)"
  deb="$("$source_dir/tools/deb.sh" build-deb)"
  deb="$source_dir/$deb"
  took
fi
[ -f "$deb" ] || { echo "tools/cleanroom.sh: no package $deb" >&2; exit 1; }

new_root play
root_a="$work/play"
step "fresh root: installing git only"
in_root "$root_a" "{ $apt_get update && $apt_get install -y --no-install-recommends git; } >/tmp/git.out 2>&1" ||
  { cat "$root_a/tmp/git.out" >&2; fail "apt-get install git"; exit 1; }
took

git -C "$source_dir" bundle create -q "$work/tazzle.bundle" HEAD
cp "$work/tazzle.bundle" "$root_a/tmp/"
step "git clone, then ./play --version (installs, builds, prints the version)"
version="$(sed -n 's/^project(tazzle VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
if in_root "$root_a" "git -c advice.detachedHead=false clone -q /tmp/tazzle.bundle /root/tazzle && cd /root/tazzle &&
    ./play --version >/tmp/play.out 2>/tmp/play.err"; then
  printed="$(tail -n 1 "$root_a/tmp/play.out")"
  [ "$printed" = "tazzle $version" ] || fail "./play --version printed '$printed', not 'tazzle $version'"
  echo "   ./play --version: $printed"
else
  tail -n 30 "$root_a/tmp/play.out" "$root_a/tmp/play.err" >&2
  fail "./play --version failed"
fi
took

if [ "$failures" = 0 ]; then
  step "./test --build-only in the same tree (the tests turned back on)"
  if in_root "$root_a" "cd /root/tazzle && ./test --build-only >/tmp/test.out 2>&1"; then
    grep '^== release build' "$root_a/tmp/test.out" | sed 's/^== /   /'
  else
    tail -n 30 "$root_a/tmp/test.out" >&2
    fail "./test --build-only failed"
  fi
  took

  step "the built game with the dummy drivers"
  in_root "$root_a" "$(game_run /root/tazzle/build/tazzle)" || fail "the built game"
  took
fi

if [ "$full" = 1 ] && [ "$failures" = 0 ]; then
  step "tools/setup.sh test (--full), then every probe of the test profile"
  if in_root "$root_a" "cd /root/tazzle && TAZZLE_NO_NPM=1 tools/setup.sh test >/tmp/setup.out 2>&1 &&
      tools/setup.sh --check test"; then
    :
  else
    tail -n 30 "$root_a/tmp/setup.out" >&2
    fail "tools/setup.sh test, or a probe after it"
  fi
  took
fi

# ---------------------------------------------------------------- 4: the package
new_root package
root_b="$work/package"
cp "$deb" "$root_b/tmp/"
name="$(basename "$deb")"
step "second fresh root: apt install ./$name"
if in_root "$root_b" "cd /tmp && { $apt_get update && $apt_get install -y --no-install-recommends ./$name; } >/tmp/install.out 2>&1"; then
  took
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' >"$work/package.files"
  in_root "$root_b" "$(game_run /usr/games/tazzle)" || fail "the installed game"
  step "apt purge tazzle"
  in_root "$root_b" "$apt_get purge -y tazzle >/tmp/purge.out 2>&1" || { cat "$root_b/tmp/purge.out" >&2; fail "apt purge tazzle"; }
  # A folder may stay when another package owns it; no file, link or folder of ours may.
  left=()
  while read -r path; do
    [ -e "$root_b$path" ] || [ -L "$root_b$path" ] || continue
    if [ -d "$root_b$path" ] && [ ! -L "$root_b$path" ] &&
       chroot "$root_b" dpkg-query -S "$path" >/dev/null 2>&1; then
      continue
    fi
    left+=("$path")
  done <"$work/package.files"
  for f in "$root_b"/var/lib/dpkg/info/tazzle.*; do [ -e "$f" ] && left+=("${f#"$root_b"}"); done
  if [ ${#left[@]} -gt 0 ]; then
    fail "left behind after apt purge tazzle:"
    printf '  %s\n' "${left[@]}" >&2
  else
    echo "   nothing of the package is left"
  fi
  took
else
  cat "$root_b/tmp/install.out" >&2
  fail "apt install ./$name"
fi

echo "== clean room: $(( $(date +%s) - start_time )) s in all"
[ "$failures" = 0 ] || exit 1
echo "clean room passed"

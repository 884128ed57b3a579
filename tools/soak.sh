#!/usr/bin/env bash
# The monkey soak: plays the real game headless on the real pack with random input
# (tools/soak/soak_script.cpp) for VIRTUAL_MINUTES of game time, run after run, each
# run ending with a close and the next starting on the same player files. After every
# run it checks: no crash, hang or sanitizer report; the process ended when closed;
# every player file is 1064 bytes of version 514 and config.dat 12 bytes; a player's
# level never went down, unless a new player took the slot (it was free, or its player
# was deleted, and a name was entered). Prints what the runs covered.
#   tools/soak.sh [VIRTUAL_MINUTES] [BUILD_DIR]   (default 10 minutes, build/)
# TAZZLE_SOAK_SEED sets the first run's seed (default 1); a failing run's script and
# log are kept in BUILD_DIR/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
build="${2:-build}"
case "$minutes" in '' | *[!0-9]*) echo "usage: tools/soak.sh [VIRTUAL_MINUTES] [BUILD_DIR]" >&2; exit 2 ;; esac
game="$build/tazzle-headless"
gen="$build/tazzle-soak-script"
for f in "$game" "$gen" "$build/tazzle2.pak"; do
  [ -e "$f" ] || { echo "tools/soak.sh: $f is missing; build $build first" >&2; exit 2; }
done
keys=()
if "$game" --help | grep -q 'pause-request'; then keys=(--keys); fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/tazzle2.pak" "$work/"
kept="$build/soak"
mkdir -p "$kept"
seed="${TAZZLE_SOAK_SEED:-1}"
total_ms=$(( minutes * 60000 ))
done_ms=0
runs=0
declare -A level_before free_before
: >"$work/trace"

fail() {
  cp "$work/run.script" "$kept/failed-$seed.script"
  cp "$work/run.log" "$kept/failed-$seed.log"
  echo "soak: run $runs (seed $seed) FAILED: $1" >&2
  echo "  script and log: $kept/failed-$seed.script, $kept/failed-$seed.log" >&2
  grep -E 'Sanitizer|runtime error|tazzle' "$work/run.log" | head -20 >&2 || true
  exit 1
}

# A little-endian 32-bit signed word of a file at an offset.
word() { od -An -td4 -j "$2" -N 4 "$1" | tr -d ' '; }

start=$(date +%s)
while [ "$done_ms" -lt "$total_ms" ]; do
  # Mostly short runs, some long ones: every run starts at the logo and ends with a close.
  length_ms=$(( (seed * 7919 % 100 < 70 ? 15000 + seed * 104729 % 75000 : 90000 + seed * 15485863 % 150000) ))
  "$gen" "$seed" "$length_ms" assets/levels "$work" "${keys[@]}" >"$work/run.script"
  set +e
  # A run that goes past its close needs a real-time limit: the game would never end.
  TAZZLE_LOG=16 timeout $(( 120 + length_ms / 250 )) "$game" --dir "$work" --script "$work/run.script" \
    >"$work/run.log" 2>&1
  rc=$?
  set -e
  runs=$(( runs + 1 ))
  done_ms=$(( done_ms + length_ms ))
  new_player=0
  grep -q '^screen: name entry' "$work/run.log" && new_player=1
  deleted=0
  grep -q '^screen: confirm dialog' "$work/run.log" && deleted=1
  [ "$rc" -eq 124 ] && fail "still running long after its close (hang)"
  [ "$rc" -ne 0 ] && fail "exit status $rc"
  grep -q -E 'Sanitizer|runtime error:' "$work/run.log" && fail "sanitizer report"
  if [ -e "$work/config.dat" ] && [ "$(stat -c %s "$work/config.dat")" -ne 12 ]; then
    fail "config.dat is $(stat -c %s "$work/config.dat") bytes"
  fi
  for slot in 0 1 2 3; do
    f="$work/save.00$slot"
    [ -e "$f" ] || continue
    [ "$(stat -c %s "$f")" -eq 1064 ] || fail "save.00$slot is $(stat -c %s "$f") bytes"
    [ "$(word "$f" 0)" = 514 ] || fail "save.00$slot has version $(word "$f" 0)"
    level="$(word "$f" 36)"
    { [ "$level" -ge 1 ] && [ "$level" -le 51 ]; } || fail "save.00$slot holds level $level"
    before="${level_before[$slot]:-1}"
    if [ "$level" -lt "$before" ] &&
       ! { [ "$new_player" = 1 ] && { [ "${free_before[$slot]:-1}" = 1 ] || [ "$deleted" = 1 ]; }; }; then
      fail "the level of save.00$slot went down from $before to $level"
    fi
    level_before[$slot]="$level"
    free_before[$slot]="$([ "$(od -An -tu1 -j 4 -N 1 "$f" | tr -d ' ')" = 0 ] && echo 1 || echo 0)"
  done
  grep -E '^(screen: |level [0-9]+: )' "$work/run.log" >>"$work/trace" || true
  seed=$(( seed + 1 ))
done
wall=$(( $(date +%s) - start ))

echo "soak: $runs runs, $(( done_ms / 60000 )) virtual minutes in $wall s, no finding"
echo "  screens visited: $(grep '^screen: ' "$work/trace" | sed 's/^screen: //' | sort | uniq -c |
  sort -rn | awk '{n=$1; $1=""; printf "%s%s x%d", sep, substr($0,2), n; sep=", "}')"
won="$(grep -c ': won$' "$work/trace" || true)"
echo "  levels won: $won ($(grep ': won$' "$work/trace" | sort -u | wc -l) different)$(
  grep ': won$' "$work/trace" | sed 's/^level \([0-9]*\).*/\1/' | sort -n | tail -1 | sed 's/^/, the highest level /')"
echo "  levels played: $(grep -c '^level ' "$work/trace" || true) sessions; player levels now: $(
  for s in 0 1 2 3; do [ -e "$work/save.00$s" ] && printf '%s ' "$(word "$work/save.00$s" 36)"; done)"

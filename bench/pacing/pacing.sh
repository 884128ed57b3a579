#!/usr/bin/env bash
# The window's pacing without vsync, side by side with a plain SDL_Delay loop: presents a second
# and the share of a core each takes, from runs taken in turns on one X display.
# usage: bench/pacing/pacing.sh BUILD_DIR [SECONDS [ROUNDS]]   (needs xvfb-run)
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-5}"
rounds="${3:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TAZZLE_IN_XVFB:-}" ]; then
  exec env TAZZLE_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/pacing.sh" "$build" "$seconds" "$rounds"
fi
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
export SDL_RENDER_VSYNC=0 SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$config"
results="$config/results"
for _ in $(seq "$rounds"); do
  for kind in game plain; do "$build/bench/pace_loop" "$kind" "$seconds" | tee -a "$results"; done
done
# Medians of each, and the game's CPU share over the plain loop's.
python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
fig = {k: (statistics.median(float(r[1]) for r in rows if r[0] == k),
           statistics.median(float(r[3]) for r in rows if r[0] == k)) for k in ("game", "plain")}
for k, (fps, cpu) in fig.items():
    print("median %-5s %.1f presents/s, %.2f %% of a core" % (k, fps, cpu))
print("game/plain: presents %.3f, CPU %.2fx" % (fig["game"][0] / fig["plain"][0], fig["game"][1] / fig["plain"][1]))
PY

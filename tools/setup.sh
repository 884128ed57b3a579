#!/usr/bin/env bash
# Installs the Debian packages the build, the pack pipeline and the tests need.
# Does nothing when everything is present; uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-dev libcairo2-dev libfreetype-dev fonts-dejavu-core
  xvfb xauth   # for screenshots of the real window: xvfb-run ./play
  clang libclang-rt-14-dev   # the fuzz targets (tools/fuzz.sh): libFuzzer and the sanitizers
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2

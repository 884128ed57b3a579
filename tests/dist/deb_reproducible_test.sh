#!/usr/bin/env bash
# The Debian package is reproducible: built again from the same commit in another folder, at
# another time, it has the same bytes.
# Usage: deb_reproducible_test.sh PACKAGE.deb [BUILD_DIR]   (default build-deb-again)
set -euo pipefail
deb="$1"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
again="$source_dir/$("$source_dir/tools/deb.sh" "${2:-build-deb-again}")"
if cmp -s "$deb" "$again"; then
  echo "package built twice: the same $(stat -c %s "$deb") bytes"
  exit 0
fi
echo "FAIL: $deb and $again differ" >&2
diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") >&2 || true
diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$again") >&2 || true
exit 1

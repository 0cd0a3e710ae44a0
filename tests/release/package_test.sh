#!/usr/bin/env bash
# Packs a tested build with tools/release.sh, unsigned, and checks the ZIPs,
# the symbol archive and SHA256SUMS (release_check.py package).
#   package_test.sh SOURCE_DIR BUILD_DIR ARCH NAME WORK
set -euo pipefail
source_dir=$1 build=$2 arch=$3 name=$4 work=$5
rm -rf "$work"
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH
bash "$source_dir/tools/release.sh" --arch "$arch" --build-dir "$build" \
  --no-build --out "$work/out" | tee "$work.log"
# Said first, as a warning, and last, in the summary.
grep -q "NOT signed" <(head -n 1 "$work.log")
grep -q "NOT signed" <(tail -n 1 "$work.log")
python3 "$source_dir/tests/release/release_check.py" package "$work/out" \
  "$name" "$build"

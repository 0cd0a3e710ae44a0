#!/usr/bin/env bash
# Builds every preset and runs every test. The one command CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

presets=(host host-asan host-fuzz windows-x64 windows-x86)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
status=0
for preset in "${presets[@]}"; do
  echo "== tests: $preset"
  ctest --preset "$preset" || status=1
done
exit $status

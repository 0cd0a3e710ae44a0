#!/usr/bin/env bash
# Builds every preset and runs every test. The one command CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

presets=(host host-asan host-fuzz windows-x64 windows-x86 windows-x64-clang
  windows-x86-clang)
for preset in "${presets[@]}"; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

status=0
echo "== lint: include layers, clang-tidy on the host build"
bash tools/lint.sh -j "$(nproc)" build/host || status=1

passed=0
failed=0
log=$(mktemp)
for preset in "${presets[@]}"; do
  echo "== tests: $preset"
  ctest --preset "$preset" 2>&1 | tee "$log" || status=1
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    status=1
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
rm -f "$log"
echo "summary: $passed passed, $failed failed"
exit $status

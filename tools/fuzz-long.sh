#!/usr/bin/env bash
# Runs every fuzz target of a host-fuzz build for a while, all at once:
#
#   tools/fuzz-long.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 3600 per target, BUILD_DIR to build/host-fuzz (made
# with `cmake --preset host-fuzz -B BUILD_DIR && cmake --build BUILD_DIR`).
# Each target runs through tools/run-fuzzer, from its seed corpus
# (corpus/<target>/ beside its source) copied into
# BUILD_DIR/fuzz-long/<target>/corpus, which keeps growing across runs;
# findings land beside it as <target>-crash-*, -leak-*, -timeout-* or
# -oom-*, and the fuzzer's output in <target>.log. Runs under nice, one
# process per target. Ends with a summary line per target and fails when
# any target found something.
set -uo pipefail
seconds=${1:-3600}
build=${2:-build/host-fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work="$build/fuzz-long"
mkdir -p "$work"

mapfile -t binaries < <(find "$build" -name '*_fuzzer' -type f -perm -u+x \
                          -not -path "*/fuzz-long/*" | sort)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no fuzz targets under $build; build the host-fuzz preset first" >&2
  exit 2
fi

pids=()
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  source_dir=$(dirname "${binary#"$build"/}")
  nice -n 10 tools/run-fuzzer "$binary" "$source_dir/corpus/$name" \
    "$work/$name/corpus" "$seconds" > "$work/$name.log" 2>&1 &
  pids+=($!)
  echo "started $name (pid $!), log $work/$name.log"
done

status=0
for i in "${!binaries[@]}"; do
  wait "${pids[$i]}" || status=1
done

for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  log="$work/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1)
  found=$(find "$work/$name" -maxdepth 1 -type f \
            \( -name "$name-crash-*" -o -name "$name-leak-*" \
               -o -name "$name-timeout-*" -o -name "$name-oom-*" \) | wc -l)
  corpus=$(find "$work/$name/corpus" -type f | wc -l)
  echo "$name: executions ${runs:-?}, ${cov:-cov: ?}, ${ft:-ft: ?}," \
       "corpus $corpus, findings $found"
done
exit $status

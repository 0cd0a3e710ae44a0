#!/usr/bin/env bash
# Builds every preset and runs every test. The one command CI runs.
#
# The presets build one after the other, each with all processors. A
# preset's tests start as soon as its build is done and run while the next
# presets build: the Windows tests mostly wait on Wine, not on a processor.
# The builds run at the lowest priority, so that the tests' processes get a
# processor the moment they need one. Each phase's output goes to its own
# log, printed whole when the phase is over; the end says how long each
# phase took and shows the run times of the random end-to-end tests.
#
# The Windows tests of the x64 presets of both compilers run a second time
# in a prefix that presents Windows 11 (test presets <preset>-win11), so
# that the branches that only newer Windows takes run too; that pass starts
# when the preset's first one ends, beside the builds that follow.
#
# ORVEX_TIMEOUT_SCALE (a whole number) scales every test's time-out and
# every safety limit inside the tests, for a machine slower than two cores;
# ORVEX_TEST_JOBS sets how many tests of a preset run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

presets=(host host-asan host-fuzz windows-x64 windows-x86 windows-x64-clang
  windows-x86-clang)
win11_presets=(windows-x64 windows-x64-clang)
logs=$(mktemp -d)
background_names=()
background_pids=()
# A phase still running when the script stops early is ended with its
# whole process group. Only one that has not ended: the number of a group
# that has gone may already be another program's.
cleanup() {
  local i
  for i in "${!background_names[@]}"; do
    [ -e "$logs/${background_names[$i]}.status" ] ||
      kill -- "-${background_pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$logs"
}
trap cleanup EXIT
set -m  # each background phase is a process group of its own, for cleanup

# Phase times: name, start, end, in the order the phases began.
phase_names=()
declare -A phase_start phase_end
begin() { phase_names+=("$1"); phase_start[$1]=$(date +%s); }
end() { phase_end[$1]=$(date +%s); }
print_times() {
  echo "== phase times (wall clock; tests overlap the builds that follow them)"
  local name
  for name in "${phase_names[@]}"; do
    if [ -n "${phase_end[$name]:-}" ]; then
      printf '  %-30s %5d s  (from %4d s to %4d s)\n' "$name" \
        $((phase_end[$name] - phase_start[$name])) \
        $((phase_start[$name] - run_start)) $((phase_end[$name] - run_start))
    else
      printf '  %-30s did not end\n' "$name"
    fi
  done
}
run_start=$(date +%s)

begin setup
bash tools/setup.sh
end setup

scale=${ORVEX_TIMEOUT_SCALE:-1}
# Tests at once per preset: the Windows tests mostly wait on Wine, so four
# for each processor, and no more than eight, which the 15-core and the
# 2-core runs were measured with. ORVEX_TEST_JOBS overrides it.
cores=$(nproc)
test_jobs=${ORVEX_TEST_JOBS:-$((4 * cores < 8 ? 4 * cores : 8))}
configure_args=("-DORVEX_TIMEOUT_SCALE=$scale")

# Configuring runs the compilers' checks one at a time: all presets at once.
begin configure
configure_pids=()
for preset in "${presets[@]}"; do
  # Lint reads the host build's links from CMake's file API, which answers
  # the queries that are there when the configure starts.
  mkdir -p "build/$preset/.cmake/api/v1/query"
  touch "build/$preset/.cmake/api/v1/query/codemodel-v2"
  cmake --preset "$preset" "${configure_args[@]}" >"$logs/configure-$preset.log" 2>&1 &
  configure_pids+=($!)
done
status=0
for i in "${!presets[@]}"; do
  if ! wait "${configure_pids[$i]}"; then
    echo "== configure: ${presets[$i]} FAILED"
    cat "$logs/configure-${presets[$i]}.log"
    status=1
  fi
done
end configure
[ $status -eq 0 ] || { print_times; exit 1; }

# Runs a phase in the background: its output to its log, its exit status
# to <log>.status. With AFTER, the phase waits for that phase to end and
# its start is taken when it really starts (<log>.begin).
background() {  # background NAME [--after AFTER] COMMAND...
  local name=$1 after=
  shift
  if [ "$1" = --after ]; then
    after=$2
    shift 2
  fi
  begin "$name"
  ( if [ -n "$after" ]; then
      until [ -e "$logs/$after.status" ]; do sleep 1; done
    fi
    date +%s >"$logs/$name.begin"
    status=0
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    date +%s >"$logs/$name.end"
    echo $status >"$logs/$name.status" ) &
  background_names+=("$name")
  background_pids+=($!)
}

# The Windows 11 pass of a preset. CTest's last log is the first pass's
# until this pass begins; it is kept for the run times at the end.
win11_pass() {  # win11_pass PRESET
  local last=build/$1/Testing/Temporary
  cp "$last/LastTest.log" "$last/LastTest-win10.log"
  ctest --preset "$1-win11" -j "$test_jobs"
}
for preset in "${presets[@]}"; do
  echo "== build: $preset"
  begin "build $preset"
  if ! nice -n 19 cmake --build --preset "$preset"; then
    echo "== build: $preset FAILED"
    print_times
    exit 1
  fi
  end "build $preset"
  if [ "$preset" = host ]; then
    background lint bash tools/lint.sh -j "$(nproc)" build/host
  fi
  background "tests $preset" ctest --preset "$preset" -j "$test_jobs"
  if [[ " ${win11_presets[*]} " == *" $preset "* ]]; then
    background "tests $preset win11" --after "tests $preset" \
      win11_pass "$preset"
  fi
done

passed=0
failed=0
for i in "${!background_names[@]}"; do
  name=${background_names[$i]}
  wait "${background_pids[$i]}" || true
  phase_start[$name]=$(cat "$logs/$name.begin" 2>/dev/null ||
    echo "${phase_start[$name]}")
  phase_end[$name]=$(cat "$logs/$name.end" 2>/dev/null || date +%s)
  echo "== $name"
  cat "$logs/$name.log"
  if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then
    echo "== $name FAILED"
    status=1
  fi
  case $name in
    tests\ *)
      summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' \
        "$logs/$name.log" | tail -n 1 || true)
      if [ -z "$summary" ]; then
        status=1
        continue
      fi
      total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
      bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
      passed=$((passed + total - bad))
      failed=$((failed + bad))
      ;;
  esac
done

echo "== random end-to-end run times"
for preset in "${presets[@]}"; do
  last=$root/build/$preset/Testing/Temporary
  if [[ " ${win11_presets[*]} " == *" $preset "* ]]; then
    passes=("$preset:LastTest-win10.log" "$preset win11:LastTest.log")
  else
    passes=("$preset:LastTest.log")
  fi
  for pass in "${passes[@]}"; do
    log=$last/${pass#*:}
    [ -f "$log" ] || continue
    grep -h ' run times: ' "$log" | sed "s/^/  ${pass%%:*}: /" || true
  done
done
print_times
echo "summary: $passed passed, $failed failed"
exit $status

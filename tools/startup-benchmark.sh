#!/usr/bin/env bash
# Start-up benchmark of the two programs under Wine, each against its
# baseline (tests/budgets/*_baseline_win.cc: the same calls into the system
# in the same order and the same resources, without the programs' own
# work). Every run starts the stand-in browser. Not part of the test suite:
# timings on a shared machine are noisy, so program and baseline alternate
# in many short rounds (which of them goes first alternates too), and the
# figure is the median of the rounds' ratios of medians.
#
#   tools/startup-benchmark.sh [--preset PRESET] [BUILD_DIR] [ROUNDS]
#                              [RUNS_PER_ROUND]
#
# PRESET (default windows-x64) is the build to measure, windows-x64-clang
# for the Clang build. BUILD_DIR (default build/startup-benchmark, with
# "-PRESET" appended for another preset) holds its own build and Wine
# prefix; the prefix's server stays up for the whole benchmark.
# ROUNDS defaults to 20, RUNS_PER_ROUND to 10. Prints, for each program,
# the medians over all runs in milliseconds and the median ratio program /
# baseline (goal: at most 1.05).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=windows-x64
if [ "${1:-}" = --preset ]; then
  preset=$2
  shift 2
fi
default_build=$root/build/startup-benchmark
[ "$preset" = windows-x64 ] || default_build+=-$preset
build=$(realpath -m "${1:-$default_build}")
rounds=${2:-20}
runs=${3:-10}

command -v hyperfine >/dev/null ||
  { echo "startup-benchmark: hyperfine is missing (tools/setup.sh)" >&2; exit 1; }

cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j8 --target orvex_pwa_launcher orvex_proxy \
  stand_in_browser launcher_baseline proxy_baseline >/dev/null

source "$root/tools/wine-env"
export WINEPREFIX=$build/wine
"$root/tools/wine-prefix" start "$WINEPREFIX"
trap '"$root/tools/wine-prefix" stop "$WINEPREFIX"' EXIT
wine=$wine64
case $preset in *x86*) wine=$wine32 ;; esac

# The demo install (tools/demo-tree), with each baseline beside its
# program. Wine maps the Unix root to Z:.
tree=$build/startup-tree
windows_tree="Z:$(echo "$tree" | tr / '\\')"
"$root/tools/demo-tree" "$build" "$tree" "$windows_tree"
launcher_dir="User Data/Default/Web Applications/_crx_demo"
cp "$build/tests/budgets/launcher_baseline.exe" "$tree/$launcher_dir/"
cp "$build/tests/budgets/proxy_baseline.exe" "$tree/Application/"
# Every stand-in overwrites the same record.
export ORVEX_STAND_IN_RECORD="$windows_tree\\record.txt"

results=$build/startup-results
rm -rf "$results"
mkdir -p "$results"
for round in $(seq 1 "$rounds"); do
  for pair in "launcher:$launcher_dir/orvex_pwa_launcher.exe:$launcher_dir/launcher_baseline.exe" \
              proxy:Application/orvex_proxy.exe:Application/proxy_baseline.exe; do
    IFS=: read -r name program baseline <<<"$pair"
    # hyperfine splits the command as a shell would: the folders have blanks.
    commands=(-n program "$wine '$tree/$program'"
              -n baseline "$wine '$tree/$baseline'")
    if [ $((round % 2)) -eq 0 ]; then
      commands=("${commands[@]:3:3}" "${commands[@]:0:3}")
    fi
    hyperfine -N --style none --warmup 2 --runs "$runs" \
      --export-json "$results/$name-$round.json" "${commands[@]}" \
      >"$results/$name-$round.log" 2>&1 || {
      # Name the run that failed: hyperfine's words, then each command
      # once more with its exit code.
      tail -5 "$results/$name-$round.log" >&2
      for command in "$wine '$tree/$program'" "$wine '$tree/$baseline'"; do
        code=0
        (eval "$command") >/dev/null 2>&1 || code=$?
        echo "startup-benchmark: round $round of $name: exit $code from $command" >&2
      done
      echo "startup-benchmark: stopped: a run of round $round of $name failed" >&2
      exit 1
    }
  done
done

python3 - "$results" "$rounds" <<'EOF'
import json, statistics, sys
results, rounds = sys.argv[1], int(sys.argv[2])
for name in ("launcher", "proxy"):
    times = {"program": [], "baseline": []}
    ratios = []
    for round in range(1, rounds + 1):
        with open(f"{results}/{name}-{round}.json") as f:
            medians = {}
            for entry in json.load(f)["results"]:
                times[entry["command"]] += entry["times"]
                medians[entry["command"]] = entry["median"]
        ratios.append(medians["program"] / medians["baseline"])
    program = statistics.median(times["program"]) * 1000
    baseline = statistics.median(times["baseline"]) * 1000
    print(f"{name}: program {program:.1f} ms, baseline {baseline:.1f} ms "
          f"(medians of {len(times['program'])} runs each); median ratio "
          f"{statistics.median(ratios):.3f} over {rounds} rounds "
          f"(from {min(ratios):.3f} to {max(ratios):.3f})")
EOF

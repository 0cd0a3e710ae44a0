#!/usr/bin/env bash
# Checks the layers of tools/layers.txt over every source file's includes
# and every CMake target's links (as the CMake files write them, and with a
# build dir as the build links them), the checked-in .clang-format over every
# source file, then runs clang-tidy with the checked-in .clang-tidy over the
# project's own sources in a host build's compile database; fails on any
# finding.
#
#   tools/lint.sh [-j N] [build-dir]     (default: -j 8, build/host)
#   tools/lint.sh -l                     the layer check alone (no build)
#   tools/lint.sh -f                     the format check alone (no build)
#
# The build dir must be configured (cmake --preset host), which writes
# compile_commands.json. Only the translation units that build compiles are
# checked, so a host build leaves out the *_win.cc units; a configured
# Windows build dir (windows-x64-clang, say) checks those too (about twice
# the run time, since it holds the portable units as well).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=8
layers_only=0
format_only=0
while getopts "j:lf" option; do
  case "$option" in
    j) jobs="$OPTARG" ;;
    l) layers_only=1 ;;
    f) format_only=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# The project's sources: every C++ file outside build directories.
mapfile -t sources < <(cd "$root" && find . \( -path ./build -o -path ./.git \) -prune -o \
  -type f \( -name '*.h' -o -name '*.cc' -o -name '*.inc' \) -print |
  sed 's|^\./||' | sort)

# Every source file as .clang-format lays it out. Prints the first place
# of each file that drifts; `clang-format -i FILE` lays the file out.
check_format() {
  local format="${CLANG_FORMAT:-clang-format}"
  command -v "$format" >/dev/null || {
    echo "lint: $format not found (apt-get install clang-format)"
    return 1
  }
  local drifting
  drifting="$(cd "$root" && printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 20 "$format" --dry-run --Werror 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
    sort -u)" || true
  if [[ -n "$drifting" ]]; then
    printf '%s: not as .clang-format lays it out\n' $drifting
    echo "lint: format broken (clang-format -i the files above)"
    return 1
  fi
  echo "lint: every source file is formatted (.clang-format)"
}

if ((format_only)); then
  check_format
  exit
fi

# Every project include of every source file, and every link of every
# target that a CMakeLists.txt declares, against the folders its folder may
# use (the closure of its line in tools/layers.txt;
# tools/check_layers.py). Prints each one that runs against the order.
layers_ok=1
for check in includes links; do
  if [[ $check == includes ]]; then
    arguments=("${sources[@]}")
  else
    arguments=()
  fi
  if ! findings="$(python3 "$root/tools/check_layers.py" "$root" "$check" \
      "${arguments[@]}")"; then
    printf '%s\n' "$findings"
    echo "lint: $check against the layers broken (tools/layers.txt)"
    layers_ok=0
  else
    echo "lint: $check hold to the layers (tools/layers.txt)"
  fi
done

# The top-level folders of the project: the first parts of the folders in
# tools/layers.txt. clang-tidy's header filter is made from them here, and
# .clang-tidy, which cannot read them, must hold the same list.
mapfile -t folders < <(python3 "$root/tools/check_layers.py" "$root" folders)
folder_pattern="($(IFS='|'; echo "${folders[*]}"))"
tidy_filter="HeaderFilterRegex: '/$folder_pattern/'"
if ! grep -qxF "$tidy_filter" "$root/.clang-tidy"; then
  echo "lint: .clang-tidy must say $tidy_filter (the folders of tools/layers.txt)"
  layers_ok=0
fi

if ((layers_only)); then
  ((layers_ok))
  exit
fi
format_ok=1
check_format || format_ok=0

build="${1:-$root/build/host}"
database="$build/compile_commands.json"
if [[ ! -f "$database" ]]; then
  echo "lint: no $database; configure first: cmake --preset host" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"
database="$build/compile_commands.json"

# Every link of every target as the build writes it, which no way of
# writing the CMake files can hide: CMake's file API answers the query
# codemodel-v2 at the next configure, run here again when the build has no
# answer as new as its configuration (tools/test.sh asks before it
# configures).
mkdir -p "$build/.cmake/api/v1/query"
touch "$build/.cmake/api/v1/query/codemodel-v2"
reply_index="$(ls -t "$build"/.cmake/api/v1/reply/index-*.json 2>/dev/null | head -n 1)"
if [[ -z "$reply_index" || "$reply_index" -ot "$build/CMakeCache.txt" ]]; then
  if ! configure_log="$(cmake "$build" 2>&1)"; then
    printf '%s\n' "$configure_log"
    echo "lint: $build does not configure" >&2
    exit 2
  fi
fi
if ! findings="$(python3 "$root/tools/check_layers.py" "$root" built "$build")"; then
  printf '%s\n' "$findings"
  echo "lint: links of the build against the layers broken (tools/layers.txt)"
  layers_ok=0
else
  echo "lint: links of the build hold to the layers (tools/layers.txt, CMake's file API)"
fi
tidy="${CLANG_TIDY:-clang-tidy}"
command -v "$tidy" >/dev/null || {
  echo "lint: $tidy not found (apt-get install clang-tidy)" >&2
  exit 2
}

# The project's own units: inside the source tree, outside any build dir.
# Tests first: they include gtest and take longest, so the short units fill
# in behind them.
mapfile -t units < <(python3 - "$database" "$root" <<'EOF'
import json, os, sys
database, root = sys.argv[1], sys.argv[2] + "/"
units = set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = path[len(root):]
    if path.startswith(root) and not relative.startswith("build/"):
        units.add(path)
print("\n".join(sorted(units, key=lambda p: (not p.endswith("_test.cc"), p))))
EOF
)
if ((${#units[@]} == 0)); then
  echo "lint: no project sources in $database" >&2
  exit 2
fi

# A Windows build's database (MinGW-w64) can be checked too: clang finds the
# MinGW headers but not its C++ library, so hand over the compiler's own.
# GCC-only warning options (such as -Wno-error=restrict) mean nothing to clang.
extra_args=(--extra-arg=-Wno-ignored-optimization-argument
  --extra-arg=-Wno-unknown-warning-option)
compiler="$(python3 -c 'import json, shlex, sys
entry = json.load(open(sys.argv[1]))[0]
print(entry["arguments"][0] if "arguments" in entry else shlex.split(entry["command"])[0])' "$database")"
if [[ "$compiler" == *mingw32* ]]; then
  while read -r directory; do
    extra_args+=("--extra-arg=-isystem$directory")
  done < <(echo | "$compiler" -E -v -x c++ - 2>&1 | sed -n 's|^ \(/.*/include/c++.*\)$|\1|p')
fi

escaped_root="$(printf '%s' "$root" | sed 's/[].[^$*+?(){}|\\]/\\&/g')"
header_filter="^$escaped_root/$folder_pattern/"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# The units as the build compiles them, less the precompiled test headers:
# clang-tidy cannot read GCC's, and Clang's exist only once built. Each
# test includes what it uses itself, so the units compile without them.
mkdir "$results/database"
python3 - "$database" "$results/database/compile_commands.json" <<'EOF'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    words = entry.pop("arguments", None) or shlex.split(entry.pop("command"))
    kept = []
    i = 0
    while i < len(words):
        if words[i] == "-Winvalid-pch":
            i += 1
        elif words[i] == "-include" and words[i + 1].endswith("cmake_pch.hxx"):
            i += 2
        elif (words[i] == "-Xclang" and i + 3 < len(words) and
              words[i + 1] in ("-include-pch", "-include") and
              "cmake_pch" in words[i + 3]):
            i += 4
        else:
            kept.append(words[i])
            i += 1
    entry["arguments"] = kept
json.dump(entries, open(sys.argv[2], "w"))
EOF

tidy_database="$results/database"
export tidy tidy_database header_filter results
export LINT_EXTRA_ARGS="${extra_args[*]}"
# Each unit's findings go to their own file so parallel runs do not
# interleave; the exit status is kept beside them.
printf '%s\n' "${units[@]}" | nl -ba -w1 -s' ' |
  xargs -P "$jobs" -L1 bash -c '
    n="$1"; unit="$2"
    status=0
    "$tidy" -p "$tidy_database" --quiet --header-filter="$header_filter" \
      $LINT_EXTRA_ARGS "$unit" \
      >"$results/$n.out" 2>"$results/$n.err" || status=$?
    echo "$status" >"$results/$n.status"
  ' lint

failed=0
for ((i = 1; i <= ${#units[@]}; i++)); do
  status="$(cat "$results/$i.status" 2>/dev/null || echo missing)"
  # clang-tidy reports its finding count on standard error; only other lines
  # there (a unit that does not compile, a bad option) matter.
  grep -v -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' \
    -e '^Error while processing ' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' -e '^[0-9]* warnings\? treated as errors$' "$results/$i.err" >"$results/$i.err.kept" || true
  if [[ "$status" != 0 || -s "$results/$i.out" || -s "$results/$i.err.kept" ]]; then
    failed=$((failed + 1))
    echo "== ${units[i - 1]#"$root"/} (clang-tidy status $status)"
    cat "$results/$i.out" "$results/$i.err.kept"
  fi
done

# A header's finding shows once per unit that includes it; count it once.
findings="$(cat "$results"/*.out |
  { grep -E '^/[^ ]+:[0-9]+:[0-9]+: (warning|error):' || true; } | sort -u | wc -l)"
echo "lint: ${#units[@]} units, $findings distinct findings, $failed units failing"
((failed == 0 && layers_ok && format_ok))

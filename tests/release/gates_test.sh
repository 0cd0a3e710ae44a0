#!/usr/bin/env bash
# tools/release.sh refuses before any work, changing nothing: an output
# folder with foreign files (with and without --replace), an earlier release
# with one changed or one extra file under --replace, a --no-build build of
# another checkout, and one left stale by an edit that was built and then
# reverted (in release.reproducible's clone). An earlier release itself is
# replaced.
#   gates_test.sh SOURCE_DIR BUILD_DIR ARCH gcc|clang REPRODUCIBLE_WORK WORK
set -euo pipefail
source_dir=$1 build=$2 arch=$3 compiler=$4 clone=$5 work=$6
# release.reproducible's WORK folder names its clone in the file "clone".
clone=$(cat "$clone/clone" 2>/dev/null || echo "$clone")
rm -rf "$work"
mkdir -p "$work"
release() { bash "$source_dir/tools/release.sh" --arch "$arch" "$@"; }
status=0
refused() {  # refused WHAT EXPECTED_TEXT COMMAND...: must fail saying EXPECTED_TEXT
  local what=$1 expected=$2
  shift 2
  if "$@" >"$work/out.log" 2>&1; then
    echo "FAILED: $what was not refused" >&2; status=1; return
  fi
  if ! grep -qF "$expected" "$work/out.log"; then
    cat "$work/out.log" >&2; echo "FAILED: $what refused for another reason" >&2
    status=1; return
  fi
  echo "refused, $what: $(grep -F "$expected" "$work/out.log" | head -n 1)"
}
state() { (cd "$1" && find . -printf '%p %s\n' | LC_ALL=C sort | sha256sum); }

mkdir -p "$work/foreign/sub"
echo keep >"$work/foreign/notes.txt"
echo keep >"$work/foreign/sub/more.txt"
before=$(state "$work/foreign")
refused "a full folder" "holds files already" \
  release --build-dir "$work/never-built" --out "$work/foreign"
refused "--replace on a foreign folder" "is none: it has no SHA256SUMS" \
  release --build-dir "$work/never-built" --out "$work/foreign" --replace
[ ! -e "$work/never-built" ] || { echo "FAILED: a build started before the refusal" >&2; status=1; }
[ "$before" = "$(state "$work/foreign")" ] || { echo "FAILED: the foreign folder changed" >&2; status=1; }

release --build-dir "$build" --no-build --out "$work/earlier" >"$work/earlier.log" 2>&1 ||
  { cat "$work/earlier.log"; exit 1; }
cp -r "$work/earlier" "$work/extra"
echo x >"$work/extra/unlisted.txt"
refused "--replace on a release with an extra file" "unlisted.txt is not a file of the release" \
  release --build-dir "$build" --no-build --out "$work/extra" --replace
cp -r "$work/earlier" "$work/changed"
printf x >>"$work/changed/BUILD-INFO.txt"
refused "--replace on a changed release" "do not match its SHA256SUMS" \
  release --build-dir "$build" --no-build --out "$work/changed" --replace
[ -f "$work/extra/unlisted.txt" ] && [ -f "$work/changed/SHA256SUMS" ] ||
  { echo "FAILED: a refused --replace deleted files" >&2; status=1; }
release --build-dir "$build" --no-build --out "$work/earlier" --replace >"$work/again.log" 2>&1 ||
  { cat "$work/again.log"; echo "FAILED: an earlier release was not replaced" >&2; status=1; }
echo "replaced: $(grep -F "replacing" "$work/again.log")"

# Release.reproducible's clone: its build is another checkout's, and an
# edit built and reverted leaves it out of date.
preset=windows-$arch
[ "$compiler" = clang ] && preset=$preset-clang
clone_build=$clone/build/$preset
refused "--no-build of another checkout's build" "is a build of" \
  release --build-dir "$clone_build" --no-build --out "$work/other"
file=$clone/base/text/parse_int.cc
cp -p "$file" "$work/parse_int.cc"
echo "// edited" >>"$file"
cmake --build "$clone_build" --target orvex_proxy >/dev/null
cp "$work/parse_int.cc" "$file"
refused "--no-build of a stale build" "is out of date with the checkout" \
  bash "$clone/tools/release.sh" --arch "$arch" --build-dir "$clone_build" \
    --no-build --out "$work/stale"
grep -F "parse_int.cc" "$work/out.log" >/dev/null ||
  { echo "FAILED: the refusal does not name what is stale" >&2; status=1; }
[ ! -e "$work/stale" ] || [ -z "$(ls -A "$work/stale")" ] || { echo "FAILED: a stale build shipped" >&2; status=1; }
exit $status

#!/usr/bin/env bash
# Two versions' symbol stores merge into one with no file overwritten: the
# clean clone that release.reproducible released is given the next version
# (project() in its CMakeLists.txt, the only change) and released again; its
# build is reused, so only what the version touches is built again. Every
# path of both symbols ZIPs must hold one content, and each program's key
# (time stamp and image size) must differ between the versions, whose bytes
# differ. The keys are listed.
#   store_merge_test.sh SOURCE_DIR REPRODUCIBLE_WORK gcc|clang WORK
set -euo pipefail
source_dir=$1 clone=$2 compiler=$3 work=$4
# release.reproducible's WORK folder names its clone in the file "clone".
clone=$(cat "$clone/clone" 2>/dev/null || echo "$clone")
rm -rf "$work"
mkdir -p "$work"
if [ ! -f "$clone/CMakeLists.txt" ] || [ ! -d "$clone/out" ]; then
  echo "FAILED: no released clone at $clone (release.reproducible makes it)" >&2
  exit 1
fi
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' "$clone/CMakeLists.txt")
next=${version%.*}.$(( ${version##*.} + 1 ))
sed -i "s/^\(project([a-z_]* VERSION \)$version/\1$next/" "$clone/CMakeLists.txt"
start=$(date +%s)
bash "$clone/tools/release.sh" --arch x64 --compiler "$compiler" \
  --jobs "${ORVEX_REPRODUCIBLE_JOBS:-4}" --out "$work/next" >"$work/next.log" 2>&1 ||
  { cat "$work/next.log"; git -C "$clone" checkout -q CMakeLists.txt; exit 1; }
git -C "$clone" checkout -q CMakeLists.txt
echo "release of $next in $(( $(date +%s) - start )) s"
python3 - "$clone/out" "$work/next" <<'PY'
import glob, os, sys, zipfile
merged = {}   # path -> (bytes, which release)
keys = {}     # program -> {release: key}
status = 0
for out in sys.argv[1:]:
    for path in sorted(glob.glob(os.path.join(out, "*-win64*-symbols.zip"))):
        release = os.path.basename(path)
        with zipfile.ZipFile(path) as archive:
            for entry in archive.namelist():
                if entry.endswith("/"):
                    continue
                data = archive.read(entry)
                if entry in merged and merged[entry][0] != data:
                    print(f"FAILED: {entry} differs between {merged[entry][1]}"
                          f" and {release}")
                    status = 1
                merged.setdefault(entry, (data, release))
                parts = entry.split("/")
                if parts[0].endswith(".exe"):
                    keys.setdefault(parts[0], {})[release] = parts[1]
releases = {r for _, r in merged.values()}
if len(releases) != 2:
    print(f"FAILED: symbols ZIPs of two releases expected, found {sorted(releases)}")
    sys.exit(1)
for program, by_release in sorted(keys.items()):
    for release, key in sorted(by_release.items()):
        print(f"key {program}/{key}  ({release})")
    if len(set(by_release.values())) != 2:
        print(f"FAILED: {program} has one key for both versions")
        status = 1
print(f"{len(merged)} files merged into one store, "
      f"{'none' if status == 0 else 'some'} overwritten")
sys.exit(status)
PY

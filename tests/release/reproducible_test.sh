#!/usr/bin/env bash
# A release from a clean clone of the source's commit, built by
# tools/release.sh in a deeper folder whose name holds a space, under another
# top folder, time zone and file mask, must have the same bytes as the release of the build that CTest is testing
# (built first with its preset, its tests run before or beside this one):
# the programs, their symbol files, the manifest, every file of the release
# folder. No file that ships may hold either build path. When the source has
# uncommitted changes the tested build is not of the commit, and a second
# clean clone stands in for it.
#   reproducible_test.sh SOURCE_DIR BUILD_DIR ARCH gcc|clang WORK
#   reproducible_test.sh --remove-clone WORK   removes the clone it made
set -euo pipefail
clone_suffix="/second/folder/deeper copy"
if [ "$1" = --remove-clone ]; then
  if [ -f "$2/clone" ]; then
    clone=$(cat "$2/clone")
    rm -rf "${clone%"$clone_suffix"}"
  fi
  exit 0
fi
source_dir=$1 tested_build=$2 arch=$3 compiler=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
commit=$(git -C "$source_dir" rev-parse HEAD)
jobs=${ORVEX_REPRODUCIBLE_JOBS:-4}
preset=windows-$arch
[ "$compiler" = clang ] && preset=$preset-clang

release() {  # release CLONE UMASK TZ: a clean clone's own release
  local clone=$1
  git clone -q --no-hardlinks "$source_dir" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  (umask "$2" && export TZ=$3 &&
    bash "$clone/tools/release.sh" --arch "$arch" --compiler "$compiler" \
      --jobs "$jobs" --out "$clone/out") \
    >"$clone.log" 2>&1 || { cat "$clone.log"; exit 1; }
}
start=$(date +%s)
# The clone is built under another top folder than the tested build (/tmp
# beside /work, /var/tmp beside /tmp): the linker orders some sections by
# the paths of their files, which only folders that sort differently against
# the toolchain's own (/usr) show. The folder is named after WORK, so that a
# run replaces its own earlier clone; WORK/clone names it for the tests that
# use the clone after this one (release.store_merge, release.gates), and
# release.clone_removal removes it after them.
top() { realpath -m "$1" | cut -d/ -f2; }
outside=
for parent in "${TMPDIR:-/tmp}" /var/tmp "$HOME"; do
  if [ "$(top "$parent")" != "$(top "$tested_build")" ] && [ -w "$parent" ]; then
    outside=$parent/orvex-reproducible-$(realpath -m "$work" | sha256sum | cut -c1-12)
    break
  fi
done
if [ -z "$outside" ]; then
  echo "FAILED: no writable folder outside /$(top "$tested_build")" >&2
  exit 1
fi
rm -rf "$outside"
first=$outside$clone_suffix
printf '%s\n' "$first" >"$work/clone"
release "$first" 077 Asia/Tokyo
first_build=$first/build/$preset

if [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  # The tested build as it is, released the way a vendor releases after
  # tools/test.sh: the build is up to date, so nothing is built again.
  second=$work/tested
  mkdir -p "$second"
  (cd "$source_dir" && bash tools/release.sh --arch "$arch" \
    --compiler "$compiler" --build-dir "$tested_build" --no-build \
    --out "$second/out") >"$second.log" 2>&1 || { cat "$second.log"; exit 1; }
  second_build=$tested_build
  against="the tested build in $tested_build"
else
  echo "note: the source has uncommitted changes; a second clean clone of" \
       "$commit stands in for the tested build"
  second=$work/a
  release "$second" 022 UTC
  second_build=$second/build/$preset
  against="a second clean clone"
fi
echo "releases of $commit in $(( $(date +%s) - start )) s, against $against"

shipped() {  # shipped RELEASE_FOLDER BUILD_DIR: the files compared
  (cd "$1" && find out -type f | LC_ALL=C sort)
  (cd "$2" && find launcher proxy -maxdepth 1 \
    \( -name 'orvex_p*.exe' -o -name '*.debug' -o -name '*.pdb' \) |
    LC_ALL=C sort | sed 's|^|build/|')
}
path_of() {  # path_of RELEASE_FOLDER BUILD_DIR FILE
  case $3 in build/*) echo "$2/${3#build/}" ;; *) echo "$1/$3" ;; esac
}
files=$(shipped "$first" "$first_build")
if [ "$files" != "$(shipped "$second" "$second_build")" ]; then
  echo "FAILED: the two releases hold different files" >&2
  diff <(echo "$files") <(shipped "$second" "$second_build") >&2 || true
  exit 1
fi
status=0
for file in $files; do
  a=$(sha256sum <"$(path_of "$first" "$first_build" "$file")" | cut -d' ' -f1)
  b=$(sha256sum <"$(path_of "$second" "$second_build" "$file")" | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "same   $a  $file"
  else
    echo "DIFFER $a $b  $file"
    status=1
  fi
done
# No build path, in single- or two-byte characters, in anything that ships
# (the ZIPs unpacked, the release folder's other files).
python3 - "$first" "$second" "$source_dir" "$second_build" <<'PY' || status=1
import os, sys, zipfile
found = False
paths = [os.path.realpath(folder) for folder in sys.argv[1:]]
needles = [n for p in paths for n in (p.encode(), p.encode("utf-16-le"))]
for folder in sys.argv[1:3]:
    out = os.path.join(folder, "out")
    for directory, _, names in os.walk(out):
        for name in sorted(names):
            path = os.path.join(directory, name)
            if name.endswith(".zip"):
                with zipfile.ZipFile(path) as archive:
                    items = [(f"{name}:{entry}", archive.read(entry))
                             for entry in archive.namelist()]
            else:
                with open(path, "rb") as f:
                    items = [(name, f.read())]
            for label, data in items:
                for needle in needles:
                    if needle in data:
                        print(f"FAILED: {label} holds a build path "
                              f"{needle[:60]!r}")
                        found = True
sys.exit(1 if found else 0)
PY
[ $status -eq 0 ] && echo "both releases have the same bytes"
exit $status

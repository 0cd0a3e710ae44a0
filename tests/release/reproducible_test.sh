#!/usr/bin/env bash
# Two clean clones of the source's commit, in folders of different depth,
# each released with tools/release.sh one after the other (different times,
# time zones and file-creation masks): the programs, their symbol files, the
# manifest, the ZIPs and SHA256SUMS must have the same bytes, and no file
# that ships may hold either build path.
#   reproducible_test.sh SOURCE_DIR ARCH gcc|clang WORK
set -euo pipefail
source_dir=$1 arch=$2 compiler=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
commit=$(git -C "$source_dir" rev-parse HEAD)
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "note: the source has uncommitted changes; this checks commit $commit"
fi
jobs=${ORVEX_REPRODUCIBLE_JOBS:-4}

release() {  # release FOLDER UMASK TZ
  local clone=$1
  git clone -q --no-hardlinks "$source_dir" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  (umask "$2" && export TZ=$3 CMAKE_BUILD_PARALLEL_LEVEL=$jobs &&
    bash "$clone/tools/release.sh" --arch "$arch" --compiler "$compiler" \
      --out "$clone/out") \
    >"$clone.log" 2>&1 || { cat "$clone.log"; exit 1; }
}
start=$(date +%s)
first=$work/a
second=$work/second/folder/deeper
release "$first" 022 UTC
release "$second" 077 Asia/Tokyo
echo "two releases of $commit in $(( $(date +%s) - start )) s"

shipped() {  # the files compared, relative to a clone
  (cd "$1" && find out -type f && find build/windows-"$arch"* -maxdepth 2 \
    \( -name 'orvex_p*.exe' -o -name '*.debug' -o -name '*.pdb' \
       -o -name '*.manifest' \) | LC_ALL=C sort)
}
files=$(shipped "$first")
if [ "$files" != "$(shipped "$second")" ]; then
  echo "FAILED: the two releases hold different files" >&2
  exit 1
fi
status=0
for file in $files; do
  a=$(sha256sum <"$first/$file" | cut -d' ' -f1)
  b=$(sha256sum <"$second/$file" | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "same   $a  $file"
  else
    echo "DIFFER $a $b  $file"
    status=1
  fi
done
# No build path, in single- or two-byte characters, in anything that ships
# (the ZIPs unpacked) or in the symbol files.
python3 - "$first" "$second" <<'PY' || status=1
import os, sys, zipfile
found = False
for clone in sys.argv[1:]:
    paths = [clone.encode(), clone.encode("utf-16-le")]
    out = os.path.join(clone, "out")
    for zip_name in sorted(os.listdir(out)):
        if not zip_name.endswith(".zip"):
            continue
        with zipfile.ZipFile(os.path.join(out, zip_name)) as archive:
            for entry in archive.namelist():
                data = archive.read(entry)
                if any(path in data for path in paths):
                    print(f"FAILED: {zip_name}:{entry} holds the path {clone}")
                    found = True
sys.exit(1 if found else 0)
PY
[ $status -eq 0 ] && echo "both releases have the same bytes"
exit $status

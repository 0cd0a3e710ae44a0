#!/usr/bin/env bash
# Builds what a vendor ships. For each architecture, in the output folder:
#   orvex-<version>-win64.zip          both programs and the assembly folder
#   orvex-<version>-win64-symbols.zip  the programs' symbol files
# (win32 for x86), and SHA256SUMS over every orvex-*.zip there.
#
#   tools/release.sh [--arch x64|x86|all] [--compiler gcc|clang] [--out DIR]
#                    [--build-dir DIR] [--no-build]
#                    [--pfx FILE] [--password-file FILE] [--timestamp-url URL]
#
# The build is the preset windows-<arch> (GCC, the default) or
# windows-<arch>-clang, in build/<preset>; --build-dir (one architecture
# only) builds elsewhere, and --no-build packs that build as it is.
# Signing (Authenticode, SHA-256): the PKCS#12 file comes from --pfx or
# ORVEX_SIGN_PFX, its password from --password-file, ORVEX_SIGN_PASSWORD_FILE
# or ORVEX_SIGN_PASSWORD (never as an option: `ps` would show it). The
# password reaches osslsigncode through a pipe. Without a PFX the programs
# ship unsigned, and the script says so. --timestamp-url or
# ORVEX_SIGN_TIMESTAMP_URL names an RFC 3161 time-stamping authority, whose
# counter-signature keeps a signature valid after the certificate expires.
# SOURCE_DATE_EPOCH (default: the commit's time) sets the ZIP entries' times
# and the signing time, so that a release of one commit has the same bytes
# wherever and whenever it is made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=all
compiler=gcc
out=$root/build/release
build_dir=
build=1
pfx=${ORVEX_SIGN_PFX:-}
password_file=${ORVEX_SIGN_PASSWORD_FILE:-}
timestamp_url=${ORVEX_SIGN_TIMESTAMP_URL:-}
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2; shift 2 ;;
    --compiler) compiler=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --pfx) pfx=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp-url) timestamp_url=$2; shift 2 ;;
    *) echo "release: unknown option $1" >&2; exit 2 ;;
  esac
done
case $arch in
  all) arches=(x64 x86) ;;
  x64|x86) arches=("$arch") ;;
  *) echo "release: --arch takes x64, x86 or all" >&2; exit 2 ;;
esac
case $compiler in
  gcc) suffix= ;;
  clang) suffix=-clang ;;
  *) echo "release: --compiler takes gcc or clang" >&2; exit 2 ;;
esac
if [ -n "$build_dir" ] && [ ${#arches[@]} -ne 1 ]; then
  echo "release: --build-dir needs one --arch" >&2
  exit 2
fi

password=
if [ -n "$pfx" ]; then
  [ -f "$pfx" ] || { echo "release: no PFX file at $pfx" >&2; exit 2; }
  if [ -n "$password_file" ]; then
    password=$(<"$password_file")
  else
    password=${ORVEX_SIGN_PASSWORD:-}
  fi
  # Kept in this shell only: no program started from here inherits it.
  unset ORVEX_SIGN_PASSWORD
  echo "release: signing with $(basename "$pfx")"
else
  echo "release: no certificate (--pfx or ORVEX_SIGN_PFX): the programs are NOT signed"
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

for arch in "${arches[@]}"; do
  preset=windows-$arch$suffix
  dir=${build_dir:-$root/build/$preset}
  if [ $build -eq 1 ]; then
    echo "== release build: $preset in $dir"
    (cd "$root" && cmake --preset "$preset" -B "$dir" >/dev/null)
    nice cmake --build "$dir" --target orvex_pwa_launcher orvex_proxy
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  case $arch in x64) system=win64 ;; x86) system=win32 ;; esac
  name=orvex-$version-$system
  cmake --install "$dir" --prefix "$stage/$name" >/dev/null
  cmake --install "$dir" --prefix "$stage/$name-symbols" \
    --component symbols >/dev/null
  if [ -n "$pfx" ]; then
    timestamp=()
    if [ -n "$timestamp_url" ]; then timestamp=(-ts "$timestamp_url"); fi
    for program in "$stage/$name"/*.exe; do
      printf '%s' "$password" |
        osslsigncode sign -pkcs12 "$pfx" -readpass /dev/stdin -h sha256 \
          -n "Orvex Browser" -time "$SOURCE_DATE_EPOCH" "${timestamp[@]}" \
          -in "$program" -out "$program.signed" >/dev/null
      mv "$program.signed" "$program"
    done
  fi
  python3 "$root/tools/release_zip.py" "$out/$name.zip" "$stage" "$name"
  python3 "$root/tools/release_zip.py" "$out/$name-symbols.zip" "$stage" \
    "$name-symbols"
  echo "release: $out/$name.zip, $out/$name-symbols.zip"
done

(cd "$out" && export LC_ALL=C && sha256sum orvex-*.zip >SHA256SUMS.part &&
  mv SHA256SUMS.part SHA256SUMS)
echo "release: $out/SHA256SUMS"

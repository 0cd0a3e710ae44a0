#!/usr/bin/env bash
# Builds what a vendor ships: one release in a folder of its own,
#   build/release/orvex-<version>[-gcc]/  (or --out DIR)
#     orvex-<version>-win64[-gcc].zip            both programs, the assembly
#                                                folder and the papers
#     orvex-<version>-win64[-gcc]-symbols.zip    the symbol store of those
#                                                programs and their symbols
#     BUILD-INFO.txt                             how the release was made
#                                                (each ZIP holds its part,
#                                                with THIRD-PARTY-NOTICES.txt
#                                                and the bill of materials
#                                                <zip name>.cdx.json)
#     provenance.intoto.json                     SLSA provenance of those
#                                                files (tools/provenance.py)
#     SHA256SUMS                                 over exactly those files
#     SHA256SUMS.p7s, provenance.intoto.json.p7s with a PFX: detached CMS
#                                                signatures over those two
# (win32 for x86). The name says the compiler when it is not the default
# one; BUILD-INFO.txt and the last line of the output say whether the
# programs are signed and whether the tree had uncommitted changes.
#
#   tools/release.sh [--arch x64|x86|all] [--compiler gcc|clang] [--out DIR]
#                    [--build-dir DIR] [--no-build] [--jobs N] [--replace]
#                    [--pfx FILE] [--password-file FILE] [--timestamp-url URL]
#
# The build is the preset windows-<arch>-clang (Clang, the default) or
# windows-<arch> (GCC), in build/<preset>; --build-dir (one architecture
# only) builds elsewhere, and --no-build packs that build as it is (whose
# compiler is the default for --compiler). It
# builds the programs and what the release checks need beside them (the
# stand-in browser), with --jobs N jobs (default: CMAKE_BUILD_PARALLEL_LEVEL
# or every core). A folder that holds anything already is replaced only
# with --replace, so that a release never mixes with another's files.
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
compiler=
out=
build_dir=
build=1
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
replace=0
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
    --jobs) jobs=$2; shift 2 ;;
    --replace) replace=1; shift ;;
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
if [ -n "$build_dir" ] && [ ${#arches[@]} -ne 1 ]; then
  echo "release: --build-dir needs one --arch" >&2
  exit 2
fi
# A build folder that exists already says which compiler it uses.
if [ -z "$compiler" ] && [ -f "$build_dir/CMakeCache.txt" ]; then
  case $(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[^=]*=//p' "$build_dir/CMakeCache.txt") in
    *clang*) compiler=clang ;;
    *) compiler=gcc ;;
  esac
fi
# Clang is the release compiler (README, "Compilers"); a GCC release says so
# in its names.
case ${compiler:=clang} in
  clang) suffix= ;;
  gcc) suffix=-gcc ;;
  *) echo "release: --compiler takes gcc or clang" >&2; exit 2 ;;
esac
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "release: --jobs takes a number" >&2; exit 2; }

# Every tool comes from tools/setup.sh: as root it installs what is missing,
# otherwise the check names it.
if ! bash "$root/tools/setup.sh" --check; then
  if [ "$(id -u)" -eq 0 ]; then
    bash "$root/tools/setup.sh"
  else
    echo "release: run tools/setup.sh as root first" >&2
    exit 2
  fi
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
  signed="signed with $(basename "$pfx")"
  echo "release: signing with $(basename "$pfx")"
else
  signed="NOT signed"
  echo "release: no certificate (--pfx or ORVEX_SIGN_PFX): the programs are NOT signed"
fi

# What the release is made from. Any change to the checkout, untracked files
# included, makes it "dirty": it may not be the commit that it names.
commit=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo unknown)
if [ "$commit" = unknown ]; then
  dirty=unknown
elif [ -n "$(git -C "$root" status --porcelain)" ]; then
  dirty=yes
  echo "release: the checkout has uncommitted changes: this release is dirty"
else
  dirty=no
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

mkdir -p "$root/build"
stage=$(mktemp -d "$root/build/release-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
version=
names=()

for arch in "${arches[@]}"; do
  preset=windows-$arch
  [ "$compiler" = clang ] && preset=$preset-clang
  dir=${build_dir:-$root/build/$preset}
  if [ $build -eq 1 ]; then
    echo "== release build: $preset in $dir"
    (cd "$root" && cmake --preset "$preset" -B "$dir" >/dev/null)
    # The stand-in browser: release.signing runs the signed programs.
    nice cmake --build "$dir" -j "$jobs" \
      --target orvex_pwa_launcher orvex_proxy stand_in_browser
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  system=$(sed -n 's/^ORVEX_SYSTEM_NAME:INTERNAL=//p' "$dir/CMakeCache.txt")
  name=orvex-$version-$system$suffix
  names+=("$name")
  cmake --install "$dir" --prefix "$stage/$name" >/dev/null
  cmake --install "$dir" --prefix "$stage/$name-build-symbols" \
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
  # The symbol archive is a symbol store (tools/symbol_store.py) of the
  # programs as shipped, signed or not, and their symbol files.
  for program in "$stage/$name"/*.exe; do
    base=$(basename "$program" .exe)
    for symbols in "$stage/$name-build-symbols/$base".{debug,pdb}; do
      [ -f "$symbols" ] && break
    done
    python3 "$root/tools/symbol_store.py" add "$stage/$name-symbols" \
      "$program" "$symbols"
  done
  # The papers, in both ZIPs: notices, bill of materials, build-info.
  python3 "$root/tools/release_papers.py" "$stage/$name" "$dir" "$name" \
    --commit "$commit" --dirty "$dirty" --signed "$signed"
  for paper in THIRD-PARTY-NOTICES.txt "$name.cdx.json" BUILD-INFO.txt; do
    cp "$stage/$name/$paper" "$stage/$name-symbols/"
  done
done

release=orvex-$version$suffix
folder=$stage/$release
mkdir "$folder"
for name in "${names[@]}"; do
  cat "$stage/$name/BUILD-INFO.txt"
  [ "$name" = "${names[-1]}" ] || echo
done >"$folder/BUILD-INFO.txt"
for name in "${names[@]}"; do
  python3 "$root/tools/release_zip.py" "$folder/$name.zip" "$stage" "$name"
  python3 "$root/tools/release_zip.py" "$folder/$name-symbols.zip" "$stage" \
    "$name-symbols"
done
(cd "$folder" && export LC_ALL=C && sha256sum -- * >SHA256SUMS)
# The provenance statement (tools/provenance.py), listed in SHA256SUMS, and
# with a PFX the CMS signatures over both; the password on a pipe again.
printf '%s' "$password" | python3 "$root/tools/provenance.py" "$folder" \
  --commit "$commit" --dirty "$dirty" --compiler "$compiler" \
  --arch "${arches[*]}" ${pfx:+--pfx "$pfx"}

target=${out:-$root/build/release/$release}
mkdir -p "$(dirname "$target")"
target=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
if [ -e "$target" ] && [ -n "$(ls -A "$target")" ]; then
  if [ $replace -eq 0 ]; then
    echo "release: $target holds files already (another release?); remove" \
         "them or pass --replace" >&2
    exit 1
  fi
  echo "release: replacing what $target held"
fi
rm -rf "$target"
mv "$folder" "$target"
(cd "$target" && for file in *; do echo "release: $target/$file"; done)
state="commit $commit"
case $dirty in
  yes) state="$state, DIRTY (uncommitted changes)" ;;
  unknown) state="no git checkout, DIRTY (unknown state)" ;;
esac
echo "release: $release for ${arches[*]}, $signed, $state"

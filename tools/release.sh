#!/usr/bin/env bash
# Builds what a vendor ships: one release in a folder of its own,
#   build/release/orvex-<version>[-gcc]/  (or --out DIR)
#     orvex-<version>-win64[-gcc].zip            both programs, the assembly
#                                                folder and the papers
#     orvex-<version>-win64[-gcc]-symbols.zip    the symbol store of those
#                                                programs and their symbols,
#                                                from the archive's root, the
#                                                papers in a folder of the
#                                                release's name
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
#
# Before any work: the output folder must be empty or new, or with
# --replace hold exactly an earlier release (its SHA256SUMS and the files
# it lists, all matching); --no-build refuses a build that is out of date
# with the checkout or made from another one.
set -euo pipefail
# Read and removed before anything else runs, so that no process started
# from here (the first being dirname below) inherits it; it stays in this
# shell's own variables only.
env_password=${ORVEX_SIGN_PASSWORD-}
unset ORVEX_SIGN_PASSWORD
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

# The output folder, checked before any work. The version is the one that
# project() in CMakeLists.txt gives the build.
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
release=orvex-$version$suffix
target=${out:-$root/build/release/$release}
mkdir -p "$(dirname "$target")"
target=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
# Files that a release folder holds beside SHA256SUMS and those it lists.
# The detached signatures over SHA256SUMS and the provenance statement
# cannot be listed in the file they sign.
unlisted=(SHA256SUMS SHA256SUMS.p7s provenance.intoto.json.p7s)

# Succeeds when FOLDER holds exactly a release: SHA256SUMS, the files it
# lists, all matching, and no other file or folder; prints why not.
is_release() {
  local folder=$1 name path listed=()
  if [ ! -f "$folder/SHA256SUMS" ]; then
    echo "it has no SHA256SUMS"
    return 1
  fi
  while IFS= read -r name; do listed+=("$name"); done < <(
    sed -n 's/^[0-9a-f]\{64\}  //p' "$folder/SHA256SUMS")
  shopt -s dotglob nullglob
  for path in "$folder"/*; do
    name=${path##*/}
    if [[ " ${listed[*]} ${unlisted[*]} " != *" $name "* ]] || [ ! -f "$path" ] ||
       [ -L "$path" ]; then
      echo "$name is not a file of the release"
      return 1
    fi
  done
  if ! (cd "$folder" && sha256sum --quiet --strict -c SHA256SUMS) >/dev/null 2>&1; then
    echo "its files do not match its SHA256SUMS"
    return 1
  fi
}
if [ -e "$target" ] && [ ! -d "$target" ]; then
  echo "release: $target is not a folder" >&2
  exit 1
fi
if [ -d "$target" ] && [ -n "$(ls -A "$target")" ]; then
  if [ $replace -eq 0 ]; then
    echo "release: $target holds files already (another release?); remove" \
         "them or pass --replace" >&2
    exit 1
  fi
  if ! why=$(is_release "$target"); then
    echo "release: --replace replaces only an earlier release, and" \
         "$target is none: $why; nothing was changed" >&2
    exit 1
  fi
fi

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
    password=$env_password
  fi
  signed="signed with ${pfx##*/}"
  if [ -n "$timestamp_url" ]; then
    stamped="time-stamped by $timestamp_url"
  else
    stamped="no time stamp"
  fi
  echo "release: signing with ${pfx##*/}, $stamped"
else
  signed="NOT signed"
  stamped="no time stamp"
  echo "release: no certificate (--pfx or ORVEX_SIGN_PFX): the programs are NOT signed"
fi
env_password=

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
names=()

# Runs one step of packing; the release fails when the step fails or says
# anything on its standard error: a warning that is always there hides the
# next one.
pack() {
  if ! "$@" 2>"$stage/stderr" || [ -s "$stage/stderr" ]; then
    cat "$stage/stderr" >&2
    echo "release: ${1##*/} ${2:-} failed or warned; nothing was shipped" >&2
    exit 1
  fi
}

# Exactly the files of a release folder, with their checksums, in
# `sha256sum -c` form.
write_sums() {
  (cd "$1" && export LC_ALL=C && sha256sum -- * >SHA256SUMS)
}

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
  else
    # What is packed as it is must be this checkout's, and up to date with
    # it: ninja lists the work that a build would still do.
    if [ ! -f "$dir/CMakeCache.txt" ]; then
      echo "release: --no-build: $dir is no build folder" >&2
      exit 1
    fi
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    if [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$(cd "$root" && pwd -P)" ]; then
      echo "release: --no-build: $dir is a build of $home, not of $root" >&2
      exit 1
    fi
    work=$(ninja -C "$dir" -n orvex_pwa_launcher orvex_proxy 2>&1) ||
      { echo "$work" >&2; echo "release: --no-build: ninja cannot read $dir" >&2; exit 1; }
    if ! grep -q "^ninja: no work to do" <<<"$work"; then
      echo "release: --no-build: $dir is out of date with the checkout;" \
           "a build would still run:" >&2
      grep '^\[' <<<"$work" | head -n 10 >&2
      exit 1
    fi
  fi
  built_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  if [ "$built_version" != "$version" ]; then
    echo "release: $dir is of version $built_version, the checkout of $version" >&2
    exit 1
  fi
  system=$(sed -n 's/^ORVEX_SYSTEM_NAME:INTERNAL=//p' "$dir/CMakeCache.txt")
  name=orvex-$version-$system$suffix
  names+=("$name")
  pack cmake --install "$dir" --prefix "$stage/$name" >/dev/null
  pack cmake --install "$dir" --prefix "$stage/$name-build-symbols" \
    --component symbols >/dev/null
  if [ -n "$pfx" ]; then
    timestamp=()
    if [ -n "$timestamp_url" ]; then timestamp=(-ts "$timestamp_url"); fi
    for program in "$stage/$name"/*.exe; do
      printf '%s' "$password" |
        pack osslsigncode sign -pkcs12 "$pfx" -readpass /dev/stdin -h sha256 \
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
    pack python3 "$root/tools/symbol_store.py" add "$stage/$name-symbols" \
      "$program" "$symbols"
  done
  # The papers, in both ZIPs: licence, notices, bill of materials,
  # build-info. In the store they lie in a folder of the release's name
  # (version, architecture and compiler), so that the stores of several
  # releases unpack into one without a file overwritten.
  pack python3 "$root/tools/release_papers.py" "$stage/$name" "$dir" "$name" \
    --commit "$commit" --dirty "$dirty" --signed "$signed" \
    --timestamp "${timestamp_url:-none}"
  cp "$root/LICENSE" "$stage/$name/LICENSE.txt"
  mkdir "$stage/$name-symbols/$name"
  for paper in LICENSE.txt THIRD-PARTY-NOTICES.txt "$name.cdx.json" BUILD-INFO.txt; do
    cp "$stage/$name/$paper" "$stage/$name-symbols/$name/"
  done
done

folder=$stage/$release
mkdir "$folder"
for name in "${names[@]}"; do
  cat "$stage/$name/BUILD-INFO.txt"
  [ "$name" = "${names[-1]}" ] || echo
done >"$folder/BUILD-INFO.txt"
for name in "${names[@]}"; do
  pack python3 "$root/tools/release_zip.py" "$folder/$name.zip" "$stage" "$name"
  # No top folder: the store's paths start at the archive's root.
  pack python3 "$root/tools/release_zip.py" --no-top-folder \
    "$folder/$name-symbols.zip" "$stage" "$name-symbols"
done
write_sums "$folder"
# The provenance statement (tools/provenance.py), listed in SHA256SUMS, and
# with a PFX the CMS signatures over both (named in `unlisted` above); the
# password on a pipe again.
printf '%s' "$password" | python3 "$root/tools/provenance.py" "$folder" \
  --commit "$commit" --dirty "$dirty" --compiler "$compiler" \
  --arch "${arches[*]}" ${pfx:+--pfx "$pfx"}

# Checked again: nothing may have come into the folder during the build.
if [ -d "$target" ] && [ -n "$(ls -A "$target")" ]; then
  if [ $replace -eq 0 ]; then
    echo "release: $target holds files already; nothing was changed" >&2
    exit 1
  fi
  if ! why=$(is_release "$target"); then
    echo "release: --replace: $target is no earlier release any more: $why;" \
         "nothing was changed" >&2
    exit 1
  fi
  echo "release: replacing the earlier release in $target"
  rm -rf "$target"
fi
rmdir "$target" 2>/dev/null || true
mv "$folder" "$target"
(cd "$target" && for file in *; do echo "release: $target/$file"; done)
state="commit $commit"
case $dirty in
  yes) state="$state, DIRTY (uncommitted changes)" ;;
  unknown) state="no git checkout, DIRTY (unknown state)" ;;
esac
echo "release: $release for ${arches[*]}, $signed, $stamped, $state"

#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# project. Run as root. Quiet and quick when everything is already present.
#   setup.sh [--check]
# --check installs nothing: it names what is missing and fails if anything
# is.
set -euo pipefail
check=0
[ "${1:-}" = --check ] && check=1

packages=(cmake ninja-build g++ clang llvm lld libclang-rt-14-dev mingw-w64
  wine64 googletest libgtest-dev libbenchmark-dev libicu-dev hyperfine
  clang-tidy python3 python3-jsonschema zip openssl osslsigncode git strace)

# The published CycloneDX 1.5 JSON schema (with the SPDX licence list and
# signature schemas it refers to), which the bill of materials of a release
# is checked against. No Debian package ships it; the CycloneDX project's
# own library on npm does, and only its schema files are kept.
schema_package=@cyclonedx/cyclonedx-library@10.3.0
schema_dir=/usr/local/share/cyclonedx-schema
schema_files=(bom-1.5.SNAPSHOT.schema.json spdx.SNAPSHOT.schema.json
  jsf-0.82.SNAPSHOT.schema.json)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing+=("$package")
done
need_wine32=0
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' ||
  need_wine32=1

need_schema=0
[ -f "$schema_dir/${schema_files[0]}" ] || need_schema=1
if [ $need_schema -eq 1 ] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_wine32 -eq 0 ] && [ $need_schema -eq 0 ]; then
  exit 0
fi

if [ $check -eq 1 ]; then
  [ $need_wine32 -eq 1 ] && missing+=(wine32:i386)
  [ $need_schema -eq 1 ] && missing+=("$schema_package (schema files)")
  echo "setup: missing ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
if [ $need_wine32 -eq 1 ]; then missing+=(wine32:i386); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ $need_schema -eq 1 ]; then
  echo "setup: installing the CycloneDX schema from $schema_package" >&2
  unpack=$(mktemp -d)
  (cd "$unpack" && npm pack --silent "$schema_package" >/dev/null &&
    tar -xzf ./*.tgz "${schema_files[@]/#/package/res/schema/}" package/LICENSE)
  mkdir -p "$schema_dir"
  cp "${schema_files[@]/#/$unpack/package/res/schema/}" "$unpack/package/LICENSE" \
    "$schema_dir/"
  rm -rf "$unpack"
fi

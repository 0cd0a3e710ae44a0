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
  clang-tidy python3 zip openssl osslsigncode git)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing+=("$package")
done
need_wine32=0
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' ||
  need_wine32=1

if [ ${#missing[@]} -eq 0 ] && [ $need_wine32 -eq 0 ]; then
  exit 0
fi

if [ $check -eq 1 ]; then
  [ $need_wine32 -eq 1 ] && missing+=(wine32:i386)
  echo "setup: missing ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
if [ $need_wine32 -eq 1 ]; then missing+=(wine32:i386); fi
echo "setup: installing ${missing[*]}" >&2
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

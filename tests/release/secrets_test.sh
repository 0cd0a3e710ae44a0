#!/usr/bin/env bash
# The signing password reaches no process that a release starts: for each
# route the README offers (--password-file, ORVEX_SIGN_PASSWORD_FILE,
# ORVEX_SIGN_PASSWORD), a signed release of the tested build runs under
# strace, which records the arguments and environment of every program
# started, and the password must be in none but the release script's own
# start (where ORVEX_SIGN_PASSWORD hands it over).
#   secrets_test.sh SOURCE_DIR BUILD_DIR ARCH WORK
set -euo pipefail
source_dir=$1 build=$2 arch=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# shellcheck source=test_ca.sh source-path=SCRIPTDIR
source "$source_dir/tests/release/test_ca.sh"
test_self_signed_signer "$work"
password=$(<password.txt)

status=0
for route in option file-variable variable; do
  options=() environment=(ORVEX_SIGN_PFX="$work/signer.pfx")
  case $route in
    option) options=(--password-file "$work/password.txt") ;;
    file-variable) environment+=(ORVEX_SIGN_PASSWORD_FILE="$work/password.txt") ;;
    variable) environment+=(ORVEX_SIGN_PASSWORD="$password") ;;
  esac
  env "${environment[@]}" strace -f -qq -e trace=execve -v -s 65536 \
    -o "$route.trace" bash "$source_dir/tools/release.sh" --arch "$arch" \
    --build-dir "$build" --no-build --out "$work/$route" "${options[@]}" \
    >"$route.log" 2>&1 || { cat "$route.log"; echo "FAILED: release ($route)" >&2; exit 1; }
  grep -q "signed with signer.pfx" <(tail -n 1 "$route.log") ||
    { cat "$route.log"; echo "FAILED: not signed ($route)" >&2; exit 1; }
  # The first start is the script's own; every later one is a child's.
  started=$(grep -c ' execve(' "$route.trace")
  signers=$(grep -c 'execve("[^"]*osslsigncode"' "$route.trace" || true)
  hits=$(tail -n +2 "$route.trace" | grep ' execve(' | grep -cF "$password" || true)
  echo "route $route: $started programs started, $signers osslsigncode," \
       "password in $hits of the $((started - 1)) children"
  if [ "$signers" -lt 2 ] || [ "$started" -lt 20 ]; then
    echo "FAILED: the trace missed the release's children ($route)" >&2
    status=1
  fi
  if [ "$hits" -ne 0 ] || grep -qF "$password" "$route.log"; then
    echo "FAILED: the password reached a child or the output ($route)" >&2
    # The programs only: their environments hold the machine's own.
    tail -n +2 "$route.trace" | grep ' execve(' | grep -F "$password" |
      sed 's/^\([0-9]*\) execve("\([^"]*\)".*/  pid \1: \2/' | sort -u -k3 |
      head -n 20 >&2
    status=1
  fi
done
exit $status

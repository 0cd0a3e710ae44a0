#!/usr/bin/env bash
# Signs a tested build with a throwaway self-signed code-signing certificate
# through tools/release.sh and checks the signed programs: they verify
# against that certificate, one changed byte breaks that, they still run
# under Wine, the size budget reads the same figure, and the password shows
# up in no output.
#   signing_test.sh SOURCE_DIR BUILD_DIR ARCH NAME WORK STRIP WINE_PREFIX 64|32
set -euo pipefail
export SOURCE_DIR=$1
source_dir=$1 build=$2 arch=$3 name=$4 work=$5 strip=$6 prefix=$7 bits=$8
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# shellcheck source=test_ca.sh source-path=SCRIPTDIR
source "$source_dir/tests/release/test_ca.sh"
test_self_signed_signer "$work"
password=$(<password.txt)

ORVEX_SIGN_PFX=$work/signer.pfx ORVEX_SIGN_PASSWORD=$password \
  bash "$source_dir/tools/release.sh" --arch "$arch" --build-dir "$build" \
  --no-build --out "$work/out" >release.log 2>&1 || { cat release.log; exit 1; }
cat release.log
if grep -qF "$password" release.log; then
  echo "FAILED: the release output shows the password" >&2
  exit 1
fi
python3 -m zipfile -e "out/$name.zip" unpacked
shipped=unpacked/$name

budget() {
  cmake -DPROGRAM="$1" -DSTRIP="$strip" -DWORK="$work/size" -DBUDGET=1000000000 \
    -P "$source_dir/tests/budgets/size_budget.cmake" 2>&1 |
    sed -n 's/.*: \([0-9]*\) bytes outside the resources.*/\1/p' | head -n 1
}

for program in orvex_pwa_launcher orvex_proxy; do
  signed=$shipped/$program.exe
  osslsigncode verify -CAfile signer.pem -in "$signed" >verify.log 2>&1 ||
    { cat verify.log; echo "FAILED: $program.exe does not verify" >&2; exit 1; }
  grep -q "Message digest algorithm *: SHA256" verify.log ||
    { cat verify.log; echo "FAILED: $program.exe not signed with SHA-256" >&2; exit 1; }
  echo "$program.exe: signature verifies"

  # One byte of code changed: the page hashes no longer match.
  cp "$signed" changed.exe
  python3 - changed.exe <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[0x600] ^= 0x01
open(path, "wb").write(data)
PY
  if osslsigncode verify -CAfile signer.pem -in changed.exe >changed.log 2>&1; then
    cat changed.log
    echo "FAILED: $program.exe verifies after a changed byte" >&2
    exit 1
  fi
  echo "$program.exe: one changed byte fails the verification"

  folder=launcher
  [ $program = orvex_proxy ] && folder=proxy
  tested=$build/$folder/$program.exe
  signed_figure=$(budget "$signed")
  tested_figure=$(budget "$tested")
  if [ -z "$signed_figure" ] || [ "$signed_figure" != "$tested_figure" ]; then
    echo "FAILED: size budget reads $signed_figure signed, $tested_figure unsigned" >&2
    exit 1
  fi
  # The signature is outside the budget (README, "Releasing"): it lies
  # after the linker's bytes, to the file's end, and is the only growth.
  signature=$(python3 - "$signed" "$tested" <<'PY'
import os, struct, sys
sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tools"))
from pe_image import Pe
signed, tested = Pe(sys.argv[1]), Pe(sys.argv[2])
at, size = signed.directories[4]
if not size or at + size != len(signed.data) or at < len(tested.data):
    sys.exit(f"the signature ({at:#x}, {size} bytes) is not the file's tail")
print(size)
PY
  )
  echo "$program.exe: size budget reads $signed_figure bytes, signed and" \
       "unsigned; as shipped $((signed_figure + signature)) with the" \
       "signature's $signature bytes"
done

# A run of each signed program under Wine: the proxy beside the browser
# (the stand-in, as orvex.exe), the launcher three folders below the "Last
# Browser" file that names it.
windows() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
app=$work/run/Application
web=$work/run/User\ Data/Default/Web\ Applications/_crx_signed
mkdir -p "$app" "$web"
cp -r "$shipped/." "$app/"
mv "$app/orvex_pwa_launcher.exe" "$web/"
cp "$build/tests/stand_in_browser.exe" "$app/orvex.exe"
python3 -c 'import sys; open(sys.argv[1], "wb").write(sys.argv[2].encode("utf-16-le") + b"\n\0")' \
  "$work/run/User Data/Last Browser" "$(windows "$app/orvex.exe")"

run() {  # run RECORD PROGRAM ARGS...: waits for the browser's record.
  local record=$1
  shift
  rm -f "$record"
  ORVEX_STAND_IN_RECORD=$(windows "$record") \
    "$source_dir/tools/wine-run" "$prefix" "$bits" "$@" \
    </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    [ -s "$record" ] && return 0
    sleep 0.1
  done
  echo "FAILED: no browser record from $2" >&2
  return 1
}
run "$work/proxy.record" "$app/orvex_proxy.exe" --signed-run=proxy
grep -q -- "--signed-run=proxy" "$work/proxy.record"
run "$work/launcher.record" "$web/orvex_pwa_launcher.exe" --signed-run=launcher
grep -q -- "--signed-run=launcher" "$work/launcher.record"
grep -q -- "--pwa-launcher-version=" "$work/launcher.record"
echo "signed programs started the browser under Wine"

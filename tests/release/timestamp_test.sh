#!/usr/bin/env bash
# Signs a tested build through tools/release.sh --timestamp-url against a
# time-stamping authority of its own on the loopback address (openssl ts
# behind a small HTTP server), and checks that the counter-signature makes
# the signature outlive the certificate: verified now, the time-stamped
# programs show the authority's time; verified on a day after the signing
# certificate has expired, they still pass, where the same programs signed
# without a time stamp fail.
#   timestamp_test.sh SOURCE_DIR BUILD_DIR ARCH NAME WORK
set -euo pipefail
source_dir=$1 build=$2 arch=$3 name=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The authority is on this machine: no proxy may stand in between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

# One test CA issues both the code-signing certificate (valid for two days)
# and the authority's (ten years).
# shellcheck source=test_ca.sh source-path=SCRIPTDIR
source "$source_dir/tests/release/test_ca.sh"
test_ca "$work"

cat >tsa.cnf <<EOF
[ tsa ]
default_tsa = orvex_test_tsa
[ orvex_test_tsa ]
serial = $work/tsa.serial
crypto_device = builtin
signer_cert = $work/tsa.pem
certs = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >tsa.serial

# The server ends on every way out of this script, and by itself after two
# minutes should this script be killed outright.
python3 "$source_dir/tests/release/tsa_server.py" "$work/tsa.cnf" \
  "$work/tsa.port" "$work/tsa.requests" 120 2>tsa.log &
server=$!
stop_server() { kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; }
trap stop_server EXIT
trap 'exit 1' INT TERM HUP
for _ in $(seq 100); do
  [ -s tsa.port ] && break
  kill -0 $server 2>/dev/null || { cat tsa.log; echo "FAILED: the time-stamping server ended" >&2; exit 1; }
  sleep 0.1
done
[ -s tsa.port ] || { echo "FAILED: the time-stamping server did not listen within 10 s" >&2; exit 1; }
url=http://127.0.0.1:$(<tsa.port)/
echo "time-stamping authority at $url"

release() {  # release OUT [OPTIONS...]
  local out=$1
  shift
  ORVEX_SIGN_PFX=$work/signer.pfx ORVEX_SIGN_PASSWORD_FILE=$work/password.txt \
    bash "$source_dir/tools/release.sh" --arch "$arch" --build-dir "$build" \
    --no-build --out "$work/$out" "$@" >"$out.log" 2>&1 ||
    { cat "$out.log" tsa.log; echo "FAILED: release $out" >&2; exit 1; }
  python3 -m zipfile -e "$out/$name.zip" "$out/unpacked"
}
release stamped --timestamp-url "$url"
release plain
requests=$(wc -l <tsa.requests)
if [ "$requests" -ne 2 ]; then
  echo "FAILED: the authority answered $requests requests, not one per program" >&2
  exit 1
fi
echo "the authority answered $requests requests"

# A day after the signing certificate's end.
not_after=$(openssl x509 -in signer.pem -noout -enddate | cut -d= -f2)
expired=$(( $(date -d "$not_after" +%s) + 86400 ))
echo "signing certificate ends $not_after; verifying again at $(date -u -d "@$expired")"

verify() {  # verify LOG PROGRAM [OPTIONS...]: osslsigncode's exit status
  local log=$1 program=$2
  shift 2
  osslsigncode verify -CAfile ca.pem -TSA-CAfile ca.pem -in "$program" "$@" \
    >"$log" 2>&1
}
for program in orvex_pwa_launcher orvex_proxy; do
  stamped=stamped/unpacked/$name/$program.exe
  plain=plain/unpacked/$name/$program.exe
  verify now.log "$stamped" ||
    { cat now.log; echo "FAILED: time-stamped $program.exe does not verify" >&2; exit 1; }
  grep -q "Timestamp Server Signature verification: ok" now.log ||
    { cat now.log; echo "FAILED: $program.exe: no verified time stamp" >&2; exit 1; }
  stamp_time=$(sed -n 's/^[[:space:]]*Timestamp time: *//p' now.log | head -n 1)
  [ -n "$stamp_time" ] ||
    { cat now.log; echo "FAILED: $program.exe: no time stamp time shown" >&2; exit 1; }
  # The counter-signature is the authority's, made during this run.
  grep -q "Subject: /CN=Orvex throwaway test tsa" now.log ||
    { cat now.log; echo "FAILED: $program.exe: the time stamp is not the test authority's" >&2; exit 1; }
  stamp_seconds=$(date -d "$stamp_time" +%s)
  now=$(date +%s)
  if [ $(( now - stamp_seconds )) -gt 600 ] || [ $(( stamp_seconds - now )) -gt 60 ]; then
    echo "FAILED: $program.exe time stamp $stamp_time is not this run's" >&2
    exit 1
  fi
  echo "$program.exe: verifies, time stamp $stamp_time by the test authority"
  # The signature's share of the shipped file, outside the size budget
  # (README, "Releasing"): with the counter-signature and the CA's
  # certificate, as a vendor ships it.
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from pe_image import Pe
print(f"{sys.argv[2]}: time-stamped signature {Pe(sys.argv[3]).directories[4][1]} bytes")' \
    "$source_dir/tools" "$program.exe" "$stamped"

  # Asked about a later day, the verifier checks the chain at the time
  # stamp's time instead.
  verify later.log "$stamped" -time "$expired" ||
    { cat later.log; echo "FAILED: time-stamped $program.exe fails after the certificate's end" >&2; exit 1; }
  grep -qx "Signature verification time: $stamp_time" later.log ||
    { cat later.log; echo "FAILED: $program.exe: not verified at its time stamp" >&2; exit 1; }
  echo "$program.exe: time-stamped signature verifies after the certificate's end, at $stamp_time"

  verify plain-now.log "$plain" ||
    { cat plain-now.log; echo "FAILED: untimestamped $program.exe does not verify now" >&2; exit 1; }
  if grep -q "Timestamp time" plain-now.log; then
    cat plain-now.log
    echo "FAILED: untimestamped $program.exe shows a time stamp" >&2
    exit 1
  fi
  if verify plain-later.log "$plain" -time "$expired"; then
    cat plain-later.log
    echo "FAILED: untimestamped $program.exe verifies after the certificate's end" >&2
    exit 1
  fi
  grep -q "certificate has expired" plain-later.log ||
    { cat plain-later.log; echo "FAILED: untimestamped $program.exe fails for another reason" >&2; exit 1; }
  echo "$program.exe: untimestamped signature verifies now, fails after the certificate's end"
done

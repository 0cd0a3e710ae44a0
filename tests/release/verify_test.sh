#!/usr/bin/env bash
# tools/verify-release.sh on real releases and on copies with one fault each.
# A release of the tested build passes, rebuilt once in a fresh clone; a
# release signed through a test CA passes against that rebuild with its
# signatures checked, and its CMS signatures verify with openssl alone and
# have the same bytes when made again. Each planted fault fails with its own
# verdict line: a changed byte in a ZIP (with and without the checksums made
# again), a changed byte in a program (everything resealed, so that only the
# comparison with the rebuild can catch it), swapped symbol files, a wrong
# commit, stale checksums, a changed provenance statement, and signatures
# against the wrong CA or missing.
#   verify_test.sh SOURCE_DIR BUILD_DIR ARCH NAME WORK
set -euo pipefail
source_dir=$1 build=$2 arch=$3 name=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
verify=$source_dir/tools/verify-release.sh

# The release is made from a clean tree: from the tested build when the
# source has no changes, else from a clean clone of its commit.
if [ -z "$(git -C "$source_dir" status --porcelain)" ]; then
  tree=$source_dir
  released_build=$build
else
  echo "note: the source has uncommitted changes; a clean clone is released"
  tree=$work/source
  git clone -q --no-hardlinks "$source_dir" "$tree"
  git -C "$tree" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)"
  released_build=$tree/build/windows-$arch-clang
  (cd "$tree" && cmake --preset "windows-$arch-clang" >/dev/null &&
    cmake --build "$released_build" -j 2 --target orvex_pwa_launcher \
      orvex_proxy) >clone-build.log 2>&1 || { cat clone-build.log; exit 1; }
fi
commit=$(git -C "$tree" rev-parse HEAD)

release() {  # release OUT [ENVIRONMENT...]: a release of the tested build
  local out=$1
  shift
  env "$@" bash "$tree/tools/release.sh" --arch "$arch" \
    --build-dir "$released_build" --no-build --out "$work/$out" \
    >"$out.log" 2>&1 || { cat "$out.log"; echo "FAILED: release $out" >&2; exit 1; }
}

# The test CA, a code-signing certificate it issued (in a PKCS#12) and its
# time-stamping one, and another CA.
# shellcheck source=test_ca.sh source-path=SCRIPTDIR
source "$source_dir/tests/release/test_ca.sh"
test_ca "$work"

# A time-stamping authority of that CA on the loopback address
# (tests/release/tsa_server.py), ended on every way out.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
printf '%s\n' "[ tsa ]" "default_tsa = t" "[ t ]" "serial = $work/tsa.serial" \
  "signer_cert = $work/tsa.pem" "certs = $work/tsa.pem" \
  "signer_key = $work/tsa.key" "signer_digest = sha256" \
  "default_policy = 1.2.3.4.1" "digests = sha256" "accuracy = secs:1" \
  "ess_cert_id_alg = sha256" >tsa.cnf
echo 01 >tsa.serial
python3 "$source_dir/tests/release/tsa_server.py" "$work/tsa.cnf" \
  "$work/tsa.port" "$work/tsa.requests" 300 2>tsa.log &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
trap 'exit 1' INT TERM HUP
for _ in $(seq 100); do
  [ -s tsa.port ] && break
  sleep 0.1
done
[ -s tsa.port ] || { cat tsa.log; echo "FAILED: no time-stamping server" >&2; exit 1; }

release plain
signing=(ORVEX_SIGN_PFX="$work/signer.pfx"
         ORVEX_SIGN_PASSWORD_FILE="$work/password.txt")
release signed "${signing[@]}"
release signed-again "${signing[@]}"
release stamped "${signing[@]}" \
  ORVEX_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(<tsa.port)/"

# run_verify LOG WANTED_STATUS ARGS...: the verifier's verdicts in LOG.
run_verify() {
  local log=$1 wanted=$2 status=0
  shift 2
  bash "$verify" "$@" >"$log" 2>&1 || status=$?
  if { [ "$wanted" = 0 ] && [ $status -ne 0 ]; } ||
     { [ "$wanted" != 0 ] && [ $status -eq 0 ]; }; then
    cat "$log"
    echo "FAILED: verify-release.sh $* ended with $status" >&2
    exit 1
  fi
}
expect() {  # expect LOG REGEX...: each a whole line of LOG
  local log=$1
  shift
  for line in "$@"; do
    grep -qE "^$line\$" "$log" ||
      { cat "$log"; echo "FAILED: $log has no line /$line/" >&2; exit 1; }
  done
}

start=$(date +%s)
run_verify plain.verify 0 plain --work "$work/rebuild" --jobs 2
expect plain.verify "ok: rebuild: tools/release.sh --arch $arch --compiler clang in a fresh clone at $commit" \
  "ok: rebuild: all [0-9]+ files of the ZIPs are byte for byte the rebuilt ones" \
  "skip: the release is unsigned .*" "reproduced"
! grep -q '^FAIL' plain.verify || { cat plain.verify; exit 1; }
cat plain.verify
echo "verified with a rebuild in $(( $(date +%s) - start )) s"
rebuilt=$work/rebuild/rebuilt

# The signed release: its programs reproduce once their signatures are off.
run_verify signed.verify 0 signed --ca ca.pem --against "$rebuilt"
expect signed.verify "ok: orvex_proxy.exe: signature verifies against ca.pem, no time stamp" \
  "ok: orvex_pwa_launcher.exe: signature verifies against ca.pem, no time stamp" \
  "ok: SHA256SUMS.p7s: CMS signature verifies against ca.pem" \
  "ok: provenance.intoto.json.p7s: CMS signature verifies against ca.pem" \
  "ok: rebuild: all [0-9]+ files .* \(programs without their signatures\)" \
  "reproduced"
cat signed.verify
for file in SHA256SUMS provenance.intoto.json; do
  openssl cms -verify -binary -inform DER -in "signed/$file.p7s" \
    -content "signed/$file" -CAfile ca.pem -purpose any -out /dev/null
  cmp "signed/$file.p7s" "signed-again/$file.p7s" ||
    { echo "FAILED: $file.p7s differs between two signings" >&2; exit 1; }
done
cmp signed/provenance.intoto.json signed-again/provenance.intoto.json
grep -q "\"gitCommit\": \"$commit\"" signed/provenance.intoto.json
echo "CMS signatures verify with openssl and are the same when made again"
if grep -rqF "$(<password.txt)" signed.log signed.verify signed/; then
  echo "FAILED: the password shows up in the release or its output" >&2
  exit 1
fi

# Faults, each in a copy of a release.
epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9]*\).*/\1/p' plain/BUILD-INFO.txt | head -n 1)
copy() { rm -rf "$2" && cp -r "$1" "$2"; }
flip() {  # flip FILE OFFSET
  python3 - "$@" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[int(sys.argv[2], 0)] ^= 0x01
open(sys.argv[1], "wb").write(data)
PY
}
unpack() { rm -rf "$2" && python3 -m zipfile -e "$1" "$2"; }
repack() {  # repack FOLDER ZIP_NAME UNPACKED: the ZIP as release.sh packs it
  SOURCE_DATE_EPOCH=$epoch python3 "$source_dir/tools/release_zip.py" \
    "$1/$2.zip" "$3" "$2"
}
repack_store() {  # repack_store FOLDER ZIP_NAME UNPACKED: no top folder
  SOURCE_DATE_EPOCH=$epoch python3 "$source_dir/tools/release_zip.py" \
    --no-top-folder "$1/$2.zip" "$3" "$2"
}
reseal() {  # reseal FOLDER: the checksums and the statement made anew
  (cd "$1" && rm -f -- *.p7s && LC_ALL=C sha256sum -- BUILD-INFO.txt *.zip >SHA256SUMS)
  python3 "$source_dir/tools/provenance.py" "$1" --commit "$commit" \
    --dirty no --compiler clang --arch "$arch" </dev/null
}
zip_size=$(stat -c %s "plain/$name.zip")

copy plain zip-byte
flip "zip-byte/$name.zip" $(( zip_size / 2 ))
run_verify zip-byte.verify 1 zip-byte --no-rebuild
expect zip-byte.verify "FAIL: SHA256SUMS: sha256sum -c: $name.zip: FAILED" \
  "FAIL: $name.zip: (entry .* is damaged \(CRC\)|damaged .*|not a readable ZIP .*)" \
  "NOT reproduced: SHA256SUMS: sha256sum -c: $name.zip: FAILED"

copy zip-byte zip-byte-resealed
reseal zip-byte-resealed
run_verify zip-byte-resealed.verify 1 zip-byte-resealed --no-rebuild
expect zip-byte-resealed.verify "ok: SHA256SUMS: sha256sum -c passes for 4 files" \
  "FAIL: $name.zip: (entry .* is damaged \(CRC\)|damaged .*|not a readable ZIP .*)"

# One byte of the proxy's code, in both its copies (the program ZIP and the
# store), everything resealed: only the rebuild tells.
copy plain program-byte
unpack "plain/$name.zip" program-byte.programs
unpack "plain/$name-symbols.zip" "program-byte.symbols/$name-symbols"
store_copy=$(cd program-byte.symbols/"$name-symbols" && ls orvex_proxy.exe/*/orvex_proxy.exe)
flip "program-byte.programs/$name/orvex_proxy.exe" 0x600
flip "program-byte.symbols/$name-symbols/$store_copy" 0x600
repack program-byte "$name" program-byte.programs
repack_store program-byte "$name-symbols" program-byte.symbols
reseal program-byte
run_verify program-byte.verify 1 program-byte --against "$rebuilt"
expect program-byte.verify \
  "FAIL: rebuild: $name.zip:$name/orvex_proxy.exe differs from the rebuilt one at byte 0x600" \
  "NOT reproduced: rebuild: $name.zip:$name/orvex_proxy.exe differs .*"
[ "$(grep -c '^FAIL' program-byte.verify)" -eq 1 ] ||
  { cat program-byte.verify; echo "FAILED: a check before the rebuild failed" >&2; exit 1; }

# The two PDBs swapped in the store.
copy plain swapped
unpack "plain/$name-symbols.zip" "swapped.symbols/$name-symbols"
(cd "swapped.symbols/$name-symbols" &&
  proxy=$(ls orvex_proxy.pdb/*/orvex_proxy.pdb) &&
  launcher=$(ls orvex_pwa_launcher.pdb/*/orvex_pwa_launcher.pdb) &&
  mv "$proxy" swap && mv "$launcher" "$proxy" && mv swap "$launcher")
repack_store swapped "$name-symbols" swapped.symbols
reseal swapped
run_verify swapped.verify 1 swapped --no-rebuild
expect swapped.verify \
  "FAIL: symbols: orvex_proxy.pdb/[0-9A-F]+/orvex_proxy.pdb is not orvex_proxy.exe's: the program wants [0-9A-F]+ age [0-9]+, the PDB is [0-9A-F]+ age [0-9]+" \
  "FAIL: symbols: orvex_pwa_launcher.pdb/[0-9A-F]+/orvex_pwa_launcher.pdb is not orvex_pwa_launcher.exe's: .*"

# A commit that the repository does not hold, in BUILD-INFO.txt beside the
# ZIPs, resealed.
copy plain wrong-commit
wrong=0123456789abcdef0123456789abcdef01234567
sed -i "s/^commit: .*/commit: $wrong/" wrong-commit/BUILD-INFO.txt
reseal wrong-commit
run_verify wrong-commit.verify 1 wrong-commit --no-rebuild
expect wrong-commit.verify \
  "FAIL: BUILD-INFO.txt: differs from the copy in $name.zip" \
  "FAIL: BUILD-INFO.txt: commit $wrong is not in .*"

# Stale checksums: a file changed after them, a file they do not list, a
# listed file gone.
copy plain stale
echo "edited later" >>stale/BUILD-INFO.txt
touch stale/NOTES.txt
rm stale/provenance.intoto.json
run_verify stale.verify 1 stale --no-rebuild
expect stale.verify \
  "FAIL: SHA256SUMS: sha256sum -c: .*BUILD-INFO.txt: FAILED.*provenance.intoto.json: FAILED open or read.*" \
  "FAIL: SHA256SUMS does not list NOTES.txt"

# The statement changed (the checksums made to match): both CMS signatures
# fail, with openssl alone and in the verifier.
copy signed statement
sed -i 's/"dirty": "no"/"dirty": "on"/' statement/provenance.intoto.json
(cd statement && LC_ALL=C sha256sum -- BUILD-INFO.txt *.zip provenance.intoto.json >SHA256SUMS)
if openssl cms -verify -binary -inform DER -in statement/provenance.intoto.json.p7s \
     -content statement/provenance.intoto.json -CAfile ca.pem -purpose any \
     -out /dev/null 2>/dev/null; then
  echo "FAILED: a changed statement verifies" >&2
  exit 1
fi
run_verify statement.verify 1 statement --ca ca.pem --no-rebuild
expect statement.verify \
  "FAIL: SHA256SUMS.p7s: does not verify against ca.pem .*" \
  "FAIL: provenance.intoto.json.p7s: does not verify against ca.pem .*"

# Time-stamped: the verdict shows the time, and the authority's CA counts.
run_verify stamped.verify 0 stamped --ca ca.pem --tsa-ca ca.pem \
  --against "$rebuilt"
expect stamped.verify \
  "ok: orvex_proxy.exe: signature verifies against ca.pem, time stamp .*[0-9]{2}:[0-9]{2}:[0-9]{2}.*" \
  "reproduced"
run_verify stamped-other.verify 1 stamped --ca ca.pem --tsa-ca other.pem \
  --no-rebuild
expect stamped-other.verify "FAIL: orvex_proxy.exe: (signature does not verify against ca.pem|its time stamp does not verify).*"

# Without a CA the verifier says what it did not check.
run_verify signed-no-ca.verify 0 signed --no-rebuild
expect signed-no-ca.verify \
  "skip: orvex_proxy.exe: signature not checked \(no --ca\)" \
  "skip: SHA256SUMS.p7s: not checked \(no --ca\)" \
  "checked, not rebuilt \(--no-rebuild\)"

# Signatures: another CA's, and none where a CA is given.
run_verify other-ca.verify 1 signed --ca other.pem --no-rebuild
expect other-ca.verify \
  "FAIL: orvex_proxy.exe: signature does not verify against other.pem .*" \
  "FAIL: SHA256SUMS.p7s: does not verify against other.pem .*"
run_verify unsigned.verify 1 plain --ca ca.pem --no-rebuild
expect unsigned.verify "FAIL: orvex_proxy.exe: not signed" \
  "FAIL: SHA256SUMS.p7s: missing \(no signature over SHA256SUMS\)"

grep '^ok: orvex_proxy' stamped.verify
for log in zip-byte zip-byte-resealed program-byte swapped wrong-commit stale \
           statement other-ca unsigned stamped-other; do
  echo "== $log"
  grep -E '^(FAIL|NOT)' "$log.verify"
done
echo "every planted fault failed with its verdict"

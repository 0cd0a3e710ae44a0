#!/usr/bin/env bash
# Throwaway certificates for the release tests, made anew in a folder of the
# test's own. Source this file and call one of its functions, or run it:
#   test_ca.sh self-signed|ca DIR
#
# test_self_signed_signer DIR: a code-signing certificate that signs itself
# (the smallest signature, the one the README's size figure is for).
#   signer.key signer.pem   RSA 2048, "/CN=Orvex throwaway test signer",
#                           valid for 2 days
#   password.txt            32 random hex digits, no newline, mode 0600
#   signer.pfx              key and certificate under that password
# test_ca DIR: a CA, what it issued, and a CA that issued nothing.
#   ca.key ca.pem           "/CN=Orvex throwaway test CA", 10 years
#   signer.key signer.pem   "/CN=Orvex throwaway test signer", codeSigning,
#                           valid for 2 days
#   password.txt            as above
#   signer.pfx              the signer's key and certificate with ca.pem
#   tsa.key tsa.pem         "/CN=Orvex throwaway test tsa", critical
#                           timeStamping, 10 years
#   other.key other.pem     "/CN=Orvex throwaway other CA", 10 years
# The signer ends long before the CA and the authority, so that a test can
# verify on a day after the signer's end with the rest of the chain valid.
# The password goes from openssl to the file through a pipe and back to
# openssl by file name: it is on no command line.

# openssl ARGS...: quiet, but with what it said when it fails.
_test_ca_openssl() {
  local said
  said=$(openssl "$@" 2>&1 >/dev/null) || {
    printf '%s\n' "$said" >&2
    echo "FAILED: test_ca.sh: openssl $*" >&2
    return 1
  }
}

# _test_ca_authority DIR NAME SUBJECT
_test_ca_authority() {
  _test_ca_openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1/$2.key" \
    -out "$1/$2.pem" -days 3650 -subj "$3" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}

# _test_ca_issue DIR NAME SUBJECT DAYS EXTENDED_KEY_USAGE: issued by DIR/ca.
_test_ca_issue() {
  _test_ca_openssl req -newkey rsa:2048 -nodes -keyout "$1/$2.key" \
    -out "$1/$2.csr" -subj "$3" || return
  _test_ca_openssl x509 -req -in "$1/$2.csr" -CA "$1/ca.pem" \
    -CAkey "$1/ca.key" -days "$4" -out "$1/$2.pem" -extfile <(
      printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n'
      printf 'extendedKeyUsage=%s\n' "$5") || return
  rm -f "$1/$2.csr"
}

# _test_ca_pfx DIR [openssl pkcs12 ARGS...]: password.txt and signer.pfx.
_test_ca_pfx() {
  local dir=$1
  shift
  (umask 077 && openssl rand -hex 16 | tr -d '\n' >"$dir/password.txt") ||
    return
  _test_ca_openssl pkcs12 -export -inkey "$dir/signer.key" \
    -in "$dir/signer.pem" "$@" -passout "file:$dir/password.txt" \
    -out "$dir/signer.pfx"
}

test_self_signed_signer() {  # test_self_signed_signer DIR
  mkdir -p "$1" || return
  _test_ca_openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1/signer.key" \
    -out "$1/signer.pem" -days 2 -subj "/CN=Orvex throwaway test signer" \
    -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" || return
  _test_ca_pfx "$1"
}

test_ca() {  # test_ca DIR
  mkdir -p "$1" || return
  _test_ca_authority "$1" ca "/CN=Orvex throwaway test CA" || return
  _test_ca_issue "$1" signer "/CN=Orvex throwaway test signer" 2 \
    codeSigning || return
  # A time-stamping certificate must say so in a critical extended key usage.
  _test_ca_issue "$1" tsa "/CN=Orvex throwaway test tsa" 3650 \
    critical,timeStamping || return
  _test_ca_authority "$1" other "/CN=Orvex throwaway other CA" || return
  _test_ca_pfx "$1" -certfile "$1/ca.pem"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1-}:${2-} in
    self-signed:?*) test_self_signed_signer "$2" ;;
    ca:?*) test_ca "$2" ;;
    *) echo "usage: $0 self-signed|ca DIR" >&2; exit 2 ;;
  esac
fi

#!/usr/bin/env bash
# Checks a release folder of tools/release.sh: checksums, ZIPs, signatures,
# symbol files, provenance, and a rebuild of its commit in a fresh clone
# compared byte for byte (tools/verify_release.py --help).
#   tools/verify-release.sh FOLDER [--ca CA.pem] [--tsa-ca CA.pem]
#                           [--repo REPO] [--no-rebuild] [--work DIR]
#                           [--against FOLDER] [--jobs N]
set -euo pipefail
ORVEX_VERIFY_PATH=$PATH exec python3 "$(dirname "$0")/verify_release.py" "$@"

#!/usr/bin/env python3
"""Writes a release folder's provenance: an in-toto Statement (SLSA
provenance v1) over the folder's files, listed in SHA256SUMS beside them,
and with a certificate a detached CMS signature over SHA256SUMS and over
the statement.

    provenance.py FOLDER --commit C --dirty yes|no|unknown --compiler C
                  --arch "x64 x86" [--pfx FILE]

FOLDER holds the release's files and its SHA256SUMS; the statement's
subjects are the files that SHA256SUMS lists. With --pfx the PKCS#12
password is read from standard input (never from an option or the
environment, where other processes could read it) and reaches openssl
through a pipe. The signatures carry no signed attributes (no signing
time), so that a release of one commit signed with one key has the same
bytes whenever it is made:

    provenance.intoto.json        the statement
    SHA256SUMS.p7s                CMS (DER) over SHA256SUMS
    provenance.intoto.json.p7s    CMS (DER) over the statement

Verify with `openssl cms -verify -binary -inform DER -in SHA256SUMS.p7s
-content SHA256SUMS -CAfile ca.pem -purpose any -out /dev/null`
(`-purpose any`: the certificate is a code-signing one, not an e-mail
one).
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

STATEMENT = "provenance.intoto.json"
SUMS = "SHA256SUMS"
# The packages whose programs make the release's bytes.
TOOLCHAIN = ("clang", "lld", "mingw-w64", "binutils-mingw-w64",
             "g++-mingw-w64")
BUILDER = "urn:orvex:builder:tools/release.sh"
BUILD_TYPE = "urn:orvex:build-type:release:v1"


class Fault(Exception):
    """Something the statement cannot be made from; the text says why."""


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def listed(folder):
    """The names SHA256SUMS lists, but for the statement itself."""
    names = []
    with open(os.path.join(folder, SUMS)) as f:
        for line in f:
            name = line.rstrip("\n").split("  ", 1)[1].lstrip("*")
            if name != STATEMENT:
                names.append(name)
    return names


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not installed"


def statement(folder, args):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    versions = {package: package_version(package) for package in TOOLCHAIN}
    source = {"name": "source", "digest": {"gitCommit": args.commit},
              "annotations": {"dirty": args.dirty}}
    return {
        "_type": "https://in-toto.io/Statement/v1",
        "subject": [{"name": name, "digest": {"sha256": sha256(
            os.path.join(folder, name))}} for name in listed(folder)],
        "predicateType": "https://slsa.dev/provenance/v1",
        "predicate": {
            "buildDefinition": {
                "buildType": BUILD_TYPE,
                "externalParameters": {
                    "source": {"commit": args.commit, "dirty": args.dirty},
                    "compiler": args.compiler,
                    "arch": args.arch.split(),
                    "signed": bool(args.pfx),
                },
                "internalParameters": {"SOURCE_DATE_EPOCH": epoch},
                "resolvedDependencies": [source],
            },
            "runDetails": {
                "builder": {
                    "id": BUILDER,
                    "version": versions,
                    "builderDependencies": [
                        {"name": package,
                         "uri": f"pkg:deb/debian/{package}@{version}"}
                        for package, version in versions.items()],
                },
            },
        },
    }


def write_sums(folder):
    """Adds the statement to SHA256SUMS, in the byte order of the names
    that `LC_ALL=C sha256sum -- *` gives."""
    path = os.path.join(folder, SUMS)
    with open(path) as f:
        lines = [line for line in f
                 if line.rstrip("\n").split("  ", 1)[1] != STATEMENT]
    lines.append(f"{sha256(os.path.join(folder, STATEMENT))}  {STATEMENT}\n")
    lines.sort(key=lambda line: line.split("  ", 1)[1].encode())
    with open(path, "w") as f:
        f.writelines(lines)


def openssl(arguments, secrets=(), **options):
    """Runs openssl with each secret on a pipe of its own; `{0}`, `{1}`...
    in the arguments become those pipes' /dev/fd numbers."""
    reads = []
    try:
        for secret in secrets:
            read, write = os.pipe()
            os.write(write, secret)  # Far below a pipe's buffer.
            os.close(write)
            reads.append(read)
        command = ["openssl"] + [a.format(*reads) for a in arguments]
        result = subprocess.run(command, pass_fds=reads, capture_output=True,
                                **options)
    finally:
        for read in reads:
            os.close(read)
    if result.returncode != 0:
        raise Fault(f"openssl {arguments[0]} failed: "
                    f"{result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def sign(folder, pfx, password):
    with tempfile.TemporaryDirectory() as work:
        signer = os.path.join(work, "signer.pem")
        chain = os.path.join(work, "chain.pem")
        pkcs12 = ["pkcs12", "-in", pfx, "-passin", "fd:{0}", "-nokeys"]
        openssl(pkcs12 + ["-clcerts", "-out", signer], [password])
        openssl(pkcs12 + ["-cacerts", "-out", chain], [password])
        # The key stays off the disk: from one openssl to the next through
        # this process.
        key = openssl(["pkcs12", "-in", pfx, "-passin", "fd:{0}", "-nocerts",
                       "-nodes"], [password])
        certfile = (["-certfile", chain] if os.path.getsize(chain) else [])
        for name in (SUMS, STATEMENT):
            path = os.path.join(folder, name)
            openssl(["cms", "-sign", "-binary", "-noattr", "-md", "sha256",
                     "-outform", "DER", "-in", path, "-signer", signer,
                     "-inkey", "/dev/fd/{0}", *certfile,
                     "-out", path + ".p7s"], [key])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--commit", required=True)
    parser.add_argument("--dirty", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--arch", required=True)
    parser.add_argument("--pfx")
    args = parser.parse_args()
    with open(os.path.join(args.folder, STATEMENT), "w") as f:
        json.dump(statement(args.folder, args), f, indent=2, sort_keys=True)
        f.write("\n")
    write_sums(args.folder)
    if args.pfx:
        sign(args.folder, args.pfx, sys.stdin.buffer.read())


if __name__ == "__main__":
    try:
        main()
    except Fault as fault:
        print(f"provenance: {fault}", file=sys.stderr)
        sys.exit(1)

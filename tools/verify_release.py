#!/usr/bin/env python3
"""Checks a release folder that tools/release.sh wrote, from its files alone
and then by building it again: what a vendor's customer can run.

    verify_release.py FOLDER [--ca CA.pem] [--tsa-ca CA.pem] [--repo REPO]
                      [--no-rebuild] [--against FOLDER] [--work DIR]
                      [--jobs N]

Checks, one verdict line each ("ok: ...", "FAIL: ...", "skip: ..."):
  - SHA256SUMS: `sha256sum -c`, and it lists exactly the folder's files
    (all but itself and the detached signatures *.p7s over it);
  - every ZIP's integrity (each entry's CRC);
  - BUILD-INFO.txt: one commit, a clean tree, the same text as the copy
    inside each of its ZIPs, and the commit present in REPO;
  - the provenance statement: its subjects are the listed files with their
    SHA-256, its commit is BUILD-INFO's;
  - with --ca: the CMS signatures over SHA256SUMS and the statement, and
    every program's Authenticode signature and time stamp (--tsa-ca, by
    default the same CA); without it the line says they were not checked;
  - every program's symbol file in the symbols ZIP: the PDB's GUID and age
    (llvm-pdbutil) or the .debug file's build id and debug-link checksum,
    and the store's copy of the program is the shipped one;
  - the rebuild: a fresh clone of REPO (default: the repository this tool
    is in) at BUILD-INFO's commit, tools/release.sh there for the same
    architectures and compiler with BUILD-INFO's SOURCE_DATE_EPOCH, and
    every file of every ZIP compared byte for byte: the programs after
    their signature is removed (`osslsigncode remove-signature`, which
    also leaves a PE checksum where the linker wrote 0, so that field is
    not compared), and for a signed release without BUILD-INFO's
    "signed:" and "time stamps:" lines and without the bills of materials (which hold the
    signed programs' SHA-256).
The last line is "reproduced", or "NOT reproduced: " and the first
failure. The exit status is 0 only when every check holds (a skipped
signature check or --no-rebuild aside).

--against FOLDER compares with a release folder already rebuilt (kept by
an earlier run's --work DIR, in DIR/rebuilt) instead of building again.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_image import Fault, Pe  # noqa: E402
import symbol_store  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUMS = "SHA256SUMS"
STATEMENT = "provenance.intoto.json"


class Verdicts:
    def __init__(self):
        self.first_failure = None

    def ok(self, text):
        print(f"ok: {text}", flush=True)

    def skip(self, text):
        print(f"skip: {text}", flush=True)

    def fail(self, text):
        print(f"FAIL: {text}", flush=True)
        if self.first_failure is None:
            self.first_failure = text


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_sums(folder, v):
    """Returns {name: digest} of SHA256SUMS."""
    path = os.path.join(folder, SUMS)
    if not os.path.isfile(path):
        v.fail(f"{SUMS}: missing")
        return {}
    listed = {}
    with open(path) as f:
        for line in f:
            digest, _, name = line.rstrip("\n").partition("  ")
            listed[name.lstrip("*")] = digest
    result = run(["sha256sum", "-c", "--quiet", SUMS], cwd=folder)
    if result.returncode != 0:
        bad = [line for line in (result.stdout + result.stderr).splitlines()
               if "FAILED" in line or "No such file" in line]
        v.fail(f"{SUMS}: sha256sum -c: {'; '.join(bad)}")
    else:
        v.ok(f"{SUMS}: sha256sum -c passes for {len(listed)} files")
    present = {name for name in os.listdir(folder)
               if name != SUMS and not name.endswith(".p7s")}
    unlisted = sorted(present - set(listed))
    if unlisted:
        v.fail(f"{SUMS} does not list {', '.join(unlisted)}")
    else:
        v.ok(f"{SUMS} lists exactly the folder's files")
    return listed


def check_zips(folder, v):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".zip"):
            continue
        try:
            with zipfile.ZipFile(os.path.join(folder, name)) as archive:
                bad = archive.testzip()
                count = len(archive.namelist())
        except (zipfile.BadZipFile, OSError, EOFError) as error:
            v.fail(f"{name}: not a readable ZIP ({error})")
            continue
        except zipfile.zlib.error as error:
            v.fail(f"{name}: damaged ({error})")
            continue
        if bad:
            v.fail(f"{name}: entry {bad} is damaged (CRC)")
        else:
            v.ok(f"{name}: all {count} entries intact")


def build_info(folder, v):
    """Returns the BUILD-INFO blocks, one {key: value} per architecture."""
    try:
        with open(os.path.join(folder, "BUILD-INFO.txt")) as f:
            text = f.read()
    except OSError:
        v.fail("BUILD-INFO.txt: missing")
        return []
    blocks = []
    for part in text.strip("\n").split("\n\n"):
        block = {"text": part + "\n"}
        for line in part.splitlines():
            key, _, value = line.partition(": ")
            block[key] = value
        blocks.append(block)
    return blocks


def is_build_info(entry):
    base = os.path.basename(entry)
    return base.startswith("BUILD-INFO") and base.endswith(".txt")


def entries(folder, zip_name):
    try:
        with zipfile.ZipFile(os.path.join(folder, zip_name)) as archive:
            return archive.namelist()
    except (OSError, zipfile.BadZipFile):
        return []


def read_entry(folder, zip_name, entry):
    try:
        with zipfile.ZipFile(os.path.join(folder, zip_name)) as archive:
            return archive.read(entry)
    except (KeyError, OSError, zipfile.BadZipFile, zipfile.zlib.error):
        return None


def check_build_info(folder, blocks, repo, v):
    """Returns the commit, or None."""
    if not blocks:
        return None
    commits = {block.get("commit") for block in blocks}
    if len(commits) != 1:
        v.fail(f"BUILD-INFO.txt names several commits: {sorted(commits)}")
        return None
    commit = commits.pop()
    failures = v.first_failure
    dirty = {block.get("dirty") for block in blocks}
    if dirty != {"no"}:
        v.fail(f"BUILD-INFO.txt: dirty {'/'.join(sorted(map(str, dirty)))}: "
               f"the release need not be commit {commit}")
    for block in blocks:
        name = block.get("release")
        # The program ZIP must hold its build-info; the symbols ZIP may
        # (under any BUILD-INFO*.txt name), and then the same.
        for zip_name in (f"{name}.zip", f"{name}-symbols.zip"):
            copies = [read_entry(folder, zip_name, entry)
                      for entry in entries(folder, zip_name)
                      if is_build_info(entry)]
            if not copies and zip_name == f"{name}.zip":
                v.fail(f"BUILD-INFO.txt: {zip_name} holds no BUILD-INFO.txt")
            elif any(copy is None or copy.decode(errors="replace") !=
                     block["text"] for copy in copies):
                v.fail(f"BUILD-INFO.txt: differs from the copy in {zip_name}")
    known = run(["git", "-C", repo, "cat-file", "-e", f"{commit}^{{commit}}"])
    if known.returncode != 0:
        v.fail(f"BUILD-INFO.txt: commit {commit} is not in {repo}")
        return None
    if v.first_failure is not failures:
        return commit
    v.ok(f"BUILD-INFO.txt: commit {commit} (in {repo}), dirty "
         f"{'/'.join(sorted(map(str, dirty)))}, the same in every ZIP")
    return commit


def check_provenance(folder, listed, commit, v):
    path = os.path.join(folder, STATEMENT)
    try:
        with open(path) as f:
            statement = json.load(f)
    except (OSError, ValueError) as error:
        v.fail(f"{STATEMENT}: unreadable ({error})")
        return
    subjects = {s["name"]: s["digest"]["sha256"]
                for s in statement.get("subject", [])}
    wanted = {name: sha256(os.path.join(folder, name)) for name in listed
              if name != STATEMENT and os.path.isfile(os.path.join(folder, name))}
    source = (statement.get("predicate", {}).get("buildDefinition", {})
              .get("externalParameters", {}).get("source", {}))
    if statement.get("predicateType") != "https://slsa.dev/provenance/v1":
        v.fail(f"{STATEMENT}: not SLSA provenance v1")
    elif subjects != wanted:
        wrong = sorted(set(subjects.items()) ^ set(wanted.items()))
        v.fail(f"{STATEMENT}: subjects differ from the files at "
               f"{', '.join(sorted({name for name, _ in wrong}))}")
    elif commit and source.get("commit") != commit:
        v.fail(f"{STATEMENT}: commit {source.get('commit')}, BUILD-INFO.txt "
               f"says {commit}")
    else:
        v.ok(f"{STATEMENT}: {len(subjects)} subjects with their SHA-256, "
             f"commit {source.get('commit')}, dirty {source.get('dirty')}")


def check_cms(folder, ca, v):
    for name in (SUMS, STATEMENT):
        signature = os.path.join(folder, name + ".p7s")
        if not os.path.isfile(signature):
            if ca:
                v.fail(f"{name}.p7s: missing (no signature over {name})")
            continue
        if not ca:
            v.skip(f"{name}.p7s: not checked (no --ca)")
            continue
        result = run(["openssl", "cms", "-verify", "-binary", "-inform", "DER",
                      "-in", signature, "-content", os.path.join(folder, name),
                      "-CAfile", ca, "-purpose", "any", "-out", os.devnull])
        if result.returncode != 0:
            reason = result.stderr.strip().splitlines()
            v.fail(f"{name}.p7s: does not verify against {os.path.basename(ca)}"
                   f" ({reason[0] if reason else 'no reason given'})")
        else:
            v.ok(f"{name}.p7s: CMS signature verifies against "
                 f"{os.path.basename(ca)}")


def signed(pe):
    return pe.directories[4][1] != 0  # The certificate table.


def unpack(folder, zip_name, into):
    """The ZIP unpacked under `into`, or None when it is damaged (which
    the ZIP check says)."""
    target = os.path.join(into, zip_name)
    if not os.path.isdir(target):
        part = target + ".part"
        try:
            with zipfile.ZipFile(os.path.join(folder, zip_name)) as archive:
                archive.extractall(part)
        except (OSError, zipfile.BadZipFile, zipfile.zlib.error):
            shutil.rmtree(part, ignore_errors=True)
            return None
        os.rename(part, target)
    return target


def programs_of(folder, blocks, work):
    """Yields (release name, program path, symbols store) per program."""
    for block in blocks:
        name = block.get("release")
        programs = unpack(folder, f"{name}.zip", os.path.join(work, "shipped"))
        store = unpack(folder, f"{name}-symbols.zip",
                       os.path.join(work, "shipped"))
        if programs is None or store is None:
            continue
        folder_of = os.path.join(programs, name)
        # The store is the ZIP's root, or the one folder at it.
        if os.path.isdir(os.path.join(store, f"{name}-symbols")):
            store = os.path.join(store, f"{name}-symbols")
        for program in sorted(os.listdir(folder_of)):
            if program.endswith(".exe"):
                yield name, os.path.join(folder_of, program), store


def check_signatures(folder, blocks, work, ca, tsa_ca, v):
    unsigned = []
    for _, program, _ in programs_of(folder, blocks, work):
        name = os.path.basename(program)
        if not signed(Pe(program)):
            unsigned.append(name)
            if ca:
                v.fail(f"{name}: not signed")
            continue
        if not ca:
            v.skip(f"{name}: signature not checked (no --ca)")
            continue
        result = run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile",
                      tsa_ca or ca, "-in", program])
        log = result.stdout + result.stderr
        stamp = re.search(r"Timestamp time: *(.+)", log)
        if result.returncode != 0:
            reason = [line.strip() for line in log.splitlines()
                      if "failed" in line.lower() or "error" in line.lower()]
            v.fail(f"{name}: signature does not verify against "
                   f"{os.path.basename(ca)} ({'; '.join(reason[:2])})")
        elif stamp and "Timestamp Server Signature verification: ok" not in log:
            v.fail(f"{name}: its time stamp does not verify")
        else:
            when = f"time stamp {stamp.group(1).strip()}" if stamp else \
                "no time stamp"
            v.ok(f"{name}: signature verifies against {os.path.basename(ca)},"
                 f" {when}")
    if unsigned and not ca:
        v.skip(f"the release is unsigned ({', '.join(unsigned)}): no "
               "signature to check")


def pdb_summary(path):
    result = run(["llvm-pdbutil", "dump", "--summary", path])
    guid = re.search(r"GUID: *\{([0-9A-Fa-f-]+)\}", result.stdout)
    age = re.search(r"Age: *(\d+)", result.stdout)
    if result.returncode != 0 or not guid or not age:
        return None
    return guid.group(1).replace("-", "").upper(), int(age.group(1))


def check_symbols(folder, blocks, work, v):
    for _, program, store in programs_of(folder, blocks, work):
        name = os.path.basename(program)
        try:
            pe = Pe(program)
            symbol_path = symbol_store.symbol_path(pe)
        except Fault as fault:
            v.fail(f"symbols: {fault}")
            continue
        copy = os.path.join(store, symbol_store.image_path(pe))
        symbols = os.path.join(store, symbol_path)
        guid, age, pdb = pe.codeview()
        key = f"{symbol_store.guid_text(guid)} age {age}"
        with open(program, "rb") as f:
            shipped = f.read()
        if not os.path.isfile(copy):
            v.fail(f"symbols: the store has no {symbol_store.image_path(pe)}")
        elif open(copy, "rb").read() != shipped:
            v.fail(f"symbols: the store's {symbol_store.image_path(pe)} is "
                   f"not the shipped {name}")
        elif not os.path.isfile(symbols):
            v.fail(f"symbols: the store has no {symbol_path} for {name}")
        elif pdb:
            found = pdb_summary(symbols)
            if found != (symbol_store.guid_text(guid), age):
                shown = f"{found[0]} age {found[1]}" if found else "unreadable"
                v.fail(f"symbols: {symbol_path} is not {name}'s: the program "
                       f"wants {key}, the PDB is {shown}")
            else:
                v.ok(f"symbols: {name} and {symbol_path}: GUID {key}")
        else:
            link = pe.section(".gnu_debuglink")
            with open(symbols, "rb") as f:
                data = f.read()
            try:
                theirs = Pe(symbols).codeview()
            except Fault:
                theirs = None
            crc = struct.unpack_from("<I", link, len(link) - 4)[0] if link \
                else None
            if theirs is None or theirs[:2] != (guid, age):
                v.fail(f"symbols: {symbol_path} is not {name}'s: another "
                       "build id")
            elif crc is not None and \
                    zipfile.zlib.crc32(data) & 0xFFFFFFFF != crc:
                v.fail(f"symbols: {symbol_path} does not match {name}'s "
                       "debug link checksum")
            else:
                v.ok(f"symbols: {name} and {symbol_path}: build id "
                     f"{symbol_store.guid_text(guid).lower()}")


def without_signature(path, work):
    """The program's bytes as linked: the signature removed and the PE
    checksum field zeroed."""
    pe = Pe(path)
    if signed(pe):
        stripped = os.path.join(work, "stripped.exe")
        result = run(["osslsigncode", "remove-signature", "-in", path,
                      "-out", stripped])
        if result.returncode != 0:
            raise Fault(f"{os.path.basename(path)}: osslsigncode "
                        f"remove-signature failed")
        pe = Pe(stripped)
        os.remove(stripped)
    data = bytearray(pe.data)
    data[pe.optional + 64:pe.optional + 68] = bytes(4)
    return bytes(data)


def first_difference(a, b):
    for at, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"byte {at:#x}"
    return f"length {len(a)} against {len(b)}"


def rebuild(folder, blocks, commit, args, work, v):
    """Returns the rebuilt release folder, or None."""
    names = [block.get("release", "") for block in blocks]
    arches = sorted({block.get("architecture", "") for block in blocks})
    if "" in arches:
        v.fail("rebuild: BUILD-INFO.txt names no architecture for "
               + ", ".join(n for n, b in zip(names, blocks)
                           if not b.get("architecture")))
        return None
    compiler = "gcc" if all(name.endswith("-gcc") for name in names) \
        else "clang"
    clone = os.path.join(work, "clone")
    out = os.path.join(work, "rebuilt")
    shutil.rmtree(clone, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    result = run(["git", "clone", "-q", "--no-hardlinks", args.repo, clone])
    if result.returncode == 0:
        result = run(["git", "-C", clone, "checkout", "-q", "--detach",
                      commit])
    if result.returncode != 0:
        v.fail(f"rebuild: no clone of {args.repo} at {commit}: "
               f"{result.stderr.strip()}")
        return None
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("ORVEX_SIGN_")}
    # The PATH the caller had (tools/verify-release.sh keeps it): an
    # interpreter's wrapper may have put its own folder first, and the
    # build records which python3 it found.
    environment["PATH"] = os.environ.get("ORVEX_VERIFY_PATH",
                                         environment.get("PATH", ""))
    environment.pop("ORVEX_VERIFY_PATH", None)
    epoch = blocks[0].get("SOURCE_DATE_EPOCH", "").split(" ")[0]
    if epoch:
        environment["SOURCE_DATE_EPOCH"] = epoch
    command = ["bash", os.path.join(clone, "tools", "release.sh"),
               "--arch", arches[0] if len(arches) == 1 else "all",
               "--compiler", compiler, "--out", out]
    if args.jobs:
        command += ["--jobs", str(args.jobs)]
    log = os.path.join(work, "rebuild.log")
    print(f"rebuilding: {' '.join(command[1:])} (log: {log})", flush=True)
    with open(log, "w") as f:
        status = subprocess.run(command, stdout=f, stderr=subprocess.STDOUT,
                                env=environment, cwd=clone).returncode
    if status != 0:
        with open(log) as f:
            tail = f.read().strip().splitlines()[-1:]
        v.fail(f"rebuild: tools/release.sh failed ({'; '.join(tail)})")
        return None
    v.ok(f"rebuild: tools/release.sh --arch {command[3]} --compiler "
         f"{compiler} in a fresh clone at {commit}")
    return out


def compare(folder, blocks, rebuilt, work, v):
    """Compares every ZIP entry with the rebuilt release's; returns the
    first difference's text or None."""
    compared = 0
    for block in blocks:
        name = block.get("release")
        is_signed = not block.get("signed", "").startswith("NOT")
        for zip_name in (f"{name}.zip", f"{name}-symbols.zip"):
            ours = os.path.join(folder, zip_name)
            theirs = os.path.join(rebuilt, zip_name)
            if not os.path.isfile(theirs):
                v.fail(f"rebuild: the rebuilt release has no {zip_name}")
                return
            with zipfile.ZipFile(ours) as a, zipfile.ZipFile(theirs) as b:
                if a.namelist() != b.namelist():
                    extra = sorted(set(a.namelist()) ^ set(b.namelist()))
                    v.fail(f"rebuild: {zip_name} holds other entries than "
                           f"the rebuilt one ({', '.join(extra[:3])})")
                    return
                for entry in a.namelist():
                    if entry.endswith("/"):
                        continue
                    mine, other = a.read(entry), b.read(entry)
                    base = os.path.basename(entry)
                    if base.endswith(".exe"):
                        for data, label in ((mine, "a.exe"), (other, "b.exe")):
                            with open(os.path.join(work, label), "wb") as f:
                                f.write(data)
                        mine = without_signature(os.path.join(work, "a.exe"),
                                                 work)
                        other = without_signature(
                            os.path.join(work, "b.exe"), work)
                    elif is_signed and base.endswith(".cdx.json"):
                        continue
                    elif is_signed and is_build_info(entry):
                        mine, other = (
                            re.sub(rb"(?m)^(signed|time stamps): .*$", b"", x)
                            for x in (mine, other))
                    compared += 1
                    if mine != other:
                        v.fail(f"rebuild: {zip_name}:{entry} differs from "
                               f"the rebuilt one at "
                               f"{first_difference(mine, other)}")
                        return
    v.ok(f"rebuild: all {compared} files of the ZIPs are byte for byte the "
         "rebuilt ones" + (" (programs without their signatures)"
                           if any(not b.get("signed", "").startswith("NOT")
                                  for b in blocks) else ""))


def main():
    parser = argparse.ArgumentParser(
        description="Checks a release folder of tools/release.sh.")
    parser.add_argument("folder")
    parser.add_argument("--ca", help="CA certificate (PEM) of the signer")
    parser.add_argument("--tsa-ca", help="CA of the time-stamping authority "
                        "(default: --ca)")
    parser.add_argument("--repo", default=ROOT,
                        help="the repository to clone (default: %(default)s)")
    parser.add_argument("--no-rebuild", action="store_true")
    parser.add_argument("--against", help="an already rebuilt release folder")
    parser.add_argument("--work", help="folder for the clone and the unpacked "
                        "files, kept (default: a temporary one in build/, "
                        "removed)")
    parser.add_argument("--jobs", type=int)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    v = Verdicts()
    # By default beside the release's own stage (tools/release.sh), in
    # this repository's build folder: GCC's programs are not yet the same
    # when built under /tmp (another order of imports).
    if not args.work:
        os.makedirs(os.path.join(ROOT, "build"), exist_ok=True)
    work = args.work or tempfile.mkdtemp(prefix="verify-release.",
                                         dir=os.path.join(ROOT, "build"))
    os.makedirs(work, exist_ok=True)
    shutil.rmtree(os.path.join(work, "shipped"), ignore_errors=True)
    try:
        print(f"verifying {folder}", flush=True)
        listed = check_sums(folder, v)
        check_zips(folder, v)
        blocks = build_info(folder, v)
        commit = check_build_info(folder, blocks, args.repo, v)
        check_provenance(folder, listed, commit, v)
        check_cms(folder, args.ca, v)
        check_signatures(folder, blocks, work, args.ca, args.tsa_ca, v)
        check_symbols(folder, blocks, work, v)
        if args.no_rebuild:
            v.skip("rebuild (--no-rebuild)")
        elif v.first_failure is not None:
            v.skip("rebuild: not tried, the checks above failed")
        elif args.against:
            compare(folder, blocks, os.path.abspath(args.against), work, v)
        else:
            rebuilt = rebuild(folder, blocks, commit, args, work, v)
            if rebuilt:
                compare(folder, blocks, rebuilt, work, v)
    except Fault as fault:
        v.fail(str(fault))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    if v.first_failure is not None:
        print(f"NOT reproduced: {v.first_failure}")
        return 1
    print("checked, not rebuilt (--no-rebuild)" if args.no_rebuild
          else "reproduced")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks of what a vendor ships, read from the files themselves.

    release_check.py programs [--cet] PROGRAM...
        each program: hardened headers, no debug sections, and a symbol file
        beside it that matches (debug link name and checksum, or PDB
        identity)
    release_check.py package OUT_DIR NAME BUILD_DIR
        the release folder OUT_DIR: NAME.zip and NAME-symbols.zip with their
        entries, order, times and modes; the programs in them pass
        `programs` against the symbol store and are byte for byte the
        programs that BUILD_DIR tested; both carry the notices, the bill of
        materials (valid CycloneDX 1.5) and the build-info; SHA256SUMS lists
        exactly the folder's other files
    release_check.py faults PROGRAM
        the checks above reject copies of PROGRAM with one fault each
"""
import hashlib
import json
import os
import re
import struct
import sys
import tempfile
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
from pe_image import DEBUG_TYPE_CODEVIEW, Fault, Pe, pdb_identity  # noqa: E402
import pe_image  # noqa: E402
import symbol_store  # noqa: E402

DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
NX_COMPAT = 0x0100
RELOCS_STRIPPED = 0x0001
SCN_EXECUTE = 0x20000000
SCN_WRITE = 0x80000000
DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20
EX_CET_COMPAT = 0x01
PROGRAMS = ("orvex_proxy.exe", "orvex_pwa_launcher.exe")


def crc32_gnu(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def check_program(path, cet=False, symbols=None):
    """Raises Fault unless `path` is a program fit to ship, with its symbol
    file `symbols` (default: the one its debug link or CodeView record
    names, beside it)."""
    pe = Pe(path)
    name = os.path.basename(path)
    wanted = {"dynamic base": DYNAMIC_BASE, "NX compatibility": NX_COMPAT}
    if pe.pe32_plus:
        wanted["high-entropy VA"] = HIGH_ENTROPY_VA
    for what, flag in wanted.items():
        if not pe.dll_characteristics & flag:
            raise Fault(f"{name}: no {what}")
    if pe.characteristics & RELOCS_STRIPPED or not pe.directories[5][1]:
        raise Fault(f"{name}: no relocations")
    for section, _, _, _, _, flags, _ in pe.sections:
        if flags & SCN_WRITE and flags & SCN_EXECUTE:
            raise Fault(f"{name}: section {section} is writable and executable")
        if section.startswith(".debug"):
            raise Fault(f"{name}: carries debug section {section}")
    check_timestamp(pe)
    if cet:
        ex = [struct.unpack_from("<I", pe.data, at)[0]
              for kind, at, _, _ in pe.debug_entries()
              if kind == DEBUG_TYPE_EX_DLLCHARACTERISTICS]
        if not ex or not ex[0] & EX_CET_COMPAT:
            raise Fault(f"{name}: not marked CET shadow-stack compatible")
    check_symbols(pe, symbols)
    # Last, since every fault above breaks it too: a checksum, when there
    # is one, covers the bytes as shipped (the GCC build's stamp included).
    if pe.checksum and pe.checksum != pe_image.checksum(pe.data,
                                                         pe.checksum_at):
        raise Fault(f"{name}: wrong checksum {pe.checksum:#x}")


def check_timestamp(pe):
    """The file header's time stamp depends on the contents only, and
    changes with them, so that a symbol server's key (stamp and image size)
    is a build's own: LLD's /Brepro writes a hash of the linked file, the
    GCC build the first bytes of its build id (tools/pe_image.py stamp);
    both write the same value into each debug directory entry."""
    name = os.path.basename(pe.path)
    if pe.section(".gnu_debuglink") is not None:
        wanted = pe_image.content_stamp(pe)
        if pe.timestamp != wanted:
            raise Fault(f"{name}: time stamp {pe.timestamp:#x}, expected "
                        f"{wanted:#x} from its build id")
    stamps = {stamp for _, _, _, stamp in pe.debug_entries()}
    if pe.timestamp == 0 or stamps != {pe.timestamp}:
        raise Fault(f"{name}: time stamp {pe.timestamp:#x} is not the "
                    f"content hash of its debug entries {sorted(stamps)}")


def check_symbols(pe, symbols):
    name = os.path.basename(pe.path)
    folder = os.path.dirname(pe.path)
    codeview = pe.codeview()
    link = pe.section(".gnu_debuglink")
    if link is not None:
        file = link[:link.index(b"\0")].decode()
        crc = struct.unpack_from("<I", link, len(link) - 4)[0]
        symbols = symbols or os.path.join(folder, file)
        if not os.path.isfile(symbols):
            raise Fault(f"{name}: its symbol file {file} is missing")
        with open(symbols, "rb") as f:
            if crc32_gnu(f.read()) != crc:
                raise Fault(f"{name}: {file} does not match its debug link")
        symbol_pe = Pe(symbols)
        if symbol_pe.section(".debug_info") is None:
            raise Fault(f"{name}: {file} holds no debug information")
        # The build id finds the symbol file where the debug link cannot
        # (a symbol store, a crash dump's module list).
        if codeview is None or codeview[2]:
            raise Fault(f"{name}: no build id (a CodeView record without "
                        "a file name)")
        if symbol_pe.codeview() != codeview:
            raise Fault(f"{name}: {file} has another build id")
        return
    if codeview is not None:
        guid, age, file = codeview
        if "/" in file or "\\" in file:
            raise Fault(f"{name}: its CodeView record names a path: {file}")
        symbols = symbols or os.path.join(folder, file)
        if not os.path.isfile(symbols):
            raise Fault(f"{name}: its symbol file {file} is missing")
        if pdb_identity(symbols) != (guid, age):
            raise Fault(f"{name}: {file} has another GUID or age")
        return
    raise Fault(f"{name}: neither a debug link nor a CodeView record")


def check_programs(arguments):
    cet = "--cet" in arguments
    for path in (a for a in arguments if a != "--cet"):
        check_program(path, cet)
        print(f"{os.path.basename(path)}: hardened, stripped, symbols match")


def check_zip(path, expected):
    """Checks names, order, times and modes; returns the archive."""
    archive = zipfile.ZipFile(path)
    names = [info.filename for info in archive.infolist()]
    if names != expected:
        raise Fault(f"{path}: holds {names}, expected {expected}")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", 315532800))
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # ZIP times count in 2 s steps.
    for info in archive.infolist():
        mode = info.external_attr >> 16
        wanted = 0o40755 if info.filename.endswith("/") else 0o100644
        if info.date_time != stamp or mode != wanted:
            raise Fault(f"{path}: {info.filename} has time {info.date_time}, "
                        f"mode {mode:o}; expected {stamp}, {wanted:o}")
    return archive


def folders_and_files(paths):
    """The entries of a ZIP of `paths`, its folders included, in the order
    tools/release_zip.py writes them."""
    entries = set()
    for path in paths:
        parts = path.split("/")
        entries.update("/".join(parts[:i]) + "/" for i in range(1, len(parts)))
        entries.add(path)
    return sorted(entries, key=str.encode)


SCHEMA_DIR = "/usr/local/share/cyclonedx-schema"  # tools/setup.sh
# What the programs link in under both compilers, whatever else they hold.
STATIC_COMPONENTS = {"libstdc++", "libgcc", "mingw-w64-crt"}


def papers(name):
    return [f"{name}.cdx.json", "BUILD-INFO.txt", "LICENSE.txt",
            "THIRD-PARTY-NOTICES.txt"]


def check_bom(bom, program_data):
    """The bill of materials passes the published CycloneDX 1.5 schema, and
    names the programs as shipped and the components they link in, each
    with version and licence."""
    import jsonschema  # python3-jsonschema, only needed here.
    store = {}
    for file in os.listdir(SCHEMA_DIR):
        if file.endswith(".schema.json"):
            with open(os.path.join(SCHEMA_DIR, file)) as f:
                schema = json.load(f)
            store[schema["$id"]] = schema
            store["http://cyclonedx.org/schema/" + file] = schema
    schema = store["http://cyclonedx.org/schema/bom-1.5.schema.json"]
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    try:
        jsonschema.Draft7Validator(schema, resolver=resolver).validate(bom)
    except jsonschema.ValidationError as error:
        raise Fault(f"bill of materials: {error.message} at "
                    f"{list(error.absolute_path)}")
    if (bom["bomFormat"], bom["specVersion"]) != ("CycloneDX", "1.5"):
        raise Fault("bill of materials: not CycloneDX 1.5")
    listed = {c["name"]: c for c in bom["components"]}
    for program, data in program_data.items():
        digest = hashlib.sha256(data).hexdigest()
        hashes = [h["content"] for h in listed.get(program, {}).get("hashes", [])]
        if digest not in hashes:
            raise Fault(f"bill of materials: {program} missing or another")
    for program in program_data:
        component = listed[program]
        licences = [l.get("license", {}).get("id")
                    for l in component.get("licenses", [])]
        references = component.get("externalReferences", [])
        if (licences != ["BSD-3-Clause"] or
                not component.get("supplier", {}).get("name") or
                not any(r["type"] == "vcs" and r["url"] and
                        re.search(r"\bcommit [0-9a-f]{40}\b", r.get("comment", ""))
                        for r in references)):
            raise Fault(f"bill of materials: {program} lacks its licence, "
                        "supplier or source (repository and commit)")
    missing = STATIC_COMPONENTS - set(listed)
    if missing:
        raise Fault(f"bill of materials: no {sorted(missing)}")
    for component in bom["components"]:
        if component["type"] == "library" and not (
                component.get("version") and component.get("licenses")):
            raise Fault(f"bill of materials: {component['name']} has no "
                        "version or licence")


def check_papers(archive, folder, name, program_data):
    """Every ZIP carries the programs' licence, the notices (each
    component's saying where its licence texts are in the file, and no path
    of the build machine), the bill of materials and the build-info of the
    release."""
    licence = archive.read(f"{folder}/LICENSE.txt").decode()
    if ("The Orvex Browser Authors" not in licence or
            "Redistribution and use in source and binary forms" not in licence):
        raise Fault(f"{folder}: LICENSE.txt is not the programs' licence")
    notices = archive.read(f"{folder}/THIRD-PARTY-NOTICES.txt").decode()
    for needed in ("GCC RUNTIME LIBRARY EXCEPTION", "mingw-w64 project",
                   "Redistributions in binary form must reproduce",
                   "GNU GENERAL PUBLIC LICENSE\n                       Version 3"):
        if needed not in notices:
            raise Fault(f"{folder}: THIRD-PARTY-NOTICES.txt lacks '{needed}'")
    headers = re.findall(r"^=+\n(.*), .*\n(.*)\n=+$", notices, re.M)
    if not headers or any(not where.startswith("Licence texts: ")
                          for _, where in headers):
        raise Fault(f"{folder}: THIRD-PARTY-NOTICES.txt does not say where "
                    "each component's licence texts are")
    if "/usr/" in notices:
        raise Fault(f"{folder}: THIRD-PARTY-NOTICES.txt names a path of the "
                    "build machine")
    check_bom(json.loads(archive.read(f"{folder}/{name}.cdx.json")),
              program_data)
    info = archive.read(f"{folder}/BUILD-INFO.txt").decode()
    for field in ("commit", "dirty", "signed", "time stamps", "compiler",
                  "binutils", "lld",
                  "build commands", "SOURCE_DATE_EPOCH"):
        if not re.search(rf"^{field}\b.*: \S", info, re.M):
            raise Fault(f"{folder}: BUILD-INFO.txt has no {field}")


def check_package(out, name, build):
    version = name.split("-")[1]
    programs_zip = check_zip(os.path.join(out, name + ".zip"),
                             folders_and_files([
        f"{name}/{version}/{version}.manifest",
        *(f"{name}/{paper}" for paper in papers(name)),
        *(f"{name}/{program}" for program in PROGRAMS)]))
    program_data = {p: programs_zip.read(f"{name}/{p}") for p in PROGRAMS}
    check_papers(programs_zip, name, name, program_data)
    store = name + "-symbols"
    symbols_zip = zipfile.ZipFile(os.path.join(out, store + ".zip"))
    with tempfile.TemporaryDirectory() as work:
        stored = []
        for program in PROGRAMS:
            shipped = os.path.join(work, program)
            with open(shipped, "wb") as f:
                f.write(programs_zip.read(f"{name}/{program}"))
            pe = Pe(shipped)
            image = symbol_store.image_path(pe)
            symbols = symbol_store.symbol_path(pe)
            stored += [image, symbols]
            if symbols_zip.read(image) != pe.data:
                raise Fault(f"{program}: the symbol store holds another copy")
            symbols_file = os.path.join(work, program + ".symbols")
            with open(symbols_file, "wb") as f:
                f.write(symbols_zip.read(symbols))
            check_program(shipped, symbols=symbols_file)
            tested = os.path.join(build, "launcher" if "launcher" in program
                                  else "proxy", program)
            with open(tested, "rb") as f:
                if f.read() != pe.data:
                    raise Fault(f"{program}: shipped and tested differ")
        # The store's own paths at the archive's root, the papers in a
        # folder of the release's name: stores of several releases unpack
        # into one.
        stored += [f"{name}/{paper}" for paper in papers(name)]
        check_zip(os.path.join(out, store + ".zip"), folders_and_files(stored))
        check_papers(symbols_zip, name, name, program_data)
        with open(os.path.join(out, "BUILD-INFO.txt"), "rb") as f:
            if programs_zip.read(f"{name}/BUILD-INFO.txt") not in f.read():
                raise Fault("BUILD-INFO.txt of the release and of the ZIP "
                            "differ")
    check_sums(out)
    print(f"{name}: ZIPs, symbol store and SHA256SUMS as shipped")


def check_sums(out):
    """SHA256SUMS lists every other file of the release folder, and only
    those, with their checksums."""
    with open(os.path.join(out, "SHA256SUMS")) as f:
        sums = dict(reversed(line.split()) for line in f)
    files = sorted(n for n in os.listdir(out) if n != "SHA256SUMS")
    if sorted(sums) != files:
        raise Fault(f"SHA256SUMS lists {sorted(sums)}, the folder has {files}")
    for file, digest in sums.items():
        with open(os.path.join(out, file), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != digest:
                raise Fault(f"SHA256SUMS: wrong checksum of {file}")


def set_section_flags(data, pe, name, flags):
    entry = next(s[6] for s in pe.sections if s[0] == name)
    struct.pack_into("<I", data, entry + 36, flags)


def check_faults(program):
    """Each fault below must be caught, with the reason it names."""
    pe = Pe(program)
    folder = os.path.dirname(program)

    def clear_flag(flag):
        def fault(data, symbols):
            value = pe.dll_characteristics & ~flag
            struct.pack_into("<H", data, pe.dll_characteristics_at, value)
        return fault

    def writable_code(data, symbols):
        text = next(s for s in pe.sections if s[0] == ".text")
        set_section_flags(data, pe, ".text", text[5] | SCN_WRITE)

    def strip_relocations(data, symbols):
        struct.pack_into("<H", data, pe.header + 18,
                         pe.characteristics | RELOCS_STRIPPED)

    def changed_symbols(data, symbols):
        symbols[len(symbols) // 2] ^= 1

    def debug_section(data, symbols):
        entry = next(s[6] for s in pe.sections if s[0] == ".data")
        data[entry:entry + 8] = b".debug_x"

    def changed_identity(data, symbols):
        at = next(at for kind, at, _, _ in pe.debug_entries()
                  if kind == DEBUG_TYPE_CODEVIEW)
        # A byte of the GUID past the four that the GCC build's stamp
        # comes from, so that the symbol check, not the stamp's, sees it.
        data[at + 12] ^= 1

    def build_time(data, symbols):
        struct.pack_into("<I", data, pe.header + 4, 0x6789ABCD)

    faults = [("no dynamic base", clear_flag(DYNAMIC_BASE)),
              ("no NX compatibility", clear_flag(NX_COMPAT)),
              ("writable and executable", writable_code),
              ("no relocations", strip_relocations),
              ("debug section", debug_section),
              ("time stamp", build_time),
              ("has another", changed_identity)]
    if pe.pe32_plus:
        faults.append(("no high-entropy VA", clear_flag(HIGH_ENTROPY_VA)))
    if pe.checksum:
        def stale_checksum(data, symbols):
            struct.pack_into("<I", data, pe.checksum_at, pe.checksum ^ 0x10)
        faults.append(("wrong checksum", stale_checksum))
    link = pe.section(".gnu_debuglink")
    if link is not None:
        symbols_name = link[:link.index(b"\0")].decode()
        faults.append(("does not match its debug link", changed_symbols))
    else:
        symbols_name = pe.codeview()[2]
    with tempfile.TemporaryDirectory() as work:
        for reason, make in faults:
            data = bytearray(pe.data)
            symbols = bytearray()
            if symbols_name:
                with open(os.path.join(folder, symbols_name), "rb") as f:
                    symbols = bytearray(f.read())
            make(data, symbols)
            copy = os.path.join(work, os.path.basename(program))
            with open(copy, "wb") as f:
                f.write(data)
            if symbols_name:
                with open(os.path.join(work, symbols_name), "wb") as f:
                    f.write(symbols)
            try:
                check_program(copy)
            except Fault as fault:
                if reason not in str(fault):
                    raise Fault(f"fault '{reason}' reported as: {fault}")
                print(f"caught: {fault}")
                continue
            raise Fault(f"fault '{reason}' was not caught")
        check_program(program)  # And the unchanged program passes.


def check_code_digest(program):
    """The identity-free digest ignores each field of the build's identity
    and sees any other byte: of the code, the data and the headers."""
    pe = Pe(program)
    same = pe_image.identity_free(pe)

    def at_word(offset, size=4):
        def change(data):
            data[offset:offset + size] = bytes(
                b ^ 0x5A for b in data[offset:offset + size])
        return change

    identity = [("the file header's time stamp", at_word(pe.header + 4)),
                ("the checksum", at_word(pe.checksum_at))]
    for number, at in enumerate(pe.debug_entry_offsets()):
        identity.append((f"debug entry {number}'s time stamp", at_word(at + 4)))
    for kind, at, size, _ in pe.debug_entries():
        if kind == DEBUG_TYPE_CODEVIEW:
            identity.append(("the CodeView GUID's first word", at_word(at + 4)))
            identity.append(("the CodeView GUID's last word", at_word(at + 16)))
        elif kind == pe_image.DEBUG_TYPE_REPRO and size >= 4:
            identity.append(("the /Brepro hash", at_word(at + size - 4)))
    link = next((s for s in pe.sections if s[0] == ".gnu_debuglink"), None)
    if link is not None:
        crc_at = link[3] + link[2] - 4
        identity.append(("the debug link's CRC", at_word(crc_at)))
    text = next(s for s in pe.sections if s[0] == ".text")
    rdata = next(s for s in pe.sections if s[0] == ".rdata")
    codeview = next(at for kind, at, _, _ in pe.debug_entries()
                    if kind == DEBUG_TYPE_CODEVIEW)
    other = [("a byte of the code", at_word(text[3] + text[2] // 2)),
             ("a byte of the read-only data", at_word(rdata[3] + rdata[2] // 2)),
             ("the CodeView age", at_word(codeview + 20)),
             ("a section's flags", at_word(text[6] + 36)),
             ("the DLL characteristics", at_word(pe.dll_characteristics_at, 2))]
    def digest_with(change):
        data = bytearray(pe.data)
        change(data)
        with tempfile.NamedTemporaryFile(suffix=".exe") as copy:
            copy.write(data)
            copy.flush()
            return pe_image.identity_free(Pe(copy.name))

    for what, change in identity:
        if digest_with(change) != same:
            raise Fault(f"the identity-free digest sees {what}, which only "
                        f"identifies the build")
        print(f"ignored: {what}")
    for what, change in other:
        if digest_with(change) == same:
            raise Fault(f"the identity-free digest ignores {what}")
        print(f"seen: {what}")


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    try:
        if command == "programs":
            check_programs(arguments)
        elif command == "package":
            check_package(*arguments)
        elif command == "faults":
            check_faults(*arguments)
        elif command == "code_digest":
            check_code_digest(*arguments)
        else:
            raise Fault(f"unknown command {command}")
    except Fault as fault:
        print(f"FAILED: {fault}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads what the release tools and checks need from PE files and PDBs:
headers, sections, debug directory entries and CodeView records, and a PDB's
identity (GUID and age).

    pe_image.py stamp PROGRAM
        gives a program linked by GNU ld with --build-id the file header
        time stamp that its build id implies (content_stamp), in the header
        and in every debug directory entry, and sets its checksum again

    pe_image.py code-digest PROGRAM...
        prints the SHA-256 of each unsigned program with its build identity
        cleared (identity_free): what two builds of the same code and data
        share when only their debug information differs
"""
import hashlib
import os
import struct
import sys

DEBUG_TYPE_CODEVIEW = 2
DEBUG_TYPE_REPRO = 16


class Fault(Exception):
    """A file that is not what it should be; the text says why."""


class Pe:
    """The headers and sections of one PE file."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise Fault(f"{path}: not an executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise Fault(f"{path}: no PE signature")
        self.header = pe + 4
        (self.machine, count, self.timestamp, symbols, symbol_count,
         optional_size, self.characteristics) = struct.unpack_from(
             "<HHIIIHH", d, self.header)
        self.optional = self.header + 20
        magic = struct.unpack_from("<H", d, self.optional)[0]
        self.pe32_plus = magic == 0x20B
        self.size_of_image = struct.unpack_from("<I", d, self.optional + 56)[0]
        self.checksum_at = self.optional + 64
        self.checksum = struct.unpack_from("<I", d, self.checksum_at)[0]
        self.dll_characteristics_at = self.optional + 70
        self.dll_characteristics = struct.unpack_from(
            "<H", d, self.dll_characteristics_at)[0]
        directories = self.optional + (112 if self.pe32_plus else 96)
        self.directories = [struct.unpack_from("<II", d, directories + 8 * i)
                            for i in range(16)]
        strings = symbols + 18 * symbol_count
        self.sections = []
        table = self.optional + optional_size
        for i in range(count):
            entry = table + 40 * i
            name = d[entry:entry + 8].rstrip(b"\0").decode()
            if name.startswith("/"):  # A long name, kept in the string table.
                start = strings + int(name[1:])
                name = d[start:d.index(b"\0", start)].decode()
            vsize, vaddr, raw_size, raw_at = struct.unpack_from(
                "<IIII", d, entry + 8)
            flags = struct.unpack_from("<I", d, entry + 36)[0]
            self.sections.append((name, vaddr, vsize, raw_at, raw_size,
                                  flags, entry))

    def section(self, name):
        for section in self.sections:
            if section[0] == name:
                return self.data[section[3]:section[3] + section[2]]
        return None

    def at_rva(self, rva):
        for _, vaddr, vsize, raw_at, raw_size, _, _ in self.sections:
            if vaddr <= rva < vaddr + max(vsize, raw_size):
                return raw_at + rva - vaddr
        raise Fault(f"{self.path}: address {rva:#x} lies in no section")

    def debug_entries(self):
        """Yields (type, file offset, size, time stamp) of each debug
        directory entry."""
        for at in self.debug_entry_offsets():
            stamp = struct.unpack_from("<I", self.data, at + 4)[0]
            kind, data_size, _, data_at = struct.unpack_from(
                "<IIII", self.data, at + 12)
            yield kind, data_at, data_size, stamp

    def debug_entry_offsets(self):
        rva, size = self.directories[6]
        if not size:
            return []
        start = self.at_rva(rva)
        return range(start, start + size, 28)

    def codeview(self):
        """Returns (GUID bytes, age, file name) of the CodeView record, or
        None."""
        for kind, at, _, _ in self.debug_entries():
            if kind == DEBUG_TYPE_CODEVIEW and self.data[at:at + 4] == b"RSDS":
                guid = self.data[at + 4:at + 20]
                age = struct.unpack_from("<I", self.data, at + 20)[0]
                end = self.data.index(b"\0", at + 24)
                return guid, age, self.data[at + 24:end].decode()
        return None


def checksum(data, checksum_at):
    """The optional header's checksum of the file `data`: the sum of its
    16-bit words with the carries folded back, the checksum field counted as
    zero, plus the file's length."""
    length = len(data)
    data = bytes(data[:checksum_at]) + b"\0\0\0\0" + bytes(data[checksum_at + 4:])
    if length % 2:
        data += b"\0"
    total = sum(struct.unpack(f"<{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + length) & 0xFFFFFFFF


def content_stamp(pe):
    """The time stamp that a program's build id implies: its first four
    bytes, little-endian. The build id is a hash of the linked file, so the
    stamp changes with the program's bytes, as LLD's /Brepro stamp does;
    never 0, which would mean "no stamp"."""
    codeview = pe.codeview()
    if codeview is None or codeview[2]:
        raise Fault(f"{pe.path}: no build id to derive a time stamp from")
    return struct.unpack_from("<I", codeview[0])[0] or 1


def stamp(path):
    pe = Pe(path)
    value = content_stamp(pe)
    data = bytearray(pe.data)
    struct.pack_into("<I", data, pe.header + 4, value)
    for at in pe.debug_entry_offsets():
        struct.pack_into("<I", data, at + 4, value)
    if pe.checksum:
        struct.pack_into("<I", data, pe.checksum_at,
                         checksum(data, pe.checksum_at))
    with open(path + ".stamped", "wb") as f:
        f.write(data)
    os.replace(path + ".stamped", path)


def identity_free(pe):
    """The program's bytes with the fields that identify its build cleared:
    the time stamps of the file header and the debug directory, the
    checksum, the CodeView GUID, the /Brepro hash and the .gnu_debuglink CRC.
    Each is a hash over the program with its debug information (or follows
    from one), so a header moved or a line added changes them while the code
    and data stay the same. Everything else, headers included, is kept."""
    if pe.directories[4][1]:
        raise Fault(f"{pe.path}: signed; its signature covers the identity")
    data = bytearray(pe.data)
    struct.pack_into("<I", data, pe.header + 4, 0)
    struct.pack_into("<I", data, pe.checksum_at, 0)
    for at in pe.debug_entry_offsets():
        struct.pack_into("<I", data, at + 4, 0)
    for kind, at, size, _ in pe.debug_entries():
        if kind == DEBUG_TYPE_CODEVIEW and data[at:at + 4] == b"RSDS":
            data[at + 4:at + 20] = bytes(16)
        elif kind == DEBUG_TYPE_REPRO:
            data[at:at + size] = bytes(size)
    for name, _, vsize, raw_at, _, _, _ in pe.sections:
        if name == ".gnu_debuglink":
            # The symbol file's name, padded to four bytes, then its CRC.
            crc_at = raw_at + (pe.data.index(b"\0", raw_at) - raw_at + 4) // 4 * 4
            if crc_at + 4 > raw_at + vsize:
                raise Fault(f"{pe.path}: .gnu_debuglink holds no CRC")
            data[crc_at:crc_at + 4] = bytes(4)
    return bytes(data)


def pdb_identity(path):
    """Returns (GUID bytes, age) from the PDB information stream."""
    with open(path, "rb") as f:
        d = f.read()
    magic = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"
    if not d.startswith(magic):
        raise Fault(f"{path}: not a PDB file")
    block, _, _, directory_size, _, map_block = struct.unpack_from(
        "<IIIIII", d, len(magic))

    def blocks(numbers):
        return b"".join(d[n * block:(n + 1) * block] for n in numbers)

    count = -(-directory_size // block)
    map_numbers = struct.unpack_from(f"<{count}I", d, map_block * block)
    directory = blocks(map_numbers)
    streams = struct.unpack_from("<I", directory, 0)[0]
    sizes = struct.unpack_from(f"<{streams}I", directory, 4)
    at = 4 + 4 * streams
    for index, size in enumerate(sizes):
        size = 0 if size == 0xFFFFFFFF else size
        n = -(-size // block)
        numbers = struct.unpack_from(f"<{n}I", directory, at)
        at += 4 * n
        if index == 1:  # The information stream.
            info = blocks(numbers)[:size]
            _, _, age = struct.unpack_from("<III", info, 0)
            return info[12:28], age
    raise Fault(f"{path}: no information stream")


if __name__ == "__main__":
    command, paths = sys.argv[1:2], sys.argv[2:]
    if command == ["stamp"] and len(paths) == 1:
        run = stamp
    elif command == ["code-digest"] and paths:
        def run(path):
            digest = hashlib.sha256(identity_free(Pe(path))).hexdigest()
            print(f"{digest}  {path}")
    else:
        sys.exit(f"usage: {sys.argv[0]} stamp PROGRAM\n"
                 f"       {sys.argv[0]} code-digest PROGRAM...")
    try:
        for path in paths:
            run(path)
    except Fault as fault:
        sys.exit(f"pe_image: {fault}")

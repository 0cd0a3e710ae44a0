#!/usr/bin/env python3
"""Where a symbol store keeps the programs and their symbol files: the one
place that computes those paths, for the release, its checks and anything
that reads a release's symbols.

A store is a folder laid out as a symbol server serves it, so that it can
be put on any static web server (or merged with the store of another
release, since no two builds share a path):

    <name>.exe/<TIMESTAMP><SIZEOFIMAGE>/<name>.exe    every program, keyed by
        its file header's time stamp (8 upper-case hex digits) and image
        size (lower-case hex), as a crash dump's module list names it
    <name>.pdb/<GUID><AGE>/<name>.pdb                 Clang's PDBs, keyed by
        the program's CodeView record (GUID as 32 upper-case hex digits in
        its text order, age in hex)
    .build-id/<xx>/<rest>.debug                       GCC's symbol files,
        keyed by the build id (the CodeView record's GUID, as GDB reads it:
        lower-case hex in its text order, the first two digits a folder)

    symbol_store.py add STORE PROGRAM SYMBOL_FILE
        copies PROGRAM and its SYMBOL_FILE into the store
    symbol_store.py path PROGRAM
        prints the paths of PROGRAM and of its symbol file in a store
"""
import os
import shutil
import struct
import sys

from pe_image import Fault, Pe


def guid_text(guid):
    """The GUID of a CodeView record, as 32 hex digits in its text order
    (the first three fields are stored little-endian)."""
    first, second, third = struct.unpack_from("<IHH", guid)
    return f"{first:08X}{second:04X}{third:04X}" + guid[8:].hex().upper()


def image_path_of(name, timestamp, size_of_image):
    """The store's path of the program `name` with that file header time
    stamp and image size, as a crash dump's module list gives them."""
    return f"{name}/{timestamp:08X}{size_of_image:x}/{name}"


def image_path(pe):
    """The store's path of the program itself."""
    return image_path_of(os.path.basename(pe.path), pe.timestamp,
                         pe.size_of_image)


def symbol_path(pe):
    """The store's path of the program's symbol file: its PDB when the
    CodeView record names one, its .debug by build id otherwise."""
    codeview = pe.codeview()
    if codeview is None:
        raise Fault(f"{pe.path}: no CodeView record to find its symbols by")
    guid, age, pdb = codeview
    if pdb:
        return f"{pdb}/{guid_text(guid)}{age:X}/{pdb}"
    build_id = guid_text(guid).lower()
    return f".build-id/{build_id[:2]}/{build_id[2:]}.debug"


def add(store, program, symbols):
    pe = Pe(program)
    for relative, source in ((image_path(pe), program),
                             (symbol_path(pe), symbols)):
        target = os.path.join(store, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    try:
        if command == "add" and len(arguments) == 3:
            add(*arguments)
        elif command == "path" and len(arguments) == 1:
            pe = Pe(arguments[0])
            print(image_path(pe))
            print(symbol_path(pe))
        else:
            raise Fault(f"usage: {sys.argv[0]} add STORE PROGRAM SYMBOL_FILE"
                        " | path PROGRAM")
    except Fault as fault:
        print(f"symbol_store: {fault}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()

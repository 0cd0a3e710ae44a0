#!/usr/bin/env python3
"""Writes a ZIP whose bytes depend only on the files' names and contents.

    release_zip.py [--no-top-folder] OUT.zip ROOT NAME

packs the folder ROOT/NAME as NAME/... (or, with --no-top-folder, its
contents at the archive's root, as a symbol store unpacks): entries in byte order of their
paths, folders before what they hold, every entry with the time of
SOURCE_DATE_EPOCH (UTC; 1980-01-01 when unset), mode 0755 for folders and
0644 for files, and no extra fields.
"""
import os
import sys
import time
import zipfile

EARLIEST = 315532800  # 1980-01-01, the first time a ZIP entry can hold.


def entry_time():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", EARLIEST))
    return time.gmtime(max(epoch, EARLIEST))[:6]


def entries(root, name, top_folder):
    """Yields (path in the archive, file path or None for a folder)."""
    base = root if top_folder else os.path.join(root, name)
    if top_folder:
        yield name + "/", None
    for directory, folders, files in os.walk(os.path.join(root, name)):
        folders.sort()
        relative = os.path.relpath(directory, base).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        for folder in folders:
            yield f"{prefix}{folder}/", None
        for file in sorted(files):
            yield f"{prefix}{file}", os.path.join(directory, file)


def main():
    arguments = sys.argv[1:]
    top_folder = "--no-top-folder" not in arguments
    out, root, name = [a for a in arguments if a != "--no-top-folder"]
    stamp = entry_time()
    listed = sorted(entries(root, name, top_folder),
                    key=lambda entry: entry[0].encode())
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for path, source in listed:
            info = zipfile.ZipInfo(path, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below count.
            if source is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(source, "rb") as data:
                    archive.writestr(info, data.read(), compresslevel=9)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()

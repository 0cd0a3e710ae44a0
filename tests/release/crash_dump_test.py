"""A crash read as a crash analyst reads it, with the release's files only.

    crash_dump_test.py SOURCE_DIR BUILD_DIR WORK WINE_PREFIX 64|32
                       gcc|clang DUMPER RESOLVER

Releases the tested build (tools/release.sh --no-build) and unpacks its
programs' ZIP and its symbol archive, a symbol store; makes each program end at a broken precondition under Wine while
DUMPER (tests/crash_dumper_win.cc) debugs it and writes a minidump at the
exception, then reads the dump's exception record and module list, turns
the exception address into the program's relative address and resolves it
with what the symbol store gives for the dump's module alone (its image,
by time stamp and size, and its symbol file, by CodeView record): RESOLVER is addr2line for GCC's
.debug files, llvm-symbolizer for Clang's PDBs. Each crash must resolve to
the check's own source line (found in the source, not written here), in
the expected function, with the inlined frames around it shown.
"""

import concurrent.futures
import ntpath
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
import symbol_store  # noqa: E402  (the one place that knows the layout)

source_dir, build_dir, work, prefix, bits, compiler, dumper, resolver = (
    sys.argv[1:9])
# The build's architecture by its name (cmake/windows-arch.cmake), as the
# build's cache keeps it; Wine's bits only pick the loader.
with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
    arch = re.search(r"^ORVEX_ARCH:\w+=(\w+)$", cache.read(), re.M).group(1)

# The broken preconditions: how the program is laid out, and the check where
# it must end: its file, and the name that its condition tests (the one
# CHECK line of the file that names it; see expected_line).
CASES = [
    {
        "id": "launcher-no-last-browser",
        "name": "launcher without a Last Browser file",
        "program": "orvex_pwa_launcher.exe",
        "layout": "User Data/Default/Web Applications/_crx_crash",
        "run_as": "orvex_pwa_launcher.exe",
        "function": "wWinMain",
        "file": "launcher/launcher_main_win.cc",
        "tests": "last_browser_file",
    },
    {
        "id": "proxy-renamed",
        "name": "proxy under another file name",
        "program": "orvex_proxy.exe",
        "layout": "Application",
        "run_as": "orvex_proxy_copy.exe",
        "function": "PlanProxyLaunch",
        "file": "launch/proxy_launch_plan.cc",
        "tests": "kProxyFileName",
    },
    {
        "id": "proxy-no-browser",
        "name": "proxy without orvex.exe beside it",
        "program": "orvex_proxy.exe",
        "layout": "Application",
        "run_as": "orvex_proxy.exe",
        "function": "wWinMain",
        "file": "proxy/proxy_main_win.cc",
        "tests": "LaunchProcess",
    },
]

failures = []


def fail(text):
    failures.append(text)
    print("FAILED: " + text)


def run(command, timeout=60, **kwargs):
    return subprocess.run(command, check=True, capture_output=True,
                          text=True, timeout=timeout, **kwargs).stdout


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


# --- The release's files ------------------------------------------------

def install(component, destination):
    command = ["cmake", "--install", build_dir, "--prefix", destination]
    if component:
        command += ["--component", component]
    run(command)


def release(destination):
    """Releases the tested build, unsigned, into `destination` and unpacks
    both ZIPs there; returns the programs' folder and the symbol store."""
    run(["bash", os.path.join(source_dir, "tools", "release.sh"),
         "--arch", arch, "--build-dir", build_dir,
         "--no-build", "--out", destination], timeout=300)
    found = {}
    for archive in sorted(os.listdir(destination)):
        if archive.endswith(".zip"):
            # The symbols ZIP is a store from its root; the programs' ZIP
            # holds a folder of its name.
            store = archive.endswith("-symbols.zip")
            unpacked = os.path.join(destination, "unpacked")
            if store:
                unpacked = os.path.join(unpacked, "store")
            with zipfile.ZipFile(os.path.join(destination, archive)) as z:
                z.extractall(unpacked)
            found["symbols" if store else "programs"] = (
                unpacked if store else
                os.path.join(unpacked, archive[:-len(".zip")]))
    return found["programs"], found["symbols"]


def store_entries(store, module, name):
    """The program image and the symbol file of `module` (a dump's module
    record) of the shipped program `name` in the release's symbol store,
    found the way a debugger asks a symbol server: by the module's time
    stamp and image size, then by the CodeView record of that image. (A
    program run under another file name is still stored under its own.)"""
    image = os.path.join(store, symbol_store.image_path_of(
        name, module["stamp"], module["size"]))
    if not os.path.isfile(image):
        fail(f"{name}: no image {image} in the symbol store")
        return None, None
    pe = symbol_store.Pe(image)
    return image, os.path.join(store, symbol_store.symbol_path(pe))


# --- Minidump and PE reading --------------------------------------------

THREAD_LIST_STREAM = 3
MODULE_LIST_STREAM = 4
EXCEPTION_STREAM = 6


def read_minidump(path):
    """The exception (thread, code, address) and the module list of a
    MINIDUMP file."""
    data = open(path, "rb").read()
    signature, _, stream_count, directory = struct.unpack_from("<4sIII", data)
    if signature != b"MDMP":
        raise ValueError(f"{path}: not a minidump")
    streams = {}
    for index in range(stream_count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * index)
        streams[kind] = (rva, size)
    rva, _ = streams[EXCEPTION_STREAM]
    thread, _, code, _, _, address = struct.unpack_from("<IIIIQQ", data, rva)
    _, context = struct.unpack_from("<II", data, rva + 160)
    # The instruction and stack pointers of the thread's CONTEXT.
    if arch == "x64":
        pc, sp = (struct.unpack_from("<Q", data, context + 0xF8)[0],
                  struct.unpack_from("<Q", data, context + 0x98)[0])
    elif arch == "x86":
        pc, sp = (struct.unpack_from("<I", data, context + 0xB8)[0],
                  struct.unpack_from("<I", data, context + 0xC4)[0])
    else:
        raise ValueError(f"{path}: no CONTEXT layout known for {arch}")
    exception = {"thread": thread, "code": code, "address": address,
                 "pc": pc, "sp": sp, "stack": None}
    rva, _ = streams[THREAD_LIST_STREAM]
    (count,) = struct.unpack_from("<I", data, rva)
    for index in range(count):
        at = rva + 4 + 48 * index
        thread_id = struct.unpack_from("<I", data, at)[0]
        start, size = struct.unpack_from("<QI", data, at + 24)
        if thread_id == thread:
            exception["stack"] = (start, size)
    rva, _ = streams[MODULE_LIST_STREAM]
    (count,) = struct.unpack_from("<I", data, rva)
    modules = []
    for index in range(count):
        at = rva + 4 + 108 * index
        base, size, _, stamp, name_rva = struct.unpack_from("<QIIII", data, at)
        cv_size, cv_rva = struct.unpack_from("<II", data, at + 24 + 52)
        (name_bytes,) = struct.unpack_from("<I", data, name_rva)
        name = data[name_rva + 4:name_rva + 4 + name_bytes].decode("utf-16-le")
        modules.append({"name": name, "base": base, "size": size,
                        "stamp": stamp,
                        "cv": data[cv_rva:cv_rva + cv_size] if cv_size else b""})
    return exception, modules


def read_pe(path):
    """Image base, size and time stamp, the sections (with long names from
    the string table), the CodeView record and the bytes of a PE file."""
    data = open(path, "rb").read()
    header = struct.unpack_from("<I", data, 0x3C)[0]
    _, section_count, stamp, symbols, symbol_count, optional_size = (
        struct.unpack_from("<HHIIIH", data, header + 4))
    optional = header + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x20B:
        image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        directories = optional + 112
    else:
        image_base = struct.unpack_from("<I", data, optional + 28)[0]
        directories = optional + 96
    image_size = struct.unpack_from("<I", data, optional + 56)[0]
    strings = symbols + 18 * symbol_count
    sections = []
    for index in range(section_count):
        at = optional + optional_size + 40 * index
        raw_name, virtual_size, virtual_address, raw_size, raw_at = (
            struct.unpack_from("<8sIIII", data, at))
        name = raw_name.rstrip(b"\0").decode()
        if name.startswith("/"):
            offset = strings + int(name[1:])
            name = data[offset:data.index(b"\0", offset)].decode()
        sections.append({"name": name, "rva": virtual_address,
                         "size": virtual_size, "raw_at": raw_at,
                         "raw_size": raw_size})
    pe = {"image_base": image_base, "image_size": image_size, "stamp": stamp,
          "sections": sections, "data": data, "cv": b""}
    debug_rva, debug_size = struct.unpack_from("<II", data, directories + 6 * 8)
    for entry in range(debug_size // 28):
        at = file_offset(pe, debug_rva + 28 * entry)
        kind, size, _, raw_at = struct.unpack_from("<IIII", data, at + 12)
        if kind == 2:  # CodeView
            pe["cv"] = data[raw_at:raw_at + size]
    return pe


def file_offset(pe, rva):
    for section in pe["sections"]:
        if section["rva"] <= rva < section["rva"] + section["raw_size"]:
            return section["raw_at"] + rva - section["rva"]
    raise ValueError(f"RVA 0x{rva:X} is in no section's file bytes")


def codeview_identity(record):
    """GUID and age of an RSDS CodeView record, as llvm-pdbutil shows them."""
    if record[:4] != b"RSDS":
        return None
    d1, d2, d3 = struct.unpack_from("<IHH", record, 4)
    d4 = record[12:20].hex().upper()
    age = struct.unpack_from("<I", record, 20)[0]
    return f"{{{d1:08X}-{d2:04X}-{d3:04X}-{d4[:4]}-{d4[4:]}}}", age


# --- Resolution ---------------------------------------------------------

def resolve(symbol_file, image, address):
    """The frames at `address` (a virtual address at the image's preferred
    base), innermost first, as (function, file, line)."""
    if compiler == "clang":
        # LLVM 14 reads a PDB through the program that names it: the shipped
        # program and the release's PDB side by side, nothing else.
        folder = os.path.join(work, "resolve")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        shutil.copy(image, folder)
        shutil.copy(symbol_file, folder)
        output = run([resolver, "--inlines", "--demangle",
                      "--obj=" + os.path.join(folder, os.path.basename(image)),
                      f"0x{address:X}"], cwd=folder)
    else:
        output = run([resolver, "-f", "-i", "-C", "-e", symbol_file,
                      f"0x{address:X}"])
    lines = [line for line in output.splitlines() if line.strip()]
    frames = []
    for function, place in zip(lines[0::2], lines[1::2]):
        # file:line (addr2line, with a discriminator at times) or
        # file:line:column (llvm-symbolizer).
        match = re.match(r"(.*?):(\d+)(?::\d+)?(?: \(discriminator \d+\))?$",
                         place)
        file, line = (match.group(1), int(match.group(2))) if match else (
            place, 0)
        frames.append((function, file.replace("\\", "/"), line))
    return frames


def expected_line(case):
    """The line of `case`'s file that holds a CHECK naming `case["tests"]`
    as a whole word; there must be exactly one. A comment there would say
    so at the place, but it changes the Clang programs' bytes: their PDB
    holds each source file's checksum, and the program the PDB's GUID."""
    path = os.path.join(source_dir, case["file"])
    name = re.compile(r"\bCHECK\(.*\b" + re.escape(case["tests"]) + r"\b")
    found = [number for number, text in enumerate(open(path), 1)
             if name.search(text)]
    if len(found) != 1:
        raise ValueError(f"{case['file']}: {len(found)} CHECK lines name "
                         f"{case['tests']}")
    return found[0]


def unqualified(function):
    """A function's name without namespaces, classes, parameters or the
    32-bit stdcall suffix ("wWinMain@16"): GCC's debug information names
    some functions without their namespace."""
    name = re.sub(r"<.*>", "", function.split("(")[0]).split("::")[-1]
    return re.sub(r"@\d+$", "", name)


def same_file(resolved, relative):
    return resolved == relative or resolved.endswith("/" + relative)


# --- The run ------------------------------------------------------------

def crash(case, installed):
    """Lays the program out for `case`, runs it under the dumper, and
    returns the dumper's result and the dump's path."""
    folder = os.path.join(work, case["id"], case["layout"])
    os.makedirs(folder)
    shutil.copy(os.path.join(installed, case["program"]),
                os.path.join(folder, case["run_as"]))
    program = os.path.join(folder, case["run_as"])
    dump = os.path.join(work, case["id"] + ".dmp")
    wine_run = os.path.join(source_dir, "tools", "wine-run")
    # Under heavy load Wine now and then fails a process creation that
    # succeeds when tried again; that is told apart and said.
    for attempt in range(3):
        result = subprocess.run(
            [wine_run, prefix, bits, dumper, windows_path(dump),
             windows_path(program)],
            capture_output=True, text=True, timeout=60,
            stdin=subprocess.DEVNULL)
        if "cannot start the program" not in result.stdout:
            break
        print(f"{case['name']}: Wine did not start the program "
              f"(attempt {attempt + 1})")
    return result, dump


def check_case(case, result, dump, installed, symbols):
    print(f"== {case['name']}")
    print("dumper: " + result.stdout.strip())
    if result.returncode != 0 or not os.path.isfile(dump):
        fail(f"{case['name']}: no dump (exit {result.returncode}; "
             f"{result.stdout.strip()}; {result.stderr.strip()[-500:]})")
        return
    live = re.search(r"exception 0x([0-9A-F]+) at 0x([0-9A-F]+) exit "
                     r"0x([0-9A-F]+)", result.stdout)
    if not live or int(live.group(3), 16) != 0x80000003:
        fail(f"{case['name']}: the program did not end with 0x80000003")

    exception, modules = read_minidump(dump)
    print(f"dump: exception 0x{exception['code']:08X} at "
          f"0x{exception['address']:X}, thread {exception['thread']}, "
          f"{len(modules)} modules")
    print(f"dump: the thread's context has the instruction pointer at "
          f"0x{exception['pc']:X}, the stack pointer at 0x{exception['sp']:X}")
    stack = exception["stack"]
    if not stack or not stack[0] <= exception["sp"] < stack[0] + stack[1]:
        fail(f"{case['name']}: the dump holds no stack of the crashed thread")
    else:
        print(f"dump: {stack[1]} bytes of the thread's stack from "
              f"0x{stack[0]:X}")
    if exception["code"] != 0x80000003:
        fail(f"{case['name']}: the dump's exception is "
             f"0x{exception['code']:08X}")
    if live and int(live.group(2), 16) != exception["address"]:
        fail(f"{case['name']}: the dump's address differs from the live one")
    module = next((m for m in modules
                   if m["base"] <= exception["address"] < m["base"] + m["size"]),
                  None)
    if module is None or ntpath.basename(module["name"]).lower() != (
            case["run_as"].lower()):
        fail(f"{case['name']}: the exception is not in the program "
             f"({module and module['name']})")
        return
    rva = exception["address"] - module["base"]
    print(f"module {module['name']} at 0x{module['base']:X}: RVA 0x{rva:X}")

    # The shipped program must be the one that crashed, and the symbol file
    # the one built with it.
    shipped = read_pe(os.path.join(installed, case["program"]))
    if (module["stamp"], module["size"]) != (shipped["stamp"],
                                             shipped["image_size"]):
        fail(f"{case['name']}: the dump's module is not the shipped program")
    image, symbol_file = store_entries(symbols, module, case["program"])
    if symbol_file is None:
        return
    if not os.path.isfile(symbol_file):
        fail(f"{case['name']}: no symbol file {symbol_file} in the store")
        return
    if open(image, "rb").read() != shipped["data"]:
        fail(f"{case['name']}: the store's image is not the shipped program")
    print(f"from the symbol store: {os.path.relpath(image, symbols)}, "
          f"{os.path.relpath(symbol_file, symbols)}")
    if compiler == "clang":
        summary = run(["llvm-pdbutil", "dump", "-summary", symbol_file])
        guid = re.search(r"GUID: (\{[0-9A-F-]+\})", summary).group(1)
        age = int(re.search(r"Age: (\d+)", summary).group(1))
        record = module["cv"] or shipped["cv"]
        source = "dump" if module["cv"] else "shipped program"
        print(f"PDB {guid} age {age}; CodeView record ({source}) "
              f"{codeview_identity(record)}")
        if codeview_identity(record) != (guid, age):
            fail(f"{case['name']}: the PDB is not the program's")
    else:
        link = next(s for s in shipped["sections"]
                    if s["name"] == ".gnu_debuglink")
        raw = shipped["data"][link["raw_at"]:link["raw_at"] + link["size"]]
        name = raw[:raw.index(b"\0")].decode()
        crc = struct.unpack_from("<I", raw, len(raw) - 4)[0]
        actual = zlib.crc32(open(symbol_file, "rb").read())
        print(f"debug link {name} CRC 0x{crc:08X}; symbol file CRC "
              f"0x{actual:08X}")
        if crc != actual:
            fail(f"{case['name']}: the symbol file is not the program's")

    # A breakpoint's exception address is the trap itself on Windows; were
    # it the next instruction, the trap is the byte before.
    code = shipped["data"]
    if code[file_offset(shipped, rva)] == 0xCC:
        trap, where = rva, "the trap itself"
    elif code[file_offset(shipped, rva - 1)] == 0xCC:
        trap, where = rva - 1, "just after the trap"
    else:
        fail(f"{case['name']}: no breakpoint trap at or before RVA 0x{rva:X}")
        return
    print(f"the exception address is {where} (int3 at RVA 0x{trap:X})")

    line = expected_line(case)
    # The byte before is what a debugger resolves for a return address; it
    # is shown for comparison only.
    for label, at in (("trap", trap), ("byte before the trap", trap - 1)):
        frames = resolve(symbol_file, image,
                         shipped["image_base"] + at)
        print(f"RVA 0x{at:X} ({label}):")
        for function, file, number in frames:
            print(f"  {function} at {file}:{number}")
        if label != "trap":
            continue
        hit = [f for f in frames
               if same_file(f[1], case["file"]) and f[2] == line]
        if not hit:
            fail(f"{case['name']}: {case['file']}:{line} is not among the "
                 "frames")
        elif unqualified(hit[0][0]) != case["function"]:
            fail(f"{case['name']}: {case['file']}:{line} resolves in "
                 f"{hit[0][0]}, not {case['function']}")
        else:
            print(f"resolved: {hit[0][0]} at {case['file']}:{line} "
                  f"(expected from the source: line {line})")


def main():
    if not os.path.isfile(dumper):
        print(f"FAILED: no dumper at {dumper} (build the crash_dumper target)")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    # What a vendor ships: the programs' ZIP, and the symbol archive, from
    # which alone each crash is read.
    installed, symbols = release(os.path.join(work, "release"))
    # Wine's MiniDumpWriteDump takes seconds here, most of them reading the
    # stack from the other process: the crashes run side by side.
    with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
        crashes = list(pool.map(lambda case: crash(case, installed), CASES))
    for case, (result, dump) in zip(CASES, crashes):
        check_case(case, result, dump, installed, symbols)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

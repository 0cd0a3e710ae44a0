#!/usr/bin/env python3
"""Writes the papers that go into every ZIP of a release, for one build:

    release_papers.py FOLDER BUILD_DIR NAME --commit C --dirty yes|no
                      --signed TEXT

    FOLDER/THIRD-PARTY-NOTICES.txt  the notices that the licences of the
        components linked into the programs ask for, read from the installed
        Debian packages' copyright files
    FOLDER/NAME.cdx.json  the bill of materials (CycloneDX 1.5): the
        programs as shipped in FOLDER, with their licence, supplier and
        source (repository and commit), and every component whose code is
        in them, with version, licence and Debian package
    FOLDER/BUILD-INFO.txt  commit, dirty flag, signing, the time-stamping
        authority, compilers, binutils
        and LLD versions, a digest of the build's commands, SOURCE_DATE_EPOCH

The components come from what the links took in: the link map (GCC) or the
PDB's module list (Clang), and the headers whose code the symbol files name.
A file from outside the build that no component claims stops the release.
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import uuid

from pe_image import Fault

PROGRAMS = ("orvex_pwa_launcher", "orvex_proxy")
GCC_EXCEPTION = "GPL-3.0-or-later WITH GCC-exception-3.1"
# The programs' own licence (LICENSE at the source root, LICENSE.txt in
# every ZIP) and makers.
OWN_LICENCE = "BSD-3-Clause"
MAKERS = "The Orvex Browser Authors"
# Where the notices keep the licence texts that the copyright files only
# refer to: inside this file, never a path of the build machine.
GPL_TITLE = "Licence text: GNU General Public License, version 3"
GPL_WHERE = f'in the section "{GPL_TITLE}" at the end of this file'


def components(triple):
    """(name, Debian package, licence, path prefixes, notice) of each
    component that can be linked in, the most specific prefix first."""
    gcc = f"/usr/lib/gcc/{triple}/12-posix"
    arch = triple.split("-")[0].replace("_", "-")
    dev = f"mingw-w64-{arch}-dev"
    return [
        ("libstdc++", f"g++-mingw-w64-{arch}-posix", GCC_EXCEPTION,
         (f"{gcc}/libstdc++", f"{gcc}/include/c++"), gcc_notice),
        ("libgcc", f"gcc-mingw-w64-{arch}-posix", GCC_EXCEPTION,
         (f"{gcc}/libgcc", f"{gcc}/crt", f"{gcc}/include"), gcc_notice),
        ("winpthreads", dev, "MIT AND BSD-3-Clause",
         (f"/usr/{triple}/lib/libwinpthread",),
         lambda package: dep5_notice(package, ("mingw-w64-libraries/winpthreads/",),
                                     ("tests_pthread",))),
        # The import libraries and their delay-load forms, which the build
        # makes from their lists of functions, and the start-up code.
        ("mingw-w64-crt", dev,
         "ZPL-2.1 AND BSD-3-Clause AND ISC AND BSD-2-Clause-NetBSD AND "
         "LicenseRef-mingw-w64-crt-notices",
         (f"/usr/{triple}/lib/", "build/delay_load/"),
         lambda package: dep5_notice(package, ("*", "mingw-w64-crt/"), ())),
        # Inline functions of the Windows headers.
        ("mingw-w64-headers", dev, "ZPL-2.1",
         (f"/usr/{triple}/include", "/usr/share/mingw-w64/include"),
         lambda package: dep5_notice(package, ("*",), ())),
        ("clang-headers", "libclang-common-14-dev",
         "Apache-2.0 WITH LLVM-exception",
         ("/usr/lib/llvm-14/lib/clang/",),
         lambda package: dep5_notice(package, ("*",), ())),
    ]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True,
                          text=True).stdout


def linked_files(build, program, compiler):
    """The files from outside the project whose code the program holds:
    absolute paths, or build/... for what the build made from them."""
    folder = os.path.join(build, "launcher" if "launcher" in program
                          else "proxy")
    found = set()
    if compiler == "gcc":
        with open(os.path.join(folder, program + ".map")) as f:
            for line in f:
                member = re.match(r"^(/\S+)\(.*\)$", line)
                loaded = re.match(r"^LOAD (/\S+\.o)$", line)
                path = (member or loaded)
                if path:
                    found.add(os.path.normpath(path.group(1)))
        symbols = os.path.join(folder, program + ".debug")
    else:
        symbols = os.path.join(folder, program + ".pdb")
        for line in run("llvm-pdbutil", "dump", "-modules", symbols).splitlines():
            obj = re.match(r"^\s*Obj: `(.+)`:", line)
            if obj:
                found.add(obj.group(1).replace("C:\\orvex\\build\\", "build/")
                          .replace("C:/orvex/build/", "build/")
                          .replace("\\", "/"))
    build_real = os.path.realpath(build)
    relative = set()
    for path in found:
        if path.startswith(build_real + "/"):
            path = "build/" + path[len(build_real) + 1:]
        if path.startswith("/tmp/"):  # The optimiser's own objects.
            continue
        relative.add(path)
    # Headers whose inline code the programs hold: the include folders and
    # files the symbol file names.
    with open(symbols, "rb") as f:
        data = f.read()
    for match in re.finditer(rb"/usr/[\x21-\x7e]*/include\b[\x21-\x7e]*", data):
        relative.add(match.group().decode())
    return relative


def claim(paths, table):
    """Maps each component name to the paths it claims; fails on any path
    that is neither the project's own nor a component's."""
    claimed = {}
    for path in sorted(paths):
        if path.startswith("build/") and not path.startswith("build/delay_load/"):
            continue  # The project's own objects and resources.
        for name, _, _, prefixes, _ in table:
            if any(path.startswith(prefix) for prefix in prefixes):
                claimed.setdefault(name, []).append(path)
                break
        else:
            raise Fault(f"no component claims {path}: add it to "
                        "tools/release_papers.py")
    return claimed


def version_of(package):
    return run("dpkg-query", "-W", "-f=${Version}", package)


def copyright_text(package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as f:
        return f.read()


def gcc_notice(package):
    """GCC's run-time libraries: their licence and the whole exception."""
    text = copyright_text(package)
    start = text.index("The following runtime libraries are licensed")
    intro = text[start:text.index("\n\n", start)]
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end_marker = "requirements of the license of GCC."
    end = text.index(end_marker, start) + len(end_marker)
    return (f"{intro}\n\nThe GNU General Public License, version 3, is "
            f"{GPL_WHERE}.\n\n{text[start:end]}\n")


def dep5_notice(package, wanted, unwanted):
    """The paragraphs of a machine-readable copyright file whose Files start
    with one of `wanted` (and hold none of `unwanted`), each with the full
    text of its licence."""
    paragraphs = re.split(r"\n\s*\n(?=\S)", copyright_text(package))
    licences = {}
    for paragraph in paragraphs:
        if paragraph.startswith("License:"):
            name = paragraph.splitlines()[0][len("License:"):].strip()
            licences[name] = paragraph
    notice = []
    for paragraph in paragraphs:
        files = re.match(r"Files:\s*(.*)", paragraph)
        if not files:
            continue
        patterns = files.group(1).split()
        if not any(p == w or (w != "*" and p.startswith(w))
                   for p in patterns for w in wanted):
            continue
        if any(u in paragraph.split("Copyright:")[0] for u in unwanted):
            continue
        notice.append(paragraph.strip())
        licence = re.search(r"^License:\s*(.*)$", paragraph, re.M).group(1)
        body = paragraph[paragraph.index("License:"):].splitlines()[1:]
        if not body and licence in licences:
            notice.append(licences[licence].strip())
    return "\n\n".join(notice) + "\n"


COMMON_LICENCE = re.compile(
    r"(?:the )?[`'\"]?/usr/share/common-licenses/([\w.+-]+)[`'\"]?(?: file)?")


def own_licence_texts(text):
    """The notice with each reference to a licence text of the build
    machine (Debian's common licences) pointed at a section at the end of
    the notices instead; returns it with those sections' titles and texts."""
    referred = {}

    def point(match):
        title = f"Licence text: {match.group(1)}"
        with open(f"/usr/share/common-licenses/{match.group(1)}",
                  encoding="utf-8") as f:
            referred[title] = f.read()
        return f'the section "{title}" at the end of this file'

    text = re.sub(r"On Debian systems,? the (full|complete) text", r"The \1 text",
                  text)
    return COMMON_LICENCE.sub(point, text), referred


def command_digest(build):
    """SHA-256 of every command that builds the programs, with the build
    and source folders replaced by fixed names."""
    commands = run("ninja", "-C", build, "-t", "commands", *PROGRAMS)
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    commands = commands.replace(os.path.realpath(build), "<build>")
    commands = commands.replace(source, "<source>")
    # The build tool quotes an argument that holds a space, as a folder's
    # name may: once the folders are replaced, such quotes are the folder's
    # only trace, so an argument that no longer needs them loses them.
    commands = re.sub(r"""(["'])([^"'\s\\$`]*<(?:source|build)>[^"'\s\\$`]*)\1""",
                      r"\2", commands)
    return hashlib.sha256(commands.encode()).hexdigest()


def first_line(*command):
    try:
        return run(*command).splitlines()[0]
    except (OSError, subprocess.CalledProcessError):
        return "none"


def cache_value(build, key):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def compiler_path(build):
    """The C++ compiler that CMake found for the build."""
    files = os.path.join(build, "CMakeFiles")
    for version in sorted(os.listdir(files)):
        path = os.path.join(files, version, "CMakeCXXCompiler.cmake")
        if os.path.isfile(path):
            with open(path) as f:
                found = re.search(r'set\(CMAKE_CXX_COMPILER "([^"]+)"\)', f.read())
            if found:
                return found.group(1)
    raise Fault(f"{build}: no C++ compiler recorded")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("build")
    parser.add_argument("name")
    parser.add_argument("--commit", required=True)
    parser.add_argument("--dirty", required=True)
    parser.add_argument("--signed", required=True)
    parser.add_argument("--timestamp", required=True)
    args = parser.parse_args()
    build = args.build
    compiler = ("clang" if "clang" in cache_value(build, "CMAKE_TOOLCHAIN_FILE")
                else "gcc")
    triple = cache_value(build, "ORVEX_MINGW_TRIPLE")
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    table = components(triple)

    used = {}
    for program in PROGRAMS:
        used[program] = claim(linked_files(build, program, compiler), table)
    names = [c[0] for c in table if any(c[0] in u for u in used.values())]

    notices = [f"Third-party notices for {args.name}\n\n"
               "The programs of this package contain code of the components "
               "below, linked in statically. Their licences ask for these "
               "notices.\n"]
    bom_components = []
    appendix = {}  # The licence texts at the end, by section title.
    for name, package, licence, _, notice in table:
        if name not in names:
            continue
        package_version = version_of(package)
        where = (f"the GCC Runtime Library Exception in this section, the "
                 f"GNU General Public License {GPL_WHERE}"
                 if notice is gcc_notice else
                 "in this section, each beside the files it covers")
        body, referred = own_licence_texts(notice(package))
        for title in referred:
            where += f', the {title[len("Licence text: "):]} licence in the ' \
                     f'section "{title}" at the end of this file'
            appendix.setdefault(title, referred[title])
        notices.append(f"{'=' * 72}\n{name} ({package} {package_version}), "
                       f"{licence}\nLicence texts: {where}\n{'=' * 72}\n\n"
                       f"{body}")
        bom_components.append({
            "type": "library", "bom-ref": name, "name": name,
            "version": package_version,
            "licenses": [{"expression": licence}],
            "purl": f"pkg:deb/debian/{package}@{package_version}",
        })
    if any(c[4] is gcc_notice for c in table if c[0] in names):
        with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
            appendix.setdefault(GPL_TITLE, f.read())
    for title, text in appendix.items():
        notices.append(f"{'=' * 72}\n{title}\n{'=' * 72}\n\n{text}")
    repository = cache_value(build, "ORVEX_SOURCE_REPOSITORY")
    for program in PROGRAMS:
        with open(os.path.join(args.folder, program + ".exe"), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        bom_components.insert(PROGRAMS.index(program), {
            "type": "application", "bom-ref": program + ".exe",
            "name": program + ".exe", "version": version,
            "hashes": [{"alg": "SHA-256", "content": digest}],
            "licenses": [{"license": {"id": OWN_LICENCE}}],
            "supplier": {"name": MAKERS},
            "copyright": f"Copyright 2027 {MAKERS}",
            "externalReferences": [{
                "type": "vcs", "url": repository,
                "comment": f"commit {args.commit}, dirty: {args.dirty}"}],
        })
    stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.5",
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(
            uuid.NAMESPACE_URL, f"orvex:{args.name}:{args.commit}")),
        "version": 1,
        "metadata": {
            "timestamp": stamp.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {"type": "application", "bom-ref": args.name,
                          "name": args.name, "version": version},
        },
        "components": bom_components,
        "dependencies": [{"ref": args.name,
                          "dependsOn": [p + ".exe" for p in PROGRAMS]}] + [
            {"ref": p + ".exe",
             "dependsOn": [n for n in names if n in used[p]]}
            for p in PROGRAMS] + [{"ref": n, "dependsOn": []} for n in names],
    }
    with open(os.path.join(args.folder, args.name + ".cdx.json"), "w") as f:
        json.dump(bom, f, indent=2, sort_keys=True)
        f.write("\n")
    with open(os.path.join(args.folder, "THIRD-PARTY-NOTICES.txt"), "w") as f:
        f.write("\n".join(notices))

    cxx = [compiler_path(build)]
    if compiler == "clang":
        cxx.append(f"--target={triple}")
    info = [
        f"release: {args.name}",
        f"version: {version}",
        f"architecture: {cache_value(build, 'ORVEX_ARCH')}",
        f"commit: {args.commit}",
        f"dirty: {args.dirty}",
        f"signed: {args.signed}",
        f"time stamps: {args.timestamp}",
        f"compiler: {first_line(*cxx, '--version')}",
        f"binutils: {first_line(f'{triple}-ld', '--version')}",
        f"lld: {first_line('ld.lld', '--version')}",
        f"build commands (SHA-256, folders as <source> and <build>): "
        f"{command_digest(build)}",
        f"SOURCE_DATE_EPOCH: {epoch} ({stamp.strftime('%Y-%m-%d %H:%M:%S')} UTC)",
    ]
    with open(os.path.join(args.folder, "BUILD-INFO.txt"), "w") as f:
        f.write("\n".join(info) + "\n")


if __name__ == "__main__":
    try:
        main()
    except Fault as fault:
        print(f"release_papers: {fault}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env python3
"""Checks the layers of tools/layers.txt; run by tools/lint.sh.

  check_layers.py ROOT includes FILE...   every project include of the files
  check_layers.py ROOT links              every link of every CMakeLists.txt
  check_layers.py ROOT built BUILD        every link of a configured build,
                                          from CMake's file API
  check_layers.py ROOT folders            the top-level folders, one a line

A folder may use its own folder, the folders on its line in layers.txt and
everything those may use in turn. An include counts when its first path
component is a top-level folder of layers.txt; a link counts when it names a
target that a CMakeLists.txt of the project declares (system libraries and
GoogleTest are not checked). Prints one line per finding and exits with 1
when there is any.

The text readings refuse what they cannot resolve, since each of these would
otherwise pass unchecked: an include relative to the including file
("../log/logging.h", or a path found beside the file rather than from the
root), a quoted name in a link list, and a variable in a link list that the
file does not set with set() alone. The build's reading ("built") sees every
link the generator writes, whatever the text; it cannot see the links of an
interface library, which the text reading covers.
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]*)[">]')
COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# The commands that declare a target, whose first argument is its name.
DECLARING = {"orvex_library", "orvex_test", "orvex_executable", "orvex_fuzzer",
             "orvex_test_objects", "add_library", "add_executable"}
# The commands through which a target links, or takes the objects of,
# another (which the declaring ones do through DEPS, WINDOWS_LIBS and
# $<TARGET_OBJECTS:...>).
LINKING = DECLARING | {"target_link_libraries"}


def read_layers(root):
    """Returns {folder: [folders just below]} from tools/layers.txt."""
    lines = {}
    with open(os.path.join(root, "tools", "layers.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0]
            if ":" not in line:
                continue
            name, below = line.split(":", 1)
            lines[name.strip()] = below.split()
    return lines


def top_folders(lines):
    """The first path components of the layers, in the file's order."""
    tops = []
    for name in lines:
        top = name.split("/")[0]
        if top not in tops:
            tops.append(top)
    return tops


class Layers:
    def __init__(self, root):
        self.lines = read_layers(root)
        self.tops = set(top_folders(self.lines))
        self.known = {}
        self.unplaced = set()

    def reaches(self, source, target):
        """May folder `source` use folder `target`?"""
        if source == target:
            return True
        if (source, target) not in self.known:
            self.known[source, target] = False
            self.known[source, target] = any(
                self.reaches(below, target)
                for below in self.lines.get(source, []))
        return self.known[source, target]

    def placed(self, folder, findings):
        """False, with a finding the first time, for a folder with no line."""
        if folder in self.lines:
            return True
        if folder not in self.unplaced:
            self.unplaced.add(folder)
            findings.append(f"{folder}/: no line in tools/layers.txt")
        return False


def folder_of(path):
    return os.path.dirname(path) or "."


def check_includes(root, files, layers):
    findings = []
    for path in files:
        source = folder_of(path)
        with open(os.path.join(root, path), errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                if not layers.placed(source, findings):
                    break
                header = match.group(1)
                parts = header.split("/")
                if "." in parts or ".." in parts:
                    findings.append(
                        f"{path}:{number}: relative include {header}: "
                        "write the path from the project root, which the "
                        "layer check reads")
                    continue
                beside = os.path.join(root, source, header)
                if ("/" in header and parts[0] not in layers.tops and
                        source != "." and os.path.exists(beside)):
                    findings.append(
                        f"{path}:{number}: include {header} is found beside "
                        f"the file ({source}/{header}): write the path from "
                        "the project root, which the layer check reads")
                    continue
                if "/" not in header or parts[0] not in layers.tops:
                    continue
                if not layers.reaches(source, folder_of(header)):
                    findings.append(
                        f"{path}:{number}: {source}/ may not include {header}")
    return findings


def commands(text):
    """Yields (name, offset of the arguments, argument text) of every command
    call of a CMake file whose comments are blanked out."""
    for match in COMMAND.finditer(text):
        start = match.end()
        depth, i, quoted = 1, start, False
        while i < len(text) and depth:
            c = text[i]
            if quoted:
                if c == "\\":
                    i += 1
                elif c == '"':
                    quoted = False
            elif c == '"':
                quoted = True
            elif c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
            i += 1
        yield match.group(1).lower(), start, text[start:i - 1]


def without_comments(text):
    """The text with each comment replaced by blanks (offsets kept)."""
    out, quoted, i = [], False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text):
                out.append(text[i:i + 2])
                i += 2
                continue
            quoted = c != '"'
        elif c == '"':
            quoted = True
        elif c == "#":
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def arguments(text, offset, quoted=False):
    """Yields (offset, argument) of the unquoted arguments of a command, and
    of the quoted ones (with their quotes) when `quoted`."""
    for match in re.finditer(r'"(?:[^"\\]|\\.)*"|[^\s"]+', text):
        if quoted or not match.group(0).startswith('"'):
            yield offset + match.start(), match.group(0)


# The keywords of the declaring commands after which targets are linked;
# every other keyword ends a link list.
LINK_KEYWORDS = {"DEPS", "WINDOWS_LIBS"}
KEYWORDS = {"SOURCES", "WINDOWS_SOURCES", "HOST_SOURCES", "DEPS",
            "WINDOWS_LIBS", "WINDOWS_ONLY", "HOST_ONLY", "NO_GTEST_MAIN",
            "LINKED_AS_PROGRAM", "TIMEOUT", "WIN32", "WIDE_ENTRY", "STATIC",
            "SHARED", "OBJECT", "INTERFACE", "MODULE", "PUBLIC", "PRIVATE",
            "EXCLUDE_FROM_ALL"}
# Variables that stand only in conditions ($<$<BOOL:${WIN32}>:...>).
CONDITIONS = {"WIN32", "UNIX", "APPLE"}


def link_items(name, items):
    """The (offset, argument) items of a linking command's arguments (less
    its first) that stand in a link list."""
    if name == "target_link_libraries":
        return items
    linked, listed = [], False
    for item in items:
        if item[1] in KEYWORDS:
            listed = item[1] in LINK_KEYWORDS
        elif listed:
            linked.append(item)
    return linked


def cmake_files(root):
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders
                            if f not in (".git", "build") and
                            not os.path.exists(os.path.join(directory, f,
                                                            "CMakeCache.txt")))
        if "CMakeLists.txt" in files:
            path = os.path.relpath(os.path.join(directory, "CMakeLists.txt"),
                                   root)
            with open(os.path.join(root, path)) as f:
                yield path, without_comments(f.read())


def check_links(root, layers):
    files = list(cmake_files(root))
    # Every target a CMakeLists.txt declares, and its folder.
    declared = {}
    for path, text in files:
        for name, offset, args in commands(text):
            if name in DECLARING:
                first = next(arguments(args, offset), (0, ""))[1]
                if WORD.fullmatch(first):
                    declared[first] = folder_of(path)
    findings = []
    for path, text in files:
        source = folder_of(path)
        # A variable stands for every value the file sets it to, as long as
        # set() with plain words is all that writes it; `changed` holds the
        # line of any other command that names it, or of a set() from
        # another variable.
        values, changed = {}, {}
        for name, offset, args in commands(text):
            items = [a for _, a in arguments(args, offset)]
            number = text.count("\n", 0, offset) + 1
            if name == "set" and items:
                values.setdefault(items[0], []).extend(items[1:])
                if any("${" in item for item in items[1:]):
                    changed.setdefault(items[0], f"set() at line {number}")
            elif name not in LINKING:
                for item in items:
                    if WORD.fullmatch(item):
                        changed.setdefault(item, f"{name}() at line {number}")
        for name, offset, args in commands(text):
            if name not in LINKING:
                continue
            items = list(arguments(args, offset, quoted=True))[1:]
            linked = link_items(name, items)
            for position, item in items:
                number = text.count("\n", 0, position) + 1
                if item.startswith('"'):
                    if (position, item) in linked:
                        findings.append(
                            f"{path}:{number}: quoted link {item}: name "
                            "targets unquoted, which the layer check reads")
                    continue
                words = [item]
                variables = [v for v in re.findall(r"\$\{(\w+)\}", item)
                             if v not in CONDITIONS]
                if variables and (position, item) in linked:
                    variable = variables[0]
                    why = None
                    if variable not in values:
                        why = "the file does not set it"
                    elif variable in changed:
                        why = f"{changed[variable]} changes it"
                    elif len(variables) > 1 or not re.fullmatch(
                            r"\$\{\w+\}", item):
                        why = "it is part of a longer word"
                    if why:
                        findings.append(
                            f"{path}:{number}: link through ${{{variable}}}"
                            f", which the layer check cannot resolve ({why})"
                            ": name the targets in the link list, or set() "
                            "the variable to them alone")
                        continue
                    words = values[variable]
                used = set()
                for word in words:
                    if "$<" in word:
                        used.update(WORD.findall(word))
                    else:
                        used.add(word)
                for target in sorted(used & declared.keys()):
                    if not layers.placed(source, findings):
                        continue
                    if not layers.reaches(source, declared[target]):
                        number = text.count("\n", 0, position) + 1
                        findings.append(
                            f"{path}:{number}: {source}/ may not link "
                            f"{target} ({declared[target]}/)")
    return findings


def built_links(root, build, layers):
    """Every link, object library and dependency of every target of a
    configured build, as CMake's file API replies to the query codemodel-v2 (tools/lint.sh
    asks it), against the layers."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    if not os.path.isdir(reply):
        return [f"{build}: no reply of CMake's file API; write "
                ".cmake/api/v1/query/codemodel-v2 there and configure again"]
    indexes = sorted(f for f in os.listdir(reply) if f.startswith("index-"))
    index = json.load(open(os.path.join(reply, indexes[-1])))
    model = json.load(open(os.path.join(
        reply, index["reply"]["codemodel-v2"]["jsonFile"])))
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        targets[entry["id"]] = json.load(
            open(os.path.join(reply, entry["jsonFile"])))
    source_root = os.path.realpath(model["paths"]["source"])
    if source_root != os.path.realpath(root):
        return [f"{build}: configured from {source_root}, not {root}"]
    # Each target's artifacts (the archive or import library a link names).
    by_artifact = {}
    for target in targets.values():
        for artifact in target.get("artifacts", []):
            path = artifact["path"]
            if not os.path.isabs(path):
                path = os.path.join(build, path)
            by_artifact[os.path.normpath(path)] = target
    def outside(folder):
        # GoogleTest's targets, built from its own source folder.
        return os.path.isabs(folder) or folder.startswith("..")

    findings = []
    for target in targets.values():
        source = target["paths"]["source"]
        if outside(source):
            continue
        used = []
        for fragment in target.get("link", {}).get("commandFragments", []):
            if fragment["role"] != "libraries":
                continue
            path = fragment["fragment"].strip('"')
            if not os.path.isabs(path):
                path = os.path.join(build, path)
            other = by_artifact.get(os.path.normpath(path))
            if other is not None and other is not target:
                used.append(other)
        # What the target is built after: its links (a static library's
        # too, which has no link line of its own), the object libraries it
        # takes in, and its add_dependencies().
        for dependency in target.get("dependencies", []):
            other = targets.get(dependency["id"])
            if other is not None and other is not target:
                used.append(other)
        for other in used:
            below = other["paths"]["source"]
            if outside(below):
                continue
            if not layers.placed(source, findings):
                break
            if not layers.reaches(source, below):
                findings.append(
                    f"{source}/: {target['name']} uses {other['name']} "
                    f"({below}/), in the build {build}")
    return sorted(set(findings))


def main():
    root, mode = sys.argv[1], sys.argv[2]
    layers = Layers(root)
    if not layers.lines:
        print("layers: cannot read tools/layers.txt")
        return 1
    if mode == "folders":
        print("\n".join(top_folders(layers.lines)))
        return 0
    if mode == "includes":
        findings = check_includes(root, sys.argv[3:], layers)
    elif mode == "links":
        findings = check_links(root, layers)
    elif mode == "built":
        findings = built_links(root, sys.argv[3], layers)
    else:
        print(f"check_layers: unknown mode {mode}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

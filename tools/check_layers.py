#!/usr/bin/env python3
"""Checks the layers of tools/layers.txt; run by tools/lint.sh.

  check_layers.py ROOT includes FILE...   every project include of the files
  check_layers.py ROOT links              every link of every CMakeLists.txt
  check_layers.py ROOT folders            the top-level folders, one a line

A folder may use its own folder, the folders on its line in layers.txt and
everything those may use in turn. An include counts when its first path
component is a top-level folder of layers.txt; a link counts when it names a
target that a CMakeLists.txt of the project declares (system libraries and
GoogleTest are not checked). Prints one line per finding and exits with 1
when there is any.
"""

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
                if "/" not in header or header.split("/")[0] not in layers.tops:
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


def arguments(text, offset):
    """Yields (offset, argument) of the unquoted arguments of a command."""
    for match in re.finditer(r'"(?:[^"\\]|\\.)*"|[^\s"]+', text):
        if not match.group(0).startswith('"'):
            yield offset + match.start(), match.group(0)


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
        values = {}
        for name, offset, args in commands(text):
            if name == "set":
                items = [a for _, a in arguments(args, offset)]
                if items:
                    values.setdefault(items[0], []).extend(items[1:])
        for name, offset, args in commands(text):
            if name not in LINKING:
                continue
            items = list(arguments(args, offset))[1:]
            for position, item in items:
                # A variable stands for every value the file sets it to.
                words = [item]
                variable = re.fullmatch(r"\$\{(\w+)\}", item)
                if variable:
                    words = values.get(variable.group(1), [])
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
    else:
        print(f"check_layers: unknown mode {mode}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

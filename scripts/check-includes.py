#!/usr/bin/env python3
"""Checks that the code keeps to the layers of docs/architecture.md.

Reads the CMakeLists.txt files of the tree (no build folder, no CMake run: a second or so) for
the targets, their sources and their links, and the `#include "..."` lines of src/, tests/,
bench/ and fuzz/. Fails, naming file, line and both libraries, when
  - a target includes a header of a library it does not link, directly or through the public
    links of what it links (what CMake passes on), or
  - a library includes a header of, or links, a library in a higher layer, or
  - a library under src/ is missing from the layer list.

The layers are the fenced `layers` block of docs/architecture.md, top layer first, one line per
layer: `name: library library ...` (an indented line continues the layer above it). Programs
(the application, tests, benchmarks, fuzzers) and the test support libraries under tests/ sit
above every layer.

What the CMake reader understands: wm_add_library, add_library, add_executable, target_sources,
target_link_libraries, target_include_directories, and the wm_add_* helpers whose bodies link
further libraries (wm_add_test links wm_testsupport). Both branches of an if() count. Variables
other than the source folders are not expanded; a source or library named through one is not
seen.

Usage: scripts/check-includes.py [ROOT]    (ROOT defaults to the checkout holding this script)
"""

import os
import re
import sys
from collections import defaultdict

SCANNED = ("src", "tests", "bench", "fuzz")
HEADER_SUFFIXES = (".h", ".hpp")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "SYSTEM", "BEFORE",
            "AFTER", "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE", "LINK_PUBLIC", "LINK_PRIVATE"}


class Target:
    def __init__(self, name, kind, cmake_file, line):
        self.name = name
        self.kind = kind  # "library" or "program"
        self.cmake_file = cmake_file
        self.line = line
        self.sources = []
        self.links = []  # (name, scope, cmake file, line)
        self.include_dirs = []  # (path, scope)


def rel(root, path):
    return os.path.relpath(path, root)


def cmake_commands(text):
    """Yields (command, [(argument, line)], line) for each command of a CMake file."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif c.isalpha() or c == "_":
            start = i
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            name = text[start:i].lower()
            command_line = line
            while i < n and text[i] in " \t":
                i += 1
            if i >= n or text[i] != "(":
                continue
            i += 1
            args, depth = [], 1
            while i < n and depth > 0:
                c = text[i]
                if c == "\n":
                    line += 1
                    i += 1
                elif c in " \t\r":
                    i += 1
                elif c == "#":
                    while i < n and text[i] != "\n":
                        i += 1
                elif c == "(":
                    depth += 1
                    i += 1
                elif c == ")":
                    depth -= 1
                    i += 1
                elif c == '"':
                    j = i + 1
                    while j < n and text[j] != '"':
                        j += 2 if text[j] == "\\" else 1
                    args.append((text[i + 1:j], line))
                    line += text[i:j].count("\n")
                    i = j + 1
                else:
                    j, gen = i, 0
                    while j < n:
                        d = text[j]
                        if d == "<" and text[j - 1:j] == "$":
                            gen += 1
                        elif d == ">" and gen:
                            gen -= 1
                        elif not gen and (d in " \t\r\n()\"#"):
                            break
                        j += 1
                    j = max(j, i + 1)
                    args.append((text[i:j], line))
                    i = j
            yield name, args, command_line
        else:
            i += 1


def expand(word, folder, root):
    if "$<" in word:
        return None
    word = (word.replace("${CMAKE_CURRENT_SOURCE_DIR}", folder)
                .replace("${PROJECT_SOURCE_DIR}", root)
                .replace("${WM_SOURCE_ROOT}", os.path.join(root, "src")))
    if "${" in word:
        return None
    return word


def read_cmake(root):
    targets = {}
    helper_links = {}  # helper function name -> libraries its body links to the target

    # The helpers first (the top CMakeLists.txt includes them before any folder uses them).
    files = [os.path.join(root, "CMakeLists.txt")]
    for top in ("cmake",) + SCANNED:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            files += [os.path.join(folder, n) for n in sorted(names)
                      if n == "CMakeLists.txt" or n.endswith(".cmake")]

    for cmake_file in files:
        if not os.path.isfile(cmake_file):
            continue
        folder = os.path.dirname(cmake_file)
        with open(cmake_file, encoding="utf-8") as f:
            text = f.read()
        in_function = None
        for command, args, line in cmake_commands(text):
            words = [(expand(a, folder, root), l) for a, l in args]
            if command in ("function", "macro"):
                in_function = words[0][0] if words else None
                helper_links.setdefault(in_function, [])
                continue
            if command in ("endfunction", "endmacro"):
                in_function = None
                continue
            if in_function:
                # A helper's own links to the target it makes: target_link_libraries(${name} ...)
                if command == "target_link_libraries" and args and args[0][0] == "${name}":
                    helper_links[in_function] += [w for w, _ in words[1:]
                                                  if w and w not in KEYWORDS]
                continue
            if not words or words[0][0] is None:
                continue
            name = words[0][0]

            def source_paths(items):
                out = []
                for w, _ in items:
                    if w and w.endswith(SOURCE_SUFFIXES):
                        out.append(os.path.normpath(os.path.join(folder, w)))
                return out

            def sections(items, known):
                section, out = None, defaultdict(list)
                for w, l in items:
                    if w in known:
                        section = w
                    elif section:
                        out[section].append((w, l))
                return out

            if command == "wm_add_library":
                t = targets[name] = Target(name, "library", cmake_file, line)
                s = sections(words[1:], {"SOURCES", "PUBLIC_LIBS", "PRIVATE_LIBS"})
                t.sources += source_paths(s["SOURCES"])
                t.links += [(w, "PUBLIC", cmake_file, l) for w, l in s["PUBLIC_LIBS"] if w]
                t.links += [(w, "PRIVATE", cmake_file, l) for w, l in s["PRIVATE_LIBS"] if w]
            elif command.startswith("wm_add_") and command in helper_links or command in (
                    "wm_add_test", "wm_add_bench", "wm_add_fuzzer"):
                t = targets[name] = Target(name, "program", cmake_file, line)
                s = sections(words[1:], {"SOURCES", "LIBS"})
                t.sources += source_paths(s["SOURCES"])
                t.links += [(w, "PRIVATE", cmake_file, l) for w, l in s["LIBS"] if w]
                t.links += [(w, "PRIVATE", cmake_file, line) for w in helper_links.get(command, [])]
            elif command in ("add_library", "add_executable"):
                if len(words) > 1 and words[1][0] in ("ALIAS", "IMPORTED"):
                    continue
                kind = "library" if command == "add_library" else "program"
                t = targets[name] = Target(name, kind, cmake_file, line)
                t.sources += source_paths(words[1:])
            elif command in ("target_sources", "target_link_libraries",
                             "target_include_directories"):
                t = targets.get(name)
                if t is None:
                    continue
                scope = "PUBLIC" if command == "target_link_libraries" else "PRIVATE"
                for w, l in words[1:]:
                    if w is None:
                        continue
                    if w in ("PUBLIC", "PRIVATE", "INTERFACE"):
                        scope = w
                    elif w in KEYWORDS:
                        continue
                    elif command == "target_sources" and w.endswith(SOURCE_SUFFIXES):
                        t.sources.append(os.path.normpath(os.path.join(folder, w)))
                    elif command == "target_link_libraries":
                        t.links.append((w, scope, cmake_file, l))
                    elif command == "target_include_directories":
                        t.include_dirs.append((os.path.normpath(os.path.join(folder, w)), scope))
    return targets


def read_layers(root):
    """The `layers` block of docs/architecture.md: [(layer, [libraries])], top layer first."""
    path = os.path.join(root, "docs", "architecture.md")
    layers, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            if stripped.startswith("```"):
                if inside:
                    break
                inside = stripped[3:].strip() == "layers"
                continue
            if not inside or not stripped:
                continue
            if ":" in stripped and not line[0].isspace():
                layer, libs = stripped.split(":", 1)
                layers.append((layer.strip(), libs.split()))
            elif layers:
                layers[-1][1].extend(stripped.split())
    if not layers:
        raise SystemExit(f"{rel(root, path)}: no ```layers block found")
    return layers


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    src = os.path.join(root, "src")
    targets = read_cmake(root)
    layers = read_layers(root)

    # Rank: the bottom layer is 0; programs and test support above every layer.
    top = len(layers)
    rank, layer_name = {}, {}
    for i, (layer, libs) in enumerate(layers):
        for lib in libs:
            rank[lib] = top - 1 - i
            layer_name[lib] = layer
    errors = []

    def in_src(path):
        return path.startswith(src + os.sep)

    for t in targets.values():
        layered = t.kind == "library" and any(in_src(s) for s in t.sources)
        if layered and t.name not in rank:
            errors.append(f"{rel(root, t.cmake_file)}:{t.line}: {t.name} is not in any layer of "
                          f"docs/architecture.md")
        if not layered:
            rank.setdefault(t.name, top)
            layer_name.setdefault(t.name, "programs and test support")

    def layer_of(name):
        return rank.get(name, top)

    # Links that point up.
    for t in targets.values():
        if t.name not in layer_name or layer_of(t.name) == top:
            continue
        for lib, _, cmake_file, line in t.links:
            if lib in targets and layer_of(lib) > layer_of(t.name):
                errors.append(f"{rel(root, cmake_file)}:{line}: {t.name} ({layer_name[t.name]}) "
                              f"links {lib} ({layer_name[lib]}), a higher layer")

    # What each target may include: itself, what it links, and what those pass on publicly.
    def usable(name):
        out, stack = {name}, [name]
        direct = True
        while stack:
            cur = stack.pop()
            t = targets.get(cur)
            if t is None:
                continue
            for lib, scope, _, _ in t.links:
                if lib in out:
                    continue
                if cur == name or scope in ("PUBLIC", "INTERFACE"):
                    out.add(lib)
                    stack.append(lib)
        return out

    # Which library owns a file: the library listing it, else the library of its folder (src/).
    listed_by = defaultdict(list)
    for t in targets.values():
        for s in t.sources:
            listed_by[s].append(t.name)
    folder_owner = {}
    counts = defaultdict(lambda: defaultdict(int))
    for t in targets.values():
        if t.kind == "library":
            for s in t.sources:
                counts[os.path.dirname(s)][t.name] += 1
    for folder, per in counts.items():
        folder_owner[folder] = max(sorted(per), key=lambda n: per[n])

    def owner(path):
        libs = [n for n in listed_by.get(path, []) if targets[n].kind == "library"]
        if libs:
            return libs
        if listed_by.get(path) or not in_src(path):
            return []
        folder = os.path.dirname(path)
        while in_src(folder + os.sep) or folder == src:
            if folder in folder_owner:
                return [folder_owner[folder]]
            folder = os.path.dirname(folder)
        return []

    include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
    includes_cache = {}

    def includes(path):
        if path not in includes_cache:
            found = []
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = include_re.match(text)
                        if m:
                            found.append((number, m.group(1), m.group(2)))
            except OSError:
                pass
            includes_cache[path] = found
        return includes_cache[path]

    def include_dirs(t):
        dirs = [src]
        for name in usable(t.name):
            other = targets.get(name)
            if other is None:
                continue
            dirs += [d for d, scope in other.include_dirs
                     if name == t.name or scope in ("PUBLIC", "INTERFACE")]
        return dirs

    def resolve(including, quote, name, dirs):
        candidates = ([os.path.dirname(including)] if quote == '"' else []) + dirs
        for d in candidates:
            p = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(p):
                return p
        return None

    seen_errors = set()
    for t in sorted(targets.values(), key=lambda t: t.name):
        allowed = usable(t.name)
        dirs = include_dirs(t)
        own = set(t.sources)
        visited = set()
        stack = [s for s in t.sources if os.path.isfile(s)]
        while stack:
            path = stack.pop()
            if path in visited:
                continue
            visited.add(path)
            for number, quote, name in includes(path):
                header = resolve(path, quote, name, dirs)
                if header is None or not header.startswith(root + os.sep):
                    continue
                owners = [t.name] if header in own else owner(header)
                if t.name in owners:
                    if header not in t.sources:
                        stack.append(header)
                    continue
                if not owners:
                    # A loose header (a test's own helpers): its includes count for this target.
                    stack.append(header)
                    continue
                lib = owners[0]
                where = f"{rel(root, path)}:{number}"
                if not any(o in allowed for o in owners):
                    message = (f"{where}: {t.name} includes {name} of {lib}, which it does "
                               f"not link")
                elif layer_of(lib) > layer_of(t.name):
                    message = (f"{where}: {t.name} ({layer_name.get(t.name)}) includes {name} "
                               f"of {lib} ({layer_name.get(lib)}), a higher layer")
                else:
                    continue
                if message not in seen_errors:
                    seen_errors.add(message)
                    errors.append(message)

    listed = {lib for _, libs in layers for lib in libs}
    missing = sorted(listed - set(targets))
    for message in errors:
        print(message)
    if missing:
        print(f"note: in docs/architecture.md but not built yet: {' '.join(missing)}")
    if errors:
        print(f"{len(errors)} include or link problem(s); the layers are in docs/architecture.md")
        return 1
    print(f"includes and links keep to the layers ({len(targets)} targets)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the compiled-in text tables against the sources.

- Every table file is one flat JSON object of text to text.
- Every key of the English tables is in the Simplified Chinese tables too, and no key appears
  in two files of one language with different values. A key read in a context,
  "<context>|<sentence>" (context: lower-case ASCII letters), counts as present when its
  sentence is, since Chinese reads the sentence itself.
- Every Chinese sentence written in the sources as a string literal is a key of the Simplified
  Chinese tables, so Chinese readers never see the English fallback.
"""
import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
l10n = root / "src" / "resources" / "l10n"
problems = []


def load(language):
    table = {}
    for path in sorted((l10n / language).glob("*.json")):
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except ValueError as error:
            problems.append(f"{path}: not JSON ({error})")
            continue
        if not isinstance(data, dict):
            problems.append(f"{path}: not a JSON object")
            continue
        for key, value in data.items():
            if not isinstance(value, str):
                problems.append(f"{path}: value of {key!r} is not text")
                continue
            if key in table and table[key][0] != value:
                problems.append(f"{path}: {key!r} differs from {table[key][1]}")
            table[key] = (value, path.name)
    return table


english = load("en")
chinese = load("zh-Hans")
contextual = re.compile(r"^[a-z]+\|(.+)$", re.S)
for key, (_, name) in english.items():
    match = contextual.match(key)
    sentence = match.group(1) if match else key
    if sentence not in chinese:
        problems.append(f"en/{name}: {key!r} is missing from the zh-Hans tables")
for key, (_, name) in chinese.items():
    if contextual.match(key):
        problems.append(f"zh-Hans/{name}: {key!r} is read in a context; Chinese needs only the sentence")

han = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "r": "\r", "0": "\0"}


def string_literals(source):
    """Yields (line, text) for every string literal, adjacent literals joined as the compiler
    joins them; comments and character literals are skipped."""
    i, line, n = 0, 1, len(source)
    pending, pending_line, gap_ok = None, 0, False
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            i = n if j < 0 else j
            continue
        if source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += source.count("\n", i, j)
            i = j
            continue
        if c == "'":
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            continue
        if c == '"':
            j, text = i + 1, []
            while j < n and source[j] != '"':
                if source[j] == "\\" and j + 1 < n:
                    text.append(escapes.get(source[j + 1], source[j + 1]))
                    j += 2
                else:
                    text.append(source[j])
                    j += 1
            literal = "".join(text)
            if pending is not None and gap_ok:
                pending += literal
            else:
                if pending is not None:
                    yield pending_line, pending
                pending, pending_line = literal, line
            gap_ok = True
            i = j + 1
            continue
        if c == "\n":
            line += 1
        if not c.isspace() and pending is not None:
            # u8/u/L prefixes directly before a literal keep the run going
            if not (c in "u8LU" and source[i:i + 3].lstrip("u8LU").startswith('"')):
                gap_ok = False
        i += 1
    if pending is not None:
        yield pending_line, pending


for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    for number, text in string_literals(path.read_text(encoding="utf-8")):
        if han.search(text) and text not in chinese:
            problems.append(f"{path.relative_to(root)}:{number}: {text!r} is not in the zh-Hans tables")

if problems:
    print("\n".join(problems))
    print(f"{len(problems)} problem(s) in the text tables")
    sys.exit(1)
print(f"text tables consistent: {len(english)} English and {len(chinese)} Chinese entries")

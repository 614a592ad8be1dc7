#!/usr/bin/env python3
"""Checks the compiled-in text tables against the sources.

- Every table file is one flat JSON object of text to text.
- Every key of the English tables is in the Simplified Chinese tables too, and no key appears
  in two files of one language with different values.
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
for key, (_, name) in english.items():
    if key not in chinese:
        problems.append(f"en/{name}: {key!r} is missing from the zh-Hans tables")

han = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
literal = re.compile(r'(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"')
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("//") or stripped.startswith("*"):
            continue
        for match in literal.finditer(line):
            text = match.group(1)
            if not han.search(text):
                continue
            text = bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8") \
                if "\\" in text else text
            if text not in chinese:
                problems.append(f"{path.relative_to(root)}:{number}: {text!r} is not in the zh-Hans tables")

if problems:
    print("\n".join(problems))
    print(f"{len(problems)} problem(s) in the text tables")
    sys.exit(1)
print(f"text tables consistent: {len(english)} English and {len(chinese)} Chinese entries")

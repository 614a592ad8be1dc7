#!/usr/bin/env python3
"""Checks the compiled-in text tables against the sources and against each other.

Usage: check_l10n_tables.py [ROOT]  (ROOT: the checkout; the tables are ROOT/src/resources/l10n)

- Every table file is one flat JSON object of text to text, with no key written twice; a key
  found in two files of one language has one value.
- Every key the program uses is in the tables of every language: the Chinese sentences written
  as string literals in ROOT/src, and the keys of all tables. English and Japanese hold each key
  itself; the Chinese tables hold the sentence of a key read in a context
  ("<context>|<sentence>", context: lower-case ASCII letters), since Chinese reads the sentence
  itself, and never a context key.
- The Simplified Chinese value of a key is the key, byte for byte, except where the key names
  parts of another desktop (its file manager, dock, menu bar, key symbols, cloud or store): that
  value says it in this desktop's words, as the other languages do.
- No value in any language names those parts, nor holds Markdown's backquotes (shown as is).
- A value uses no placeholder index its key lacks, and drops an index of its key only where
  `may_drop_placeholders` names the key.
- No English value holds Han characters, except the keys named in `english_may_hold_han`.
"""
import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
l10n = root / "src" / "resources" / "l10n"
languages = ("en", "ja", "zh-Hans", "zh-Hant")
chinese_languages = ("zh-Hans", "zh-Hant")

# Keys whose values may leave out a placeholder of the key (language → keys). A dropped
# placeholder is mostly a slip, so each one is named here on purpose.
may_drop_placeholders = {}

# English values that may hold Han characters (keys). Add one only for a name written in Han.
english_may_hold_han = set()

# Parts of another desktop that the source sentences name and that no shown text may name here:
# the file manager "Finder", the dock, the menu bar, the key symbols, the computer's make, its
# cloud, its store and the store's account and payments, and its system-wide Services menu
# (here a selection is sent from a file manager action or from the command line), also where a
# sentence calls a quoted name a service (the “Send to My Devices” service).
other_desktop = re.compile(
    r"Finder|访达|程序坞|菜单栏|[⌘⌃⌥]|macOS|(?<![A-Za-z])Mac(?![A-Za-z])|iCloud|App Store|"
    r"Apple (?:账号|ID|购买|确认)|由 Apple|等待 Apple|"
    r"服[务務] ?→|系[统統]服[务務]|Services menu|use the service|から、サービスを使用|"
    r"[”\"] services?\b|」 ?(?:サービス|服[务務])")

problems = []
contextual = re.compile(r"^[a-z]+\|(.+)$", re.S)
placeholder = re.compile(r"\{\{([0-9]+)(?:\|[^|{}]*\|[^|{}]*)?\}\}")
han = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
han_ideograph = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]")
escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "r": "\r", "0": "\0"}


def sentence_of(key):
    match = contextual.match(key)
    return match.group(1) if match else key


class Pairs(list):
    """A JSON object read as its (key, value) pairs, so a key written twice is seen."""


def pairs_of(path):
    """The (key, value) pairs of one table file in file order, or None when its shape is wrong."""
    try:
        data = json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=Pairs)
    except (ValueError, UnicodeDecodeError) as error:
        problems.append(f"{path.relative_to(root)}: not JSON ({error})")
        return None
    if not isinstance(data, Pairs):
        problems.append(f"{path.relative_to(root)}: not a JSON object")
        return None
    return data


def load(language):
    """{key: (value, file name)} of one language, every file merged."""
    table = {}
    folder = l10n / language
    if not folder.is_dir():
        problems.append(f"{folder.relative_to(root)}: no tables for {language}")
        return table
    for path in sorted(folder.glob("*.json")):
        name = f"{language}/{path.name}"
        pairs = pairs_of(path)
        if pairs is None:
            continue
        seen = {}
        for key, value in pairs:
            if not isinstance(value, str):
                problems.append(f"{name}: value of {key!r} is not text")
                continue
            if key in seen and seen[key] != value:
                problems.append(f"{name}: {key!r} is written twice with two values")
            elif key not in seen and key in table and table[key][0] != value:
                problems.append(f"{name}: {key!r} differs from {language}/{table[key][1]}")
            seen.setdefault(key, value)
            table.setdefault(key, (value, path.name))
    return table


def indices(text):
    return {int(number) for number in placeholder.findall(text)}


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


def source_sentences():
    """{sentence: "path:line"} of every Chinese string literal in the sources."""
    found = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, text in string_literals(path.read_text(encoding="utf-8")):
            if han.search(text):
                found.setdefault(text, f"{path.relative_to(root)}:{number}")
    return found


tables = {language: load(language) for language in languages}

# Every key anyone uses, with where it was first seen.
used = {}
for text, place in source_sentences().items():
    used.setdefault(text, place)
for language in languages:
    for key, (_, name) in tables[language].items():
        used.setdefault(key, f"{language}/{name}")

for language in chinese_languages:
    for key, (_, name) in tables[language].items():
        if contextual.match(key):
            problems.append(
                f"{language}/{name}: {key!r} is read in a context; Chinese needs only the sentence")

for key, place in used.items():
    for language in languages:
        wanted = sentence_of(key) if language in chinese_languages else key
        if wanted not in tables[language]:
            problems.append(f"{place}: {key!r} is missing from the {language} tables")

for key, (value, name) in tables["zh-Hans"].items():
    if value != key and not other_desktop.search(key):
        problems.append(f"zh-Hans/{name}: the value of {key!r} is not the key itself")

for language in languages:
    for key, (value, name) in tables[language].items():
        if "`" in value and "`" not in key:
            problems.append(f"{language}/{name}: the value of {key!r} holds Markdown quotes (`), "
                            "which the screens show as they are")
        found = other_desktop.search(value)
        if found:
            problems.append(f"{language}/{name}: the value of {key!r} names {found.group(0)!r}")

for language in languages:
    allowed = may_drop_placeholders.get(language, set())
    for key, (value, name) in tables[language].items():
        wanted, given = indices(key), indices(value)
        for index in sorted(given - wanted):
            problems.append(f"{language}/{name}: {key!r} has {{{{{index}}}}} in its value but not in its key")
        if key not in allowed:
            for index in sorted(wanted - given):
                problems.append(f"{language}/{name}: {key!r} leaves {{{{{index}}}}} out of its value")

for key, (value, name) in tables["en"].items():
    if han_ideograph.search(value) and key not in english_may_hold_han:
        problems.append(f"en/{name}: the English value of {key!r} holds Han characters")

if problems:
    print("\n".join(problems))
    print(f"{len(problems)} problem(s) in the text tables")
    sys.exit(1)
counts = ", ".join(f"{len(tables[language])} {language}" for language in languages)
print(f"text tables consistent: {counts} entries")

#!/usr/bin/env python3
"""Turns a translation catalogue i18n/<code>.po into the text table the interface loads.

The table is JUCE's localised-strings text: a "language:" line and a "countries:" line (from the
catalogue's header fields X-Quorvane-Language-Name and X-Quorvane-Countries), an empty line, then
one line per translated text:  "English" = "Translation".

JUCE's reader knows the escapes \\" \\' \\t \\r \\n and nothing else, not even one for a backslash,
so a text holding a backslash cannot be written and the conversion refuses it, as it refuses
other control characters. An entry without a translation (or marked fuzzy) is left out: the
interface then shows the English. The interface looks texts up without regard to case and the
reader keeps one entry per case-folded key, so the table holds one line per case-folded key: the
first such entry of the catalogue gives the translation (the others are listed with --groups).

Usage: po2juce.py CATALOGUE.po OUTPUT.txt [--groups]
Exit status 0 when written, 1 with the reasons on stderr otherwise (nothing written).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402

LANGUAGE_FIELD = "X-Quorvane-Language-Name"
COUNTRIES_FIELD = "X-Quorvane-Countries"


def fold(text):
    """The key as JUCE compares it without regard to case: character by character, upper case."""
    return "".join(c.upper() if len(c.upper()) == 1 else c for c in text)


def escape(text):
    return text.replace('"', '\\"').replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def problems_of(text):
    found = []
    if "\\" in text:
        found.append("holds a backslash, which the table format cannot carry")
    controls = sorted({c for c in text if (ord(c) < 0x20 and c not in "\t\r\n") or ord(c) == 0x7f})
    if controls:
        found.append("holds control characters " + ", ".join(f"U+{ord(c):04X}" for c in controls))
    return found


def convert(path):
    """(table text, case-fold groups, errors)."""
    entries = pofile.read(path)
    header = pofile.header_fields(entries)
    errors = []
    language = header.get(LANGUAGE_FIELD, "")
    countries = header.get(COUNTRIES_FIELD, "")
    if not language:
        errors.append(f"{path}: the header has no {LANGUAGE_FIELD}")
    if not countries:
        errors.append(f"{path}: the header has no {COUNTRIES_FIELD}")

    lines, first_of, groups = [], {}, {}
    for e in pofile.messages(entries):
        if e.msgctxt is not None:
            errors.append(f"{path}:{e.line}: a context is not supported by the table format")
            continue
        for what, text in (("English text", e.msgid), ("translation", e.msgstr)):
            for p in problems_of(text):
                errors.append(f"{path}:{e.line}: the {what} {text!r} {p}")
        if not e.translated:
            continue
        key = fold(e.msgid)
        groups.setdefault(key, []).append(e.msgid)
        if key in first_of:
            continue
        first_of[key] = e.msgid
        lines.append(f'"{escape(e.msgid)}" = "{escape(e.msgstr)}"')

    text = f"language: {language}\ncountries: {countries}\n\n" + "".join(l + "\n" for l in lines)
    shared = {k: v for k, v in groups.items() if len(v) > 1}
    return text, shared, errors


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source, output = args
    try:
        text, shared, errors = convert(source)
    except (OSError, pofile.PoError) as error:
        print(f"po2juce: {error}", file=sys.stderr)
        return 1
    if errors:
        for e in errors:
            print(f"po2juce: {e}", file=sys.stderr)
        return 1
    if "--groups" in argv:
        for variants in shared.values():
            print("one translation for: " + ", ".join(repr(v) for v in variants))
    pofile.write_whole(output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

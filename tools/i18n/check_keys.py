#!/usr/bin/env python3
"""Checks that every text the program translates has a place in the catalogue and a translation
in every table.

Fails (exit 1) when
  - a text the sources hand to the lookup (tools/i18n/extract-keys) is missing from
    i18n/catalogue.pot, or has no translation (or only a fuzzy one) in one of the tables;
  - a text of the catalogue is missing from a table or has no translation there;
  - a table holds a text the catalogue does not (left behind by an edit; msgmerge marks those
    obsolete, which is fine).
Lists, without failing, the catalogue texts that no source uses yet (views still to be built)
and the texts that share one translation because the lookup ignores case.

Usage: check_keys.py [--root CHECKOUT] [--i18n FOLDER] [--quiet]
"""

import argparse
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import pofile  # noqa: E402
from po2juce import fold  # noqa: E402

LANGUAGES = ["de", "es", "fr", "it", "ja", "nl", "pt-br", "pt-pt", "ko", "ru", "zh-hans"]


def code_keys(root):
    with tempfile.NamedTemporaryFile("w+", suffix=".pot", encoding="utf-8") as pot:
        result = subprocess.run([os.path.join(here, "extract-keys"), root], stdout=pot, stderr=subprocess.PIPE,
                                text=True)
        if result.returncode != 0:
            raise SystemExit(f"check_keys: extract-keys failed: {result.stderr}")
        pot.flush()
        return {e.msgid: e.references for e in pofile.messages(pofile.read(pot.name))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--i18n", default=None)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    folder = args.i18n or os.path.join(args.root, "i18n")

    failures = []
    used = code_keys(args.root)
    catalogue = [e.msgid for e in pofile.messages(pofile.read(os.path.join(folder, "catalogue.pot")))]
    known = set(catalogue)

    for key, where in sorted(used.items()):
        if key not in known:
            failures.append(f"{' '.join(where)}: {key!r} is not in i18n/catalogue.pot "
                            "(run tools/i18n/update-catalogue, then translate it)")

    for code in LANGUAGES:
        path = os.path.join(folder, f"{code}.po")
        if not os.path.exists(path):
            failures.append(f"{path} is missing")
            continue
        table = {e.msgid: e for e in pofile.messages(pofile.read(path))}
        for key in catalogue:
            entry = table.get(key)
            if entry is None:
                failures.append(f"{code}.po: {key!r} is missing (run tools/i18n/update-catalogue)")
            elif not entry.translated:
                failures.append(f"{code}.po: {key!r} has no translation" + (" (fuzzy)" if entry.fuzzy else ""))
        for key in table:
            if key not in known:
                failures.append(f"{code}.po: {key!r} is not in the catalogue (run tools/i18n/update-catalogue)")

    if not args.quiet:
        waiting = [k for k in catalogue if k not in used]
        print(f"{len(catalogue)} texts in the catalogue, {len(used)} used by the sources, "
              f"{len(waiting)} waiting for their views")
        for k in waiting:
            print(f"waiting: {k!r}")
        groups = {}
        for k in catalogue:
            groups.setdefault(fold(k), []).append(k)
        for variants in groups.values():
            if len(variants) > 1:
                print("one translation for: " + ", ".join(repr(v) for v in variants))

    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

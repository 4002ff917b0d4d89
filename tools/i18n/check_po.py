#!/usr/bin/env python3
"""Runs translate-toolkit's pofilter over the tables i18n/<code>.po with the checks that catch
what breaks a text in the interface: printf (format tokens), escapes, newlines, tabs,
startwhitespace and endwhitespace (edge spaces of texts joined to names and numbers),
untranslated and unchanged. A text may stay the same as the English only when the allow-list
(tools/i18n/unchanged-allowed.txt) names it, for every language ("*") or for one.

Usage: check_po.py [--i18n FOLDER] [--allowed FILE] [CODE...]
Exit status 0 when no table has a finding, 1 otherwise (each finding on stderr).
"""

import argparse
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import pofile  # noqa: E402
from check_keys import LANGUAGES  # noqa: E402

TESTS = ["printf", "escapes", "newlines", "tabs", "startwhitespace", "endwhitespace", "untranslated", "unchanged"]


def read_allowed(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            code, sep, text = line.partition("\t")
            if not sep:
                raise SystemExit(f"check_po: {path}: expected 'CODE<TAB>text' in {line!r}")
            allowed.setdefault(text, set()).add(code)
    return allowed


def findings(po_path, code, allowed):
    """(msgid, test) pairs that pofilter reports and the allow-list does not excuse."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "findings.po")
        command = ["pofilter", "--progress=none", "--errorlevel=traceback"]
        for t in TESTS:
            command += ["-t", t]
        result = subprocess.run(command + [po_path, out], capture_output=True, text=True)
        if result.returncode != 0:
            raise SystemExit(f"check_po: pofilter failed on {po_path}: {result.stderr}")
        if not os.path.exists(out):
            return []
        found = []
        for e in pofile.messages(pofile.read(out)):
            for comment in e.comments:
                if not comment.startswith("# (pofilter) "):
                    continue
                test = comment[len("# (pofilter) "):].split(":", 1)[0]
                if test == "unchanged" and ({"*", code} & allowed.get(e.msgid, set())):
                    continue
                found.append((e.msgid, test))
        return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--i18n", default=os.path.normpath(os.path.join(here, "..", "..", "i18n")))
    parser.add_argument("--allowed", default=os.path.join(here, "unchanged-allowed.txt"))
    parser.add_argument("codes", nargs="*")
    args = parser.parse_args()
    allowed = read_allowed(args.allowed)
    failed = 0
    for code in args.codes or LANGUAGES:
        path = os.path.join(args.i18n, f"{code}.po")
        if not os.path.exists(path):
            print(f"FAIL: {path} is missing", file=sys.stderr)
            failed += 1
            continue
        for msgid, test in findings(path, code, allowed):
            print(f"FAIL: {code}.po: {test}: {msgid!r}", file=sys.stderr)
            failed += 1
    print(f"pofilter ({', '.join(TESTS)}): {failed} findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Merges the texts the sources use into the catalogue: every catalogue entry keeps its place and
its comments and takes its source references fresh from the sources' template (none when no
source uses it yet); texts only the sources have join at the end, with their references.

Usage: merge_catalogue.py CATALOGUE.pot SOURCES.pot   (rewrites CATALOGUE.pot)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    catalogue_path, sources_path = argv
    catalogue = pofile.read(catalogue_path)
    used = {e.msgid: e for e in pofile.messages(pofile.read(sources_path))}
    out, known = [], set()
    for e in catalogue:
        if e.msgid == "" and e.msgctxt is None:   # the header, with the file's opening comment
            out.append(pofile.format_entry(e))
            continue
        known.add(e.msgid)
        source = used.get(e.msgid)
        e.references = source.references if source is not None else []
        if source is not None:
            e.flags = set(source.flags)
        out.append(pofile.format_entry(e))
    for msgid, e in used.items():
        if msgid not in known:
            out.append(pofile.format_entry(e))

    text = "\n".join(out)
    pofile.write_whole(catalogue_path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""Cuts the program's universal font out of Noto Sans CJK.

Noto Sans CJK comes as a collection (.ttc), which the framework cannot read. Its Japanese
regular face carries the shared glyph set of the collection (Latin, Cyrillic, Greek, kana,
Hangul, simplified and traditional Han), so that face alone, saved as a single font file,
draws every language the program shows. It is renamed "Quorvane Universal": the font's licence
(SIL Open Font License 1.1) asks that a modified font not carry the original name.

Usage: make_universal_font.py <NotoSansCJK-Regular.ttc> <output .ttf>
The tables are copied as they are (nothing is decompiled), so the run takes seconds and the
output is the same bytes for the same input.
"""
import sys

from fontTools.ttLib import TTCollection

FAMILY = "Quorvane Universal"
POSTSCRIPT = "QuorvaneUniversal-Regular"


def english_name(font, name_id):
    record = font["name"].getName(name_id, 3, 1, 0x409)
    return record.toUnicode() if record is not None else None


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_universal_font.py <NotoSansCJK-Regular.ttc> <output.ttf>\n")
        return 2
    collection = TTCollection(argv[1], lazy=True)
    faces = [f for f in collection.fonts
             if english_name(f, 1) == "Noto Sans CJK JP" and english_name(f, 2) == "Regular"]
    if not faces:
        sys.stderr.write("make_universal_font: no 'Noto Sans CJK JP' regular face in %s\n" % argv[1])
        return 1
    font = faces[0]

    names = font["name"]
    # Only the Windows and Mac English records stay for the names that carry the family: the
    # other languages' records would still say "Noto Sans CJK".
    names.names = [n for n in names.names
                   if n.nameID not in (1, 3, 4, 6, 16, 17, 18) or n.langID in (0, 0x409)]
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = FAMILY
        elif record.nameID in (2, 17):
            record.string = "Regular"
        elif record.nameID == 4:
            record.string = FAMILY + " Regular"
        elif record.nameID == 6:
            record.string = POSTSCRIPT
        elif record.nameID == 3:
            record.string = POSTSCRIPT + ";cut from Noto Sans CJK JP"
        elif record.nameID == 18:
            record.string = FAMILY

    font.recalcTimestamp = False
    font.save(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

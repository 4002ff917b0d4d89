"""Reads and writes gettext catalogues (.po and .pot files) with the standard library alone.

Only what the translation tools here need: an entry's comments, flags, context, English text and
translation, in file order. Plural forms are kept as their first form; obsolete entries ("#~") are
skipped. A malformed file raises PoError with its file name and line number.
"""

import re


class PoError(Exception):
    pass


class Entry:
    def __init__(self):
        self.msgctxt = None
        self.msgid = None
        self.msgid_plural = None
        self.msgstr = ""
        self.flags = set()
        self.comments = []      # "#." extracted and "# " translator comments, as written
        self.references = []    # "#:" source references
        self.line = 0

    @property
    def fuzzy(self):
        return "fuzzy" in self.flags

    @property
    def translated(self):
        return bool(self.msgstr) and not self.fuzzy


_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def unquote(text, where):
    """The value of one quoted PO string ("..." with C escapes)."""
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise PoError(f"{where}: expected a quoted string, found {text!r}")
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body):
                raise PoError(f"{where}: a backslash ends the string")
            e = body[i + 1]
            if e in _ESCAPES:
                out.append(_ESCAPES[e])
                i += 2
                continue
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            if m:
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
                continue
            raise PoError(f"{where}: unknown escape \\{e}")
        if c == '"':
            raise PoError(f"{where}: unescaped quote inside a string")
        out.append(c)
        i += 1
    return "".join(out)


def read(path):
    """The entries of a catalogue, the header (msgid "") first when the file has one."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    entries, entry, field = [], None, None

    def finish():
        nonlocal entry
        if entry is not None and entry.msgid is not None:
            entries.append(entry)
        entry = None

    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = raw.strip()
        if not line:
            finish()
            field = None
            continue
        if line.startswith("#~"):
            continue
        if line.startswith("#"):
            if entry is not None and entry.msgid is not None:
                finish()
            if entry is None:
                entry = Entry()
                entry.line = number
            if line.startswith("#,"):
                entry.flags.update(flag.strip() for flag in line[2:].split(",") if flag.strip())
            elif line.startswith("#:"):
                entry.references.extend(line[2:].split())
            elif not line.startswith("#|"):
                entry.comments.append(raw)
            continue
        keyword, _, rest = line.partition(" ")
        if keyword.startswith('"'):
            if entry is None or field is None:
                raise PoError(f"{where}: a continued string with nothing to continue")
            setattr(entry, field, getattr(entry, field) + unquote(line, where))
            continue
        if keyword in ("msgctxt", "msgid") and entry is not None and entry.msgid is not None:
            finish()
        if entry is None:
            entry = Entry()
            entry.line = number
        if keyword in ("msgctxt", "msgid", "msgid_plural", "msgstr", "msgstr[0]"):
            field = {"msgstr[0]": "msgstr"}.get(keyword, keyword)
            setattr(entry, field, unquote(rest.strip(), where))
        elif re.fullmatch(r"msgstr\[\d+\]", keyword):
            field = "_ignored"
            entry._ignored = ""
        else:
            raise PoError(f"{where}: unexpected {keyword!r}")
    finish()
    return entries


def header_fields(entries):
    """The header's "Name: value" fields (the translation of msgid "")."""
    for e in entries:
        if e.msgid == "" and e.msgctxt is None:
            fields = {}
            for line in e.msgstr.split("\n"):
                name, sep, value = line.partition(":")
                if sep:
                    fields[name.strip()] = value.strip()
            return fields
    return {}


def messages(entries):
    """Every entry but the header."""
    return [e for e in entries if not (e.msgid == "" and e.msgctxt is None)]


def quote(text):
    """A text as PO strings: one line, or "" and one string per line when it holds line breaks."""
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t").replace("\r", "\\r")
    if "\n" not in escaped:
        return f'"{escaped}"'
    parts = escaped.split("\n")
    lines = ['""'] + [f'"{p}\\n"' for p in parts[:-1]]
    if parts[-1]:
        lines.append(f'"{parts[-1]}"')
    return "\n".join(lines)


def format_entry(e):
    """One entry as it is written in a catalogue (comments, references, flags, texts)."""
    lines = list(e.comments)
    if e.references:
        lines.append("#: " + " ".join(e.references))
    if e.flags:
        lines.append("#, " + ", ".join(sorted(e.flags)))
    if e.msgctxt is not None:
        lines.append("msgctxt " + quote(e.msgctxt))
    lines.append("msgid " + quote(e.msgid))
    lines.append("msgstr " + quote(e.msgstr))
    return "\n".join(lines) + "\n"


def write_whole(path, text):
    """Writes the file whole or not at all (a partial file never takes the name)."""
    import os
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)

#!/usr/bin/env python3
"""Writes, or checks, the word grammar the program draws random group names from.

The words come from WordNet 3.0's index files (Debian's wordnet-base), one rule per part of
speech: the lemmas of 3 to 6 lower-case letters a-z that the American English word list
(wamerican) spells the same way, less the words of deny-list.txt, sorted and each once. Group
names are shown to other players, which is why the deny-list is kept by hand beside this file.

The grammar is a list of blocks, one empty line between two:

    {
    <rule>
    production;
    ...
    }

"<start>" is the rule a name is drawn from; a production names other rules as "<rule>" and
a production listed twice is drawn twice as often.

Usage:
    make_wordmaker.py [--output PATH]   write the grammar (resources/wordmaker.g by default)
    make_wordmaker.py --check PATH      check a grammar; exit 0 when it is sound, 1 when not

The same inputs always give the same bytes. Only the standard library is used.
"""
import argparse
import os
import re
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT_OUTPUT = HERE.parent / "wordmaker.g"
DEFAULT_DENY_LIST = HERE / "deny-list.txt"
DEFAULT_WORDNET = Path("/usr/share/wordnet")
DEFAULT_DICTIONARY = Path("/usr/share/dict/american-english")

START = "<start>"
START_PRODUCTIONS = [
    "<verb><adjective><noun>",
    "<adjective><adjective><noun>",
    "<adjective><adjective><noun>",  # twice on purpose: drawn twice as often
    "<verb><adverb>",
]
# Each word rule and the WordNet index file of its part of speech, in the grammar's order.
WORD_RULES = [
    ("<adjective>", "index.adj"),
    ("<noun>", "index.noun"),
    ("<verb>", "index.verb"),
    ("<adverb>", "index.adv"),
]
RULE_ORDER = [START] + [name for name, _ in WORD_RULES]

WORD = re.compile(r"[a-z]{3,6}")
TOKEN = re.compile(r"<[^<>]*>")
# What a name or production line loses at its end before it is read.
TRAILING = " \t\r\n;"


class GrammarError(Exception):
    pass


def read_deny_list(path):
    """The denied words: one a line, '#' starts a comment, blank lines are skipped."""
    denied = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            word = line.split("#", 1)[0].strip()
            if not word:
                continue
            if not re.fullmatch(r"[a-z]+", word):
                raise GrammarError(f"{path}:{number}: not a lower-case word: {word!r}")
            denied.add(word)
    return denied


def read_wordnet_lemmas(path):
    """The lemmas of a WordNet index file: the first field of each line after the licence
    header, whose lines start with two spaces."""
    lemmas = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("  ") or not line.strip():
                continue
            lemmas.append(line.split(" ", 1)[0])
    return lemmas


def read_dictionary(path):
    with open(path, encoding="utf-8") as f:
        return {line.rstrip("\r\n") for line in f}


def choose_words(lemmas, dictionary, denied):
    return sorted({w for w in lemmas if WORD.fullmatch(w) and w in dictionary and w not in denied})


def make_rules(wordnet_dir, dictionary_path, deny_list_path):
    dictionary = read_dictionary(dictionary_path)
    denied = read_deny_list(deny_list_path)
    rules = {START: list(START_PRODUCTIONS)}
    for name, index_file in WORD_RULES:
        rules[name] = choose_words(read_wordnet_lemmas(Path(wordnet_dir) / index_file), dictionary, denied)
    return rules


def render(rules):
    blocks = []
    for name in RULE_ORDER:
        lines = ["{", name] + [p + ";" for p in rules[name]] + ["}"]
        blocks.append("\n".join(lines) + "\n")
    return "\n".join(blocks)


def write_atomically(path, text):
    path = Path(path)
    fd, temp = tempfile.mkstemp(dir=path.parent, prefix=path.name + ".")
    try:
        with os.fdopen(fd, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def parse(text):
    """Reads a grammar as the program does: a rule begins at any line holding "{" (the rest of
    that line is ignored), the next line is its name, each line after that is a production
    until a line holding "}". Lines outside a rule are ignored. Name and production lines lose
    trailing blanks, tabs, line ends and ";". A name given again adds to its rule.

    Returns the rules (name -> productions, in the order first named) and the problems of form
    that the reading forgives but the grammar's own format does not."""
    rules = {}
    problems = []
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    i = 0
    while i < len(lines):
        if "{" not in lines[i]:
            i += 1
            continue
        if lines[i].rstrip("\r") != "{":
            problems.append(f"line {i + 1}: a rule's opening line must hold only '{{': {lines[i]!r}")
        i += 1
        if i >= len(lines):
            problems.append(f"line {i}: a rule opens at the end of the file, with no name")
            break
        name = lines[i].rstrip(TRAILING)
        productions = rules.setdefault(name, [])
        i += 1
        while i < len(lines) and "}" not in lines[i]:
            if not lines[i].rstrip("\r").endswith(";"):
                problems.append(f"line {i + 1}: a production of {name} must end with ';': {lines[i]!r}")
            productions.append(lines[i].rstrip(TRAILING))
            i += 1
        if i >= len(lines):
            problems.append(f"the rule {name} is not closed with '}}'")
            break
        if lines[i].rstrip("\r") != "}":
            problems.append(f"line {i + 1}: a rule's closing line must hold only '}}': {lines[i]!r}")
        i += 1
    return rules, problems


def check(text, denied):
    """The problems of a grammar's text, none when it is sound; and its rules."""
    problems = []
    if not text.endswith("\n"):
        problems.append("the file does not end with a newline")
    rules, form_problems = parse(text)
    problems += form_problems

    names = list(rules)
    if names != RULE_ORDER:
        missing = [n for n in RULE_ORDER if n not in rules]
        extra = [n for n in names if n not in RULE_ORDER]
        if missing:
            problems.append("rules missing: " + ", ".join(missing))
        if extra:
            problems.append("rules not of the grammar: " + ", ".join(repr(n) for n in extra))
        if not missing and not extra:
            problems.append("the rules are not in the order " + ", ".join(RULE_ORDER))

    if START in rules and rules[START] != START_PRODUCTIONS:
        problems.append(f"{START} must have the productions {START_PRODUCTIONS}, has {rules[START]}")

    for name, _ in WORD_RULES:
        words = rules.get(name)
        if words is None:
            continue
        if not words:
            problems.append(f"{name} has no words")
        seen = set()
        for word in words:
            if not WORD.fullmatch(word):
                problems.append(f"{name}: not a word of 3 to 6 letters a-z: {word!r}")
            elif word in denied:
                problems.append(f"{name}: a denied word: {word}")
            if word in seen:
                problems.append(f"{name}: listed twice: {word}")
            seen.add(word)

    for name, productions in rules.items():
        for production in productions:
            for token in TOKEN.findall(production):
                if token not in rules:
                    problems.append(f"{name}: {production!r} names no rule of the grammar: {token}")
    return problems, rules


def main(argv):
    parser = argparse.ArgumentParser(description="Writes or checks the group names' word grammar.")
    parser.add_argument("--output", type=Path, default=DEFAULT_OUTPUT, help="where to write the grammar")
    parser.add_argument("--check", type=Path, metavar="PATH", help="check this grammar instead of writing one")
    parser.add_argument("--deny-list", type=Path, default=DEFAULT_DENY_LIST, help="the words never to use")
    parser.add_argument("--wordnet", type=Path, default=DEFAULT_WORDNET, help="the folder of WordNet's index files")
    parser.add_argument("--dictionary", type=Path, default=DEFAULT_DICTIONARY, help="the word list, one a line")
    args = parser.parse_args(argv)

    try:
        if args.check is not None:
            with open(args.check, encoding="utf-8", newline="") as f:
                text = f.read()
            problems, rules = check(text, read_deny_list(args.deny_list))
            if problems:
                for problem in problems:
                    sys.stderr.write(f"{args.check}: {problem}\n")
                sys.stderr.write(f"{args.check}: {len(problems)} problem(s)\n")
                return 1
        else:
            rules = make_rules(args.wordnet, args.dictionary, args.deny_list)
            write_atomically(args.output, render(rules))
    except (OSError, UnicodeDecodeError, GrammarError) as e:
        sys.stderr.write(f"make_wordmaker.py: {e}\n")
        return 1

    where = args.check if args.check is not None else args.output
    counts = ", ".join(f"{name} {len(rules[name])}" for name in RULE_ORDER)
    print(f"{where}: {counts}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

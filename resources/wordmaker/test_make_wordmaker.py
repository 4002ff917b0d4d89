#!/usr/bin/env python3
"""make_wordmaker.py --check turns down broken grammars, and what the script writes passes it.

Each broken grammar is a small sound one with one fault put in; the check must exit 1 and name
the fault on stderr.
"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPT = HERE / "make_wordmaker.py"

SOUND = """{
<start>
<verb><adjective><noun>;
<adjective><adjective><noun>;
<adjective><adjective><noun>;
<verb><adverb>;
}

{
<adjective>
blue;
quiet;
}

{
<noun>
band;
groove;
}

{
<verb>
jam;
swing;
}

{
<adverb>
softly;
loud;
}
"""


def first_denied_word():
    """A word of the deny-list that would pass as a word: 3 to 6 letters."""
    for line in (HERE / "deny-list.txt").read_text(encoding="utf-8").splitlines():
        word = line.split("#", 1)[0].strip()
        if 3 <= len(word) <= 6:
            return word
    raise AssertionError("the deny-list has no word of 3 to 6 letters")


DENIED = first_denied_word()

# name, the sound grammar with one fault, what stderr must hold
BROKEN = [
    ("a denied word", SOUND.replace("quiet;\n", f"quiet;\n{DENIED};\n"), f"a denied word: {DENIED}"),
    ("a word twice", SOUND.replace("groove;\n", "groove;\nband;\n"), "listed twice: band"),
    ("a word of 7 letters", SOUND.replace("swing;\n", "swing;\nstrumms;\n"), "'strumms'"),
    ("a word of 2 letters", SOUND.replace("swing;\n", "swing;\nup;\n"), "'up'"),
    ("an upper-case word", SOUND.replace("band;", "Band;"), "'Band'"),
    ("a start production missing", SOUND.replace("<verb><adverb>;\n", ""), "<start> must have"),
    ("a token naming no rule", SOUND.replace("<verb><adverb>;", "<verb><advrb>;"), "names no rule of the grammar: <advrb>"),
    ("a rule missing", SOUND.split("\n\n{\n<adverb>")[0] + "\n", "rules missing: <adverb>"),
    ("an extra rule", SOUND + "\n{\n<colour>\nred;\n}\n", "'<colour>'"),
    ("a production without ';'", SOUND.replace("loud;", "loud"), "must end with ';'"),
    ("an opening line with more than '{'", SOUND.replace("{\n<noun>", "{ x\n<noun>"), "only '{'"),
    ("a rule left open", SOUND[: SOUND.rindex("}")], "not closed"),
    ("no newline at the end", SOUND.rstrip("\n"), "does not end with a newline"),
]


def run(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, args)], capture_output=True, text=True)


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = Path(self.folder.name) / name
        path.write_bytes(text.encode("utf-8"))
        return path

    def test_the_sound_grammar_passes(self):
        result = run("--check", self.write("sound.g", SOUND))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("<noun> 2", result.stdout)

    def test_broken_grammars_fail(self):
        for name, text, expected in BROKEN:
            with self.subTest(name):
                self.assertNotEqual(text, SOUND, "the case changes nothing")
                result = run("--check", self.write("broken.g", text))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stderr)

    def test_a_rule_named_again_adds_to_it(self):
        # The program reads a repeated name as more productions of the same rule, so a word
        # in both parts is a word listed twice.
        split = SOUND.replace("groove;\n}\n", "}\n\n{\n<noun>\ngroove;\n}\n")
        self.assertEqual(run("--check", self.write("split.g", split)).returncode, 0)
        twice = SOUND.replace("groove;\n}\n", "}\n\n{\n<noun>\nband;\n}\n")
        result = run("--check", self.write("twice.g", twice))
        self.assertEqual(result.returncode, 1)
        self.assertIn("listed twice: band", result.stderr)

    def test_a_written_grammar_passes_and_is_the_same_each_time(self):
        first = Path(self.folder.name) / "first.g"
        second = Path(self.folder.name) / "second.g"
        for path in (first, second):
            result = run("--output", path)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(first.read_bytes(), second.read_bytes())
        result = run("--check", first)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = first.read_text(encoding="ascii")
        self.assertTrue(text.startswith("{\n<start>\n<verb><adjective><noun>;\n"))
        self.assertNotIn(f"\n{DENIED};\n", text)


if __name__ == "__main__":
    unittest.main()

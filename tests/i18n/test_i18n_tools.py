"""The translation tools against planted faults: the table converter's format rules, the key
check failing on a text the tables lack, and the pofilter check failing on broken entries."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOLS = os.path.join(ROOT, "tools", "i18n")
PYTHON = sys.executable

HEADER = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"
"Language: de\\n"
"X-Quorvane-Language-Name: Deutsch\\n"
"X-Quorvane-Countries: de at ch\\n"

'''


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(*command, cwd=None):
    return subprocess.run(list(command), capture_output=True, text=True, cwd=cwd)


class Converter(unittest.TestCase):
    def convert(self, body, header=HEADER):
        with tempfile.TemporaryDirectory() as tmp:
            source, output = os.path.join(tmp, "de.po"), os.path.join(tmp, "localized_de.txt")
            with open(source, "w", encoding="utf-8") as f:
                f.write(header + body)
            result = run(PYTHON, os.path.join(TOOLS, "po2juce.py"), source, output, "--groups")
            text = read_text(output) if os.path.exists(output) else None
            return result, text

    def test_writes_the_header_lines_and_escapes_what_the_reader_unescapes(self):
        result, text = self.convert(
            'msgid "Say \\"hi\\""\nmsgstr "Sag \\"hallo\\""\n\n'
            'msgid "Two\\nlines"\nmsgstr "Zwei\\nZeilen"\n\n'
            'msgid "A\\ttab"\nmsgstr "Ein\\tTab"\n\n'
            'msgid " version "\nmsgstr " Version "\n\n'
            'msgid "it\'s"\nmsgstr "es ist\'s"\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(text,
                         "language: Deutsch\ncountries: de at ch\n\n"
                         '"Say \\"hi\\"" = "Sag \\"hallo\\""\n'
                         '"Two\\nlines" = "Zwei\\nZeilen"\n'
                         '"A\\ttab" = "Ein\\tTab"\n'
                         '" version " = " Version "\n'
                         '"it\'s" = "es ist\'s"\n')

    def test_leaves_out_what_has_no_translation(self):
        result, text = self.convert(
            'msgid "Kept"\nmsgstr "Behalten"\n\n'
            'msgid "Empty"\nmsgstr ""\n\n'
            '#, fuzzy\nmsgid "Guessed"\nmsgstr "Geraten"\n\n'
            '#~ msgid "Gone"\n#~ msgstr "Weg"\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(text.splitlines()[3:], ['"Kept" = "Behalten"'])

    def test_one_line_per_key_without_regard_to_case_the_first_translation_winning(self):
        result, text = self.convert(
            'msgid "Options"\nmsgstr "Optionen"\n\n'
            'msgid "OPTIONS"\nmsgstr "OPTIONEN"\n\n'
            'msgid "options"\nmsgstr "optionen"\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(text.splitlines()[3:], ['"Options" = "Optionen"'])
        self.assertIn("one translation for: 'Options', 'OPTIONS', 'options'", result.stdout)

    def test_refuses_what_the_format_cannot_carry(self):
        cases = [
            ("backslash in the English", 'msgid "C:\\\\path"\nmsgstr "C:Pfad"\n', "backslash"),
            ("backslash in the translation", 'msgid "Path"\nmsgstr "a\\\\b"\n', "backslash"),
            ("control character", 'msgid "Bell"\nmsgstr "Glocke\\a"\n', "control characters"),
            ("no language name", None, "X-Quorvane-Language-Name"),
            ("malformed catalogue", 'msgid "Open\nmsgstr "x"\n', "expected a quoted string"),
        ]
        for name, body, reason in cases:
            with self.subTest(name):
                header = HEADER
                if body is None:
                    header, body = HEADER.replace('"X-Quorvane-Language-Name: Deutsch\\n"\n', ""), ""
                result, text = self.convert(body, header)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assertIsNone(text, "nothing is written")


class Checks(unittest.TestCase):
    """The key and pofilter checks on a copy of the checkout's catalogues."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.i18n = os.path.join(self.tmp, "i18n")
        shutil.copytree(os.path.join(ROOT, "i18n"), self.i18n)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def check_keys(self, root=ROOT):
        return run(PYTHON, os.path.join(TOOLS, "check_keys.py"), "--root", root, "--i18n", self.i18n)

    def check_po(self, *codes):
        return run(PYTHON, os.path.join(TOOLS, "check_po.py"), "--i18n", self.i18n, *codes)

    def edit(self, name, old, new):
        path = os.path.join(self.i18n, name)
        text = read_text(path)
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def test_the_checkout_passes_both_checks(self):
        result = self.check_keys()
        self.assertEqual(result.returncode, 0, result.stderr)
        result = self.check_po()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_new_text_in_the_sources_fails_until_it_is_translated(self):
        sources = os.path.join(self.tmp, "checkout")
        for folder in ("app", "engine", "widgets"):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(sources, folder))
        with open(os.path.join(sources, "widgets", "Planted.cpp"), "w") as f:
            f.write('#include <juce_core/juce_core.h>\n'
                    'juce::String planted() { return TRANS ("A text no table has yet"); }\n')
        result = self.check_keys(sources)
        self.assertEqual(result.returncode, 1)
        self.assertIn("widgets/Planted.cpp: 'A text no table has yet' is not in i18n/catalogue.pot", result.stderr)

    def test_update_catalogue_brings_a_new_text_into_the_catalogue_and_every_table_untranslated(self):
        checkout = os.path.join(self.tmp, "checkout")
        for folder in ("app", "engine", "widgets", "tools"):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(checkout, folder))
        shutil.copytree(self.i18n, os.path.join(checkout, "i18n"))
        with open(os.path.join(checkout, "widgets", "Planted.cpp"), "w") as f:
            f.write('juce::String planted() { return TRANS ("Planted text"); }\n')
        result = run(os.path.join(checkout, "tools", "i18n", "update-catalogue"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.i18n = os.path.join(checkout, "i18n")
        result = self.check_keys(checkout)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("is not in i18n/catalogue.pot", result.stderr)
        self.assertIn("de.po: 'Planted text' has no translation", result.stderr)
        self.assertIn("zh-hans.po: 'Planted text' has no translation", result.stderr)
        # Nothing else changed its translation.
        self.assertEqual(result.stderr.count("FAIL: "), 11)

    def test_each_table_holds_one_line_per_translated_text_without_regard_to_case(self):
        sys.path.insert(0, TOOLS)
        import pofile
        from po2juce import fold
        for code in ("de", "ja", "ru", "zh-hans"):
            with self.subTest(code):
                path = os.path.join(self.i18n, f"{code}.po")
                keys = {fold(e.msgid) for e in pofile.messages(pofile.read(path)) if e.translated}
                output = os.path.join(self.tmp, f"{code}.txt")
                result = run(PYTHON, os.path.join(TOOLS, "po2juce.py"), path, output)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = read_text(output).splitlines()
                self.assertEqual(len([l for l in lines if l.startswith('"')]), len(keys))

    def test_an_entry_removed_from_one_table_fails(self):
        self.edit("ru.po", 'msgid "Quit Confirmation"\n', 'msgid "Quit Confirmation (gone)"\n')
        result = self.check_keys()
        self.assertEqual(result.returncode, 1)
        self.assertIn("ru.po: 'Quit Confirmation' is missing", result.stderr)
        self.assertIn("ru.po: 'Quit Confirmation (gone)' is not in the catalogue", result.stderr)

    def test_an_emptied_or_fuzzy_translation_fails(self):
        path = os.path.join(self.i18n, "fr.po")
        entries = read_text(path).split("\n\n")
        target = next(i for i, e in enumerate(entries) if 'msgid "Quit"\n' in e)
        entries[target] = entries[target].split("msgstr")[0] + 'msgstr ""'
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n\n".join(entries))
        result = self.check_keys()
        self.assertEqual(result.returncode, 1)
        self.assertIn("fr.po: 'Quit' has no translation", result.stderr)

    def test_pofilter_finds_planted_broken_entries(self):
        path = os.path.join(self.i18n, "it.po")
        entries = read_text(path).split("\n\n")

        def plant(msgid_line, translation):
            i = next(i for i, e in enumerate(entries) if msgid_line in e)
            entries[i] = entries[i].split("msgstr")[0] + "msgstr " + translation

        plant('msgid "Last recorded file: "\n', '"Ultimo file registrato:"')          # end space lost
        plant('msgid " version "\n', '"versione "')                                    # start space lost
        plant('msgid "Crashed Last Time"\n', '"Crashed Last Time"')                    # left in English
        entries.append('msgid "%d users joined"\nmsgstr "%s utenti"\n')                # token changed
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n\n".join(entries))
        result = self.check_po("it")
        self.assertEqual(result.returncode, 1)
        for finding in ("endwhitespace: 'Last recorded file: '", "startwhitespace: ' version '",
                        "unchanged: 'Crashed Last Time'", "printf: '%d users joined'"):
            self.assertIn("it.po: " + finding, result.stderr)


if __name__ == "__main__":
    unittest.main()

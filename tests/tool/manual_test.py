#!/usr/bin/env python3
"""The README's option list is the option table's, as the documentation program writes
it: an option added, renamed or re-explained in the table shows here until the README
says the same.
Usage: manual_test.py --docs BUILD/q32pcx_docs --readme README.md
"""
import argparse
import subprocess
import sys
import unittest

DOCS = README = None
START, END = "<!-- options: from the option table (q32pcx_docs options) -->\n", "<!-- end of options -->"


class ReadmeOptions(unittest.TestCase):
    def test_the_readme_lists_the_options_of_the_table(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(START, text)
        listed = text.split(START, 1)[1].split(END, 1)[0]
        table = subprocess.run([DOCS, "options"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(listed, table)
        for option in ("--files-from LIST", "-b, --brief", "-o, --output-dir DIR", "--to EXT"):
            self.assertIn("`" + option, listed)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", required=True)
    parser.add_argument("--readme", required=True)
    args, rest = parser.parse_known_args()
    DOCS, README = args.docs, args.readme
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)

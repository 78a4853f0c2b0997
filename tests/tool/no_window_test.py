#!/usr/bin/env python3
"""The windows lane's tool where no window can be created: run under Wine without a
display (DISPLAY unset for the tool alone), `info` and `info --json` still describe
every file from the module's block and layout, without the dialog's texts and with one
note; `convert` works as with a display; `show` says why it cannot.

What a file should give comes from inspect_test.py's reading of its header.
Usage: no_window_test.py --tool BUILD/q32pcx.exe --fixtures tests/fixtures/read
       --samples samples --runner-arg=WINE_RUN --runner-arg=--prefix --runner-arg=PREFIX
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest as ct  # noqa: E402  PNM and PNG readers
import inspect_test as it  # noqa: E402  what a file should give, from its header

TOOL = None  # [runner..., q32pcx.exe]
# No display of any kind for the tool: its process cannot create a window.
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def run(*args):
    """(exit code, stdout with LF line ends, the tool's stderr lines); the runner's own
    notes left out."""
    done = subprocess.run([*TOOL, *args], stdin=subprocess.DEVNULL, capture_output=True, env=ENV,
                          timeout=120)
    err = [line for line in done.stderr.decode("utf-8").splitlines()
           if not line.startswith("wine-run.sh:")]
    return done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"), err


def notes_of_no_window(err):
    return [line for line in err if "no window can be created" in line]


class Info(unittest.TestCase):
    def test_json_describes_every_file_from_its_block_and_layout(self):
        files = it.readable_files()
        self.assertGreaterEqual(len(files), 20)
        code, out, err = run("info", "--json", *files)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(err), 1, err)  # one note for the whole run
        self.assertEqual(notes_of_no_window(err), err)
        got = json.loads(out)
        self.assertEqual([entry["file"] for entry in got], files)
        for path, entry in zip(files, got):
            with self.subTest(file=os.path.basename(path)):
                want = it.expected_json(path)
                for key, value in want.items():
                    if key != "dialog":
                        self.assertEqual(entry[key], value, key)
                self.assertEqual(entry["fileName"], "Z:" + os.path.abspath(path).replace("/", "\\"))
                self.assertIn("dialog", entry)
                self.assertIsNone(entry["dialog"])
                self.assertNotIn("error", entry)
                self.assertNotIn("reports", entry)

    def test_text_gives_the_block_and_layout_of_each_file(self):
        files = [os.path.join(it.FIXTURES, name) for name in ("nb-256-17x5.pcx", "nb-c16-13x7.pcx")]
        code, out, err = run("info", *files)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(notes_of_no_window(err)), 1, err)
        self.assertEqual(len(err), 1, err)
        blocks = out.strip("\n").split("\n\n")
        self.assertEqual(len(blocks), 2, out)
        for path, block in zip(files, blocks):
            want = it.expected_json(path)
            lines = block.splitlines()
            self.assertEqual(lines[0], path)
            self.assertIn("  Block     %d x %d, resolution %d x %d, dataType %d, bitsPerPixel %d"
                          % (want["width"], want["height"], want["xResolution"], want["yResolution"],
                             want["dataType"], want["bitsPerPixel"]), block)
            layout = want["layout"]
            self.assertIn("  Layout    version %d, bytesPerLine %d, palettePos %d"
                          % (layout["version"], layout["bytesPerLine"], layout["palettePos"]), block)
            self.assertNotIn("Attributs", block)

    def test_a_file_turned_down_still_fails_with_the_modules_context(self):
        good = it.readable_files()[0]
        bad, outcome = it.turned_down_files()[0]
        code, out, err = run("info", "--json", good, bad)
        self.assertEqual(code, 1, err)
        got = json.loads(out)
        self.assertIsNone(got[0]["dialog"])
        self.assertNotIn("error", got[0])
        self.assertEqual(got[1]["error"]["context"], outcome)
        self.assertNotIn("dialog", got[1])
        self.assertTrue(any(outcome in line for line in err), err)


class Others(unittest.TestCase):
    def test_convert_needs_no_window(self):
        sample = os.path.join(it.SAMPLES, "netpbm-rgb-24bit.pcx")
        with tempfile.TemporaryDirectory() as folder:
            def at(name):
                return os.path.join(folder, name)
            # PCX to PPM and PNG, and back to PCX through the module's writer, one DCX too.
            steps = [([sample, at("a.ppm")], "a.ppm"), ([sample, at("a.png")], "a.png"),
                     ([at("a.ppm"), at("b.pcx")], None), ([at("b.pcx"), at("b.ppm")], "b.ppm"),
                     ([at("a.png"), at("b.pcx"), "--dcx", at("c.dcx")], None),
                     ([at("c.dcx"), "--page", "2", at("c.ppm")], "c.ppm")]
            for args, check in steps:
                with self.subTest(args=[os.path.basename(a) for a in args]):
                    code, out, err = run("convert", *args)
                    self.assertEqual((code, err), (0, []))
                    if check:
                        read = ct.read_png if check.endswith(".png") else ct.read_pnm
                        self.assertEqual(read(at(check))[:3], ct.read_pnm(at("a.ppm"))[:3])

    def test_show_says_it_needs_a_window(self):
        code, out, err = run("show", os.path.join(it.SAMPLES, "netpbm-bw-1bit.pcx"))
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertEqual(len(notes_of_no_window(err)), 1, err)


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    args, rest = ct.parse_args(parser)
    TOOL = ct.TOOL
    it.FIXTURES, it.SAMPLES = os.path.abspath(args.fixtures), ct.SAMPLES
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()

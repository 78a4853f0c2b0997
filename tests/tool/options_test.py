#!/usr/bin/env python3
"""The command line as GNU tools read theirs: short options bundled and with their value
attached or apart, long ones with = or apart, the global options on either side of the
command, -- before a file named like an option, -o DIR made when missing, a DIR/ operand
for -o, near misses answered with the spelling meant, and the inputs of --files-from.
Usage: options_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg=...]
"""
import os
import shutil
import subprocess

import tooltest
from tooltest import ToolCase


def tool(*args, data=None):
    done = subprocess.run([*tooltest.TOOL, *args], input=data, capture_output=True, timeout=120)
    done.stderr = done.stderr.replace(b"\r\n", b"\n")
    done.stdout = done.stdout.replace(b"\r\n", b"\n")
    return done


class CommandLines(ToolCase):
    def setUp(self):
        super().setUp()
        self.a = os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")
        self.b = os.path.join(tooltest.SAMPLES, "netpbm-16colors-4bit.pcx")
        os.chdir(self.dir)
        self.addCleanup(os.chdir, "/")

    def outputs(self, folder):
        found = []
        for top, _, names in os.walk(os.path.join(self.dir, folder)):
            found += [os.path.relpath(os.path.join(top, n), self.dir) for n in names]
        return sorted(found)

    def test_spellings_that_mean_the_same_run(self):
        a, b = self.a, self.b
        both = ["o/netpbm-16colors-4bit.ppm", "o/netpbm-bw-1bit.ppm"]
        cases = [
            (["convert", "-qvj2", a, b, "-oo", "--to=ppm"], both),
            (["convert", "-j", "2", "-v", "-q", a, b, "-o", "o", "--to", "ppm"], both),
            (["-q", "convert", "--jobs=1", a, b, "--output-dir=o", "--to", "ppm"], both),
            (["convert", a, b, "o/", "--to", "ppm", "--quiet"], both),  # a last DIR/ is -o DIR
            (["convert", "-nv", a, b, "o/deeper/still/", "--to", "ppm"],
             ["o/deeper/still/netpbm-16colors-4bit.ppm", "o/deeper/still/netpbm-bw-1bit.ppm"]),
            (["convert", "--", "-dash.pcx", "o/dash.ppm"], ["o/dash.ppm"]),  # -- ends the options
        ]
        shutil.copy(a, os.path.join(self.dir, "-dash.pcx"))
        done = tool("convert", a, "want.ppm")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.want = tooltest.read_pnm(self.path("want.ppm"))
        for args, written in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.path("o"), True)
                if args[-1] == "o/dash.ppm":
                    os.mkdir(self.path("o"))
                done = tool(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.outputs("o"), written)
                self.assertEqual(tooltest.read_pnm(self.path(written[-1])), self.want)

    def test_refusals_say_what_was_meant(self):
        a, b = self.a, self.b
        os.mkdir(self.path("d"))
        cases = [
            (["convert", "--colours", "4", a, "x.pcx"], "did you mean --colors?"),
            (["convert", "--gray", a, "x.pgm"], "did you mean --grey?"),
            (["convert", "--no-clober", a, "x.pgm"], "did you mean --no-clobber?"),
            (["info", "--brif", a], "did you mean --brief?"),
            (["convert", "--co", a, "x.pcx"], "did you mean --compression or --colors?"),  # no abbreviations
            (["info", "--verbose", a], "--verbose is an option of convert"),
            (["convert", a, "-", "--to"], "--to needs one of pcx png ppm pgm pbm"),
            (["conver", a, "x.ppm"], "did you mean convert?"),
            (["convert", "-x", a, "x.ppm"], "unknown option '-x'"),
            (["convert", "-nf", a, "x.ppm"], "--force and --no-clobber: choose one"),
            (["convert", a, b, "d"], "'d' is a directory: add --to EXT"),
            (["convert", a, "d/"], "'d/' is a directory: add --to EXT"),
            (["convert", "-j"], "-j needs a number"),
            (["convert", "-0", a, "x.ppm"], "give --files-from too"),
            (["info", "--brief", "--json", a], "--brief and --json: choose one"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                done = tool(*args)
                err = done.stderr.decode()
                self.assertEqual(done.returncode, 2, err)
                self.assertIn(said, err)
                # The command's one usage line, not the whole help.
                self.assertRegex(err, r"\nUsage: q32pcx[^\n]*\nTry 'q32pcx[^\n]*--help'\.\n$")
                self.assertEqual(os.listdir(self.path("d")), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["d"])

    def test_global_options_on_either_side_of_the_command(self):
        for args in (["--version"], ["info", "--version"], ["convert", "--version", "x", "y"]):
            with self.subTest(args=args):
                done = tool(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout.decode(), r"^q32pcx \d+\.\d+\.\d+\r?\nmodule ")
        missing = os.path.join(self.dir, "none.FIO")
        for args in (["--module", missing, "info", self.a], ["info", self.a, "--module=" + missing]):
            with self.subTest(args=args):
                done = tool(*args)
                self.assertEqual(done.returncode, 1)
                # The path as loaded: under Wine its Windows spelling (Z:\\tmp\\...\\none.FIO).
                self.assertIn("none.FIO", done.stderr.decode())
        for args in (["-h"], ["convert", "-qh"], ["info", "x.pcx", "--help"]):
            with self.subTest(args=args):
                done = tool(*args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertIn(b"Usage: q32pcx", done.stdout)

    def test_files_from_a_list_or_standard_input(self):
        a, b = self.a, self.b
        with open(self.path("list"), "w") as f:
            f.write(a + "\n\n" + b + "\n")
        cases = [
            (["--files-from", "list"], None),
            (["--files-from=-", "-j2"], (a + "\n" + b).encode()),
            (["--files-from", "-", "-0"], (a + "\0" + b + "\0").encode()),
            ([a, "--null", "--files-from", "-"], (b + "\0").encode()),
        ]
        for extra, data in cases:
            with self.subTest(extra=extra):
                shutil.rmtree(self.path("o"), True)
                done = tool("convert", *extra, "-o", "o", "--to", "ppm", data=data)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.outputs("o"), ["o/netpbm-16colors-4bit.ppm", "o/netpbm-bw-1bit.ppm"])
        done = tool("convert", "--files-from", "missing-list", "-o", "o", "--to", "ppm")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"missing-list: cannot open the list of inputs", done.stderr)


if __name__ == "__main__":
    tooltest.main()

#!/usr/bin/env python3
"""Where q32pcx loads its module and the module's libraries from, run as a user runs it:
a module named without a folder (--module NAME, Q32PCX_MODULE=NAME) is the file in the
working directory, and --version names the whole path of what it loaded; under Wine
(--runner-arg ...) the libraries the module needs come from its own folder or the
system's, never from the working directory.
Usage: loading_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg ARG]...
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None     # [runner..., q32pcx]
RUNNER = []
SAMPLES = None
WINDOWS = False
MODULE = "Q32PCX.FIO"


def run(tool, args, cwd, env=None):
    done = subprocess.run([*RUNNER, tool, *args], capture_output=True, cwd=cwd, env=env, timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def shown(path):
    """A path as the tool names it: under Wine, the Windows form of the Unix path."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="loading-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tool = TOOL[-1]
        self.built = os.path.dirname(self.tool)
        self.env = {k: v for k, v in os.environ.items() if k != "Q32PCX_MODULE"}

    def folder(self, name, *files):
        """A folder of the test with copies of these built files."""
        path = os.path.join(self.dir, name)
        os.makedirs(path, exist_ok=True)
        for file in files:
            shutil.copy(os.path.join(self.built, file), path)
        return path


class ModuleByName(Case):
    def test_a_name_alone_is_the_file_in_the_working_directory(self):
        sample = os.path.join(SAMPLES, "netpbm-bw-1bit.pcx")
        here = self.folder("here")
        with open(os.path.join(here, MODULE), "w") as f:
            f.write("not a module\n")
        for spelling in (MODULE, "./" + MODULE):
            for how in ("--module", "Q32PCX_MODULE"):
                with self.subTest(spelling=spelling, how=how):
                    args, env = (["--module", spelling], self.env) if how == "--module" else \
                                ([], dict(self.env, Q32PCX_MODULE=spelling))
                    code, out, err = run(self.tool, [*args, "info", sample], here, env)
                    self.assertEqual(code, 1, err)
                    self.assertEqual(out, "")
                    self.assertIn("cannot load " + shown(os.path.join(here, MODULE)), err)

    def test_version_names_the_whole_path_of_the_module_loaded(self):
        here = self.folder("here", MODULE, *(["Q32MISC.DLL"] if WINDOWS else []))
        for spelling in (MODULE, "./" + MODULE):
            with self.subTest(spelling=spelling):
                code, out, err = run(self.tool, ["--module", spelling, "--version"], here, self.env)
                self.assertEqual(code, 0, err)
                self.assertRegex(out.splitlines()[1],
                                 r"^module %s \d+\.\d+\.\d+\.\d+$" % re.escape(shown(os.path.join(here, MODULE))))


class LibrarySearch(Case):
    def test_the_modules_library_never_comes_from_the_working_directory(self):
        if not WINDOWS:
            self.skipTest("natively the libraries' search paths are checked in the built files (tool_install)")
        # The tool and the module each alone in a folder; the support library the module
        # imports only in the working directory, and then beside the module.
        tool = os.path.join(self.folder("tool", os.path.basename(self.tool)), os.path.basename(self.tool))
        module = os.path.join(self.folder("module", MODULE), MODULE)
        here = self.folder("here", "Q32MISC.DLL")
        sample = os.path.join(SAMPLES, "netpbm-bw-1bit.pcx")
        code, out, err = run(tool, ["--module", shown(module), "info", sample], here, self.env)
        self.assertEqual(code, 1, out + err)
        self.assertIn("cannot load " + shown(module), err)
        shutil.copy(os.path.join(self.built, "Q32MISC.DLL"), os.path.dirname(module))
        code, out, err = run(tool, ["--module", shown(module), "info", sample], here, self.env)
        self.assertEqual(code, 0, err)
        self.assertIn("netpbm-bw-1bit.pcx", out)


def main():
    global TOOL, RUNNER, SAMPLES, WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--runner-arg", action="append", default=[])
    args, rest = parser.parse_known_args()
    RUNNER = args.runner_arg
    TOOL = [*RUNNER, os.path.abspath(args.tool)]
    SAMPLES = os.path.abspath(args.samples)
    WINDOWS = bool(RUNNER)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

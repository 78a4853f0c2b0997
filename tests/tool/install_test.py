#!/usr/bin/env python3
"""`make install PREFIX=...` as a user runs it (cmake --install of the build), then the
installed tool from another directory: it finds its module, says the module's version,
and honours Q32PCX_MODULE and --module in that order. Every file built or installed
looks for libraries only in fixed places, never relative to the working directory.
Usage: install_test.py --build BUILD_DIR --samples SAMPLES --version-file resources/version.inc
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = SAMPLES = VERSION = None


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="q32pcx-install-")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        cls.tool = os.path.join(cls.prefix, "bin", "q32pcx")
        cls.elsewhere = tempfile.mkdtemp(prefix="q32pcx-cwd-")
        cls.env = {k: v for k, v in os.environ.items() if k not in ("Q32PCX_MODULE", "LD_LIBRARY_PATH")}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)
        shutil.rmtree(cls.elsewhere, True)

    def run_tool(self, *args, env=None):
        return subprocess.run([self.tool, *args], capture_output=True, text=True, cwd=self.elsewhere,
                              env=env or self.env, timeout=60)

    def test_the_layout(self):
        for path in ("bin/q32pcx", "lib/q32pcx/Q32PCX.FIO", "lib/q32pcx/libq32misc.so", "lib/q32pcx/libq32platform.so"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)

    def test_the_installed_tool_finds_its_module_from_any_directory(self):
        sample = os.path.join(SAMPLES, "netpbm-bw-1bit.pcx")
        done = self.run_tool("info", "--json", sample)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('"width"', done.stdout)
        # Through a link in another directory too: the tool goes from its own file.
        link = os.path.join(self.elsewhere, "q32pcx-link")
        if not os.path.exists(link):
            os.symlink(self.tool, link)
        done = subprocess.run([link, "convert", sample, os.path.join(self.elsewhere, "x.ppm")],
                              capture_output=True, text=True, cwd="/", env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_version_names_the_module_and_its_version_resource(self):
        done = self.run_tool("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertRegex(lines[0], r"^q32pcx \d+\.\d+\.\d+$")
        module = os.path.join(self.prefix, "lib", "q32pcx", "Q32PCX.FIO")
        self.assertEqual(lines[1], "module %s %s" % (module, VERSION))

    def test_the_module_comes_from_module_then_the_environment(self):
        built = os.path.join(BUILD, "Q32PCX.FIO")
        env = dict(self.env, Q32PCX_MODULE=built)
        self.assertIn("module %s " % built, self.run_tool("--version", env=env).stdout)
        missing = os.path.join(self.elsewhere, "missing.FIO")
        done = self.run_tool("info", os.path.join(SAMPLES, "netpbm-bw-1bit.pcx"),
                             env=dict(self.env, Q32PCX_MODULE=missing))
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot load " + missing, done.stderr)
        # --module wins over the environment.
        done = self.run_tool("--module", built, "--version", env=dict(self.env, Q32PCX_MODULE=missing))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("module %s " % built, done.stdout)


def elf_files(top):
    """The ELF files of a folder and the folders below it."""
    for directory, _, names in os.walk(top):
        for name in names:
            path = os.path.join(directory, name)
            if not os.path.islink(path) and os.path.isfile(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def library_search_paths(path):
    """The entries of the RUNPATH and RPATH of an ELF file, as readelf shows them."""
    done = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, check=True)
    entries = []
    for found in re.finditer(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", done.stdout):
        entries += found.group(1).split(":")
    return entries


class LibrarySearchPaths(unittest.TestCase):
    """An empty or relative entry is a folder of the working directory: a library placed
    among the user's files would be loaded and run."""

    def assertAnchored(self, top):
        checked = []
        for path in elf_files(top):
            for entry in library_search_paths(path):
                with self.subTest(file=os.path.relpath(path, top), entry=entry):
                    self.assertTrue(entry.startswith("/") or entry == "$ORIGIN" or entry.startswith("$ORIGIN/"),
                                    "%s searches %r" % (path, entry))
            checked.append(os.path.relpath(path, top))
        return checked

    def test_the_build_tree(self):
        checked = self.assertAnchored(BUILD)
        for name in ("q32pcx", "Q32PCX.FIO", "libq32misc.so", "libq32platform.so"):
            self.assertIn(name, checked)
            self.assertIn("$ORIGIN", library_search_paths(os.path.join(BUILD, name)))

    def test_an_installed_tree(self):
        prefix = tempfile.mkdtemp(prefix="q32pcx-install-")
        self.addCleanup(shutil.rmtree, prefix, True)
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        # Every installed file is checked; the tool's own among them (the desktop's front
        # ends are installed too).
        checked = set(self.assertAnchored(prefix))
        self.assertLessEqual({"bin/q32pcx", "lib/q32pcx/Q32PCX.FIO", "lib/q32pcx/libq32misc.so",
                              "lib/q32pcx/libq32platform.so"}, checked)
        self.assertEqual(library_search_paths(os.path.join(prefix, "bin", "q32pcx")), ["$ORIGIN/../lib/q32pcx"])


def main():
    global BUILD, SAMPLES, VERSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--version-file", required=True)
    args, rest = parser.parse_known_args()
    BUILD, SAMPLES = os.path.abspath(args.build), os.path.abspath(args.samples)
    with open(args.version_file) as f:
        numbers = re.search(r"#define Q32_FILE_VERSION (\d+), (\d+), (\d+), (\d+)", f.read()).groups()
    VERSION = ".".join(numbers)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()

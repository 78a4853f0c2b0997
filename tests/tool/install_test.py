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
import shlex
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


BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


class ManualAndCompletions(unittest.TestCase):
    """The man page and the completions as installed, read by man and the shells as a
    user's would read them: bash finds its completion by XDG_DATA_DIRS and is driven
    with the words and cursor it would pass itself."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="q32pcx-install-")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        cls.share = os.path.join(cls.prefix, "share")
        cls.images = tempfile.mkdtemp(prefix="q32pcx-names-")
        for name in ("a.pcx", "b.PNG", "c.txt", "d.dcx"):
            open(os.path.join(cls.images, name), "w").close()
        os.mkdir(os.path.join(cls.images, "sub"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)
        shutil.rmtree(cls.images, True)

    def test_man_renders_the_page(self):
        page = os.path.join(self.share, "man", "man1", "q32pcx.1")
        done = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("warning", done.stderr)
        text = done.stdout.replace("\u2010", "-")  # man hyphenates with U+2010
        for heading in ("SYNOPSIS", "COMMANDS", "GLOBAL OPTIONS", "EXAMPLES", "EXIT STATUS", "ENVIRONMENT", "FILES"):
            self.assertRegex(text, r"(?m)^%s$" % heading)
        # Every option of the table, and the prose --help leaves to the page.
        for words in ("--files-from LIST", "-j, --jobs N", "--threshold[=T]", "--to EXT", "Q32PCX_MODULE",
                      "SIGKILL", "refused"):
            self.assertIn(words, " ".join(text.split()))

    def complete_bash(self, line):
        """What bash offers for line (the cursor at its end), split into words as bash
        splits them (an = is a word of its own)."""
        words = re.findall(r"=|[^\s=]+", line) + ([""] if line.endswith((" ", "=")) else [])
        script = ("source %s; __load_completion q32pcx || exit 9; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}; "
                  "COMP_WORDS=(%s); COMP_CWORD=%d; _q32pcx q32pcx \"${COMP_WORDS[-1]}\" \"${COMP_WORDS[-2]}\"; "
                  "printf '%%s\\n' \"${COMPREPLY[@]}\"" % (
                      BASH_COMPLETION, shlex.quote(line), " ".join(shlex.quote(w) for w in words), len(words) - 1))
        done = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, text=True, cwd=self.images,
                              env=dict(os.environ, XDG_DATA_DIRS=self.share))
        self.assertEqual(done.returncode, 0, done.stderr)
        return sorted(w for w in done.stdout.splitlines() if w)

    def test_bash_completes_commands_options_values_and_image_names(self):
        cases = [
            ("q32pcx con", ["convert"]),
            ("q32pcx ", ["convert", "info", "palette", "show", "view"]),
            ("q32pcx view --mode ", ["blocks", "kitty", "sixel"]),
            ("q32pcx convert --to ", ["bmp", "gif", "jpeg", "jpg", "pbm", "pcx", "pgm", "png", "ppm", "tif", "tiff", "webp"]),
            ("q32pcx convert --to=p", ["pbm", "pcx", "pgm", "png", "ppm"]),
            ("q32pcx convert --dither ", ["fs", "none"]),
            ("q32pcx convert --ty", ["--type"]),
            ("q32pcx convert --type ind", ["indexed16", "indexed256"]),
            ("q32pcx -q info --b", ["--brief"]),
            ("q32pcx info ", ["a.pcx", "b.PNG", "d.dcx", "sub"]),
            ("q32pcx convert -o ", ["sub"]),
        ]
        for line, offered in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete_bash(line), offered)

    def test_zsh_and_fish_read_their_files(self):
        zsh = os.path.join(self.share, "zsh", "site-functions", "_q32pcx")
        fish = os.path.join(self.share, "fish", "vendor_completions.d", "q32pcx.fish")
        for shell, path in (("zsh", zsh), ("fish", fish)):
            with self.subTest(shell=shell):
                done = subprocess.run([shell, "-n", path], capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
        # fish completes headless: complete -C is what its command line would offer.
        done = subprocess.run(["fish", "--no-config", "-c", "source %s; complete -C 'q32pcx convert --to '" % fish],
                              capture_output=True, text=True)
        self.assertEqual(sorted(l.split("\t")[0] for l in done.stdout.splitlines()), ["bmp", "gif", "jpeg", "jpg", "pbm", "pcx", "pgm", "png", "ppm", "tif", "tiff", "webp"])
        done = subprocess.run(["fish", "--no-config", "-c", "source %s; complete -C 'q32pcx conv'" % fish],
                              capture_output=True, text=True)
        self.assertEqual([l.split("\t")[0] for l in done.stdout.splitlines()], ["convert"])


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

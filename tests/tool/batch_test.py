#!/usr/bin/env python3
"""End-to-end tests of the batches of `q32pcx convert`: -r, -j, the batch's progress, its
summary, its messages, its signals, and the reasons of failed writes; run against the
built tool as a user runs it. The image helpers are convert_test.py's.
Usage: batch_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg=... --no-png]
"""
import os
import random
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest as base  # noqa: E402
from tooltest import ToolCase, native_only, sends_signals, slurp, with_png  # noqa: E402

SAMPLE_NAMES = ["netpbm-bw-1bit.pcx", "netpbm-16colors-4planes.pcx", "netpbm-200colors-8bit.pcx",
                "pillow-rgb-24bit.pcx", "imagemagick-gray-24bit.pcx"]


def run(*args, env=None):
    return subprocess.run([*base.TOOL, "convert", *args], capture_output=True, text=True, env=env,
                          timeout=300)


def tree(top):
    """Every file below top: {relative path: bytes}."""
    found = {}
    for directory, _, files in os.walk(top):
        for name in files:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, top)] = slurp(path)
    return found


class Recursive(ToolCase):
    def make_tree(self):
        """src/ with images at three depths, a README, a hidden file, a link to a directory
        above it (never followed) and a PCX without an extension."""
        src = self.path("src")
        os.makedirs(os.path.join(src, "a", "b"))
        for i, name in enumerate(SAMPLE_NAMES):
            where = [src, os.path.join(src, "a"), os.path.join(src, "a", "b")][i % 3]
            with open(os.path.join(where, name), "wb") as f:
                f.write(slurp(os.path.join(base.SAMPLES, name)))
        with open(os.path.join(src, "a", "plain"), "wb") as f:
            f.write(slurp(os.path.join(base.SAMPLES, "netpbm-4colors-2bit.pcx")))
        with open(os.path.join(src, "README.txt"), "w") as f:
            f.write("not a picture\n")
        with open(os.path.join(src, ".hidden.pcx"), "wb") as f:
            f.write(slurp(os.path.join(base.SAMPLES, "netpbm-bw-1bit.pcx")))
        if base.NATIVE:
            os.symlink("..", os.path.join(src, "a", "up"))
        return src

    def expected(self, src, ext):
        """The outputs of the same files converted one by one."""
        want = {}
        for directory, _, files in os.walk(src):
            for name in files:
                if name.startswith(".") or name == "README.txt":
                    continue
                rel = os.path.relpath(os.path.join(directory, name), src)
                out = self.path("one." + ext)
                self.convert_ok(os.path.join(directory, name), out)
                want[os.path.splitext(rel)[0] + "." + ext] = slurp(out)
                os.remove(out)
        return want

    def test_the_tree_is_rebuilt_under_the_output_directory(self):
        src = self.make_tree()
        for ext in with_png(("ppm", "png", "pcx")):
            with self.subTest(ext=ext):
                out = self.path("out-" + ext)
                os.mkdir(out)
                result = run("-r", src, "-o", out, "--to", ext)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(tree(out), self.expected(src, ext))

    def test_a_second_run_into_the_tree_itself_takes_no_outputs_in(self):
        src = self.make_tree()
        inside = os.path.join(src, "converted")
        os.mkdir(inside)
        for spelling in (inside, inside + "/"):  # spelled another way the second time
            result = run("-r", src, "-o", spelling, "--to", "ppm", "--verbose")
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("converted/", "".join(tree(inside)))
        self.assertIn("6 converted, 0 failed, 0 skipped", result.stderr)

    def test_without_r_a_directory_fails_and_the_others_convert(self):
        src = self.make_tree()
        os.mkdir(self.path("out"))
        sample = os.path.join(base.SAMPLES, "netpbm-bw-1bit.pcx")
        result = run(src, sample, "-o", self.path("out"), "--to", "ppm")
        self.assertEqual(result.returncode, 1)
        self.assertIn("is a directory", result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["netpbm-bw-1bit.ppm"])

    def test_a_tree_without_images_converts_nothing_and_says_so(self):
        os.makedirs(self.path("empty/sub"))
        with open(self.path("empty/sub/notes.txt"), "w") as f:
            f.write("no pictures\n")
        os.mkdir(self.path("out"))
        result = run("-r", self.path("empty"), "-o", self.path("out"), "--to", "ppm")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("no image files", result.stderr)
        self.assertEqual(os.listdir(self.path("out")), [])

    def test_usage(self):
        src = self.make_tree()
        for args in (("-r", src, self.path("x.ppm")),   # -r needs -o DIR
                     ("-r", src, "-o", self.dir, "--to", "ppm", "-j", "0"),
                     ("-r", src, "-o", self.dir, "--to", "ppm", "-j", "many"),
                     ("-r", src, src, "-o", self.path("out"), "--to", "ppm")):  # twice the same outputs
            with self.subTest(args=args):
                os.makedirs(self.path("out"), exist_ok=True)
                self.assertEqual(run(*args).returncode, 2)


def deep_tree(top, name, depth, data, every, ext):
    """top/name/name/... depth levels below top, made through open directories (no path
    is ever named whole), a file of data (named .ext) every `every` levels and at the
    bottom. The relative paths of the files."""
    copies = []
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(1, depth + 1):
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
            if level % every == 0 or level == depth:
                file = os.open("at-%d.%s" % (level, ext), os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(file, data)
                os.close(file)
                copies.append("/".join([name] * level + ["at-%d" % level]))
    finally:
        os.close(fd)
    return copies


def tree_at(top):
    """As tree(), through open directories: for trees deeper than a path can name."""
    found = {}
    for directory, _, files, fd in os.fwalk(top):
        for name in files:
            file = os.open(name, os.O_RDONLY, dir_fd=fd)
            with os.fdopen(file, "rb") as f:
                found[os.path.relpath(os.path.join(directory, name), top)] = f.read()
    return found


def without_permission_overrides():
    """The command prefix that makes the tool obey permission bits: none for a user,
    root without the capabilities that pass over them; None when that cannot be had."""
    if os.geteuid() != 0:
        return []
    prefix = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]
    if shutil.which("setpriv") is None or subprocess.run([*prefix, "true"]).returncode != 0:
        return None
    return prefix


class Walks(ToolCase):
    """What -r finds in trees of every depth, and what it cannot take."""

    @native_only
    def test_trees_deeper_than_a_path_can_name_are_converted_whole(self):
        sample = os.path.join(base.SAMPLES, "netpbm-16colors-4planes.pcx")
        path_max = os.pathconf("/", "PC_PATH_MAX")

        def few_descriptors():  # the walk may not hold a descriptor for every level
            resource.setrlimit(resource.RLIMIT_NOFILE, (100, 100))

        page = slurp(sample)
        dcx = struct.pack("<2I", 987654321, 4 + 4 * 1024).ljust(4 + 4 * 1024, b"\0") + page
        for name, depth, every, data, ext in (("d" * 200, 25, 10, page, "ppm"),  # long names
                                              ("level", 800, 300, page, "pcx"),  # many levels
                                              ("n" * 60, 80, 79, page, "png"),
                                              ("p" * 100, 45, 44, dcx, "ppm")):  # pages
            if ext == "png" and not base.HAVE_PNG:
                continue
            kind = "dcx" if data is dcx else "pcx"
            with self.subTest(name=name[:8], depth=depth, ext=ext, input=kind):
                src, out = self.path("src-" + name[0]), self.path("out-" + name[0])
                os.mkdir(src)
                os.mkdir(out)
                copies = deep_tree(src, name, depth, data, every, kind)
                self.assertGreater(len(src) + len(copies[-1]), path_max)
                one = self.path("one." + ext)
                self.convert_ok(sample, one)
                result = subprocess.run([*base.TOOL, "convert", "-r", src, "-o", out, "--to", ext],
                                        capture_output=True, text=True, preexec_fn=few_descriptors)
                self.assertEqual(result.returncode, 0, result.stderr[-2000:])
                self.assertEqual(result.stderr, "")
                page_name = "-1" if kind == "dcx" else ""
                self.assertEqual(tree_at(out), {c + page_name + "." + ext: slurp(one) for c in copies})

    @sends_signals
    def test_a_signal_removes_a_temporary_deeper_than_a_path_can_name(self):
        name = "t" * 200
        deep = deep_tree(self.dir, name, 22, b"", 100, "txt")[0].rsplit("/", 1)[0]

        def names():
            return sorted(os.path.relpath(os.path.join(d, f), self.dir)
                          for d, _, files, _ in os.fwalk(self.dir) for f in files)

        fifo = self.path("in.ppm")
        os.mkfifo(fifo)
        tool = subprocess.Popen([*base.TOOL, "convert", fifo, self.path(deep + "/o.ppm")],
                                stderr=subprocess.PIPE, preexec_fn=base.no_core_dump)
        with open(fifo, "wb") as feed:
            feed.write(b"P6\n100 100\n255\n" + bytes(300 * 50))
            feed.flush()
            deadline = time.time() + 30
            while len(names()) < 3 and time.time() < deadline:
                time.sleep(0.01)
            self.assertEqual(len(names()), 3, "the input, a file beside the output, the temporary")
            tool.send_signal(signal.SIGTERM)
            tool.wait(60)
        tool.stderr.close()
        self.assertEqual(tool.returncode, -signal.SIGTERM)
        self.assertEqual(names(), ["in.ppm", "/".join([name] * 22 + ["at-22.txt"])])

    @native_only
    def test_what_the_walk_cannot_take_fails_alone_and_the_rest_converts(self):
        prefix = without_permission_overrides()
        if prefix is None:
            self.skipTest("root, and no way to run the tool without its permission overrides")
        sample = os.path.join(base.SAMPLES, "netpbm-bw-1bit.pcx")
        src, out = self.path("src"), self.path("out")
        for where in ("", "a", "locked", "listed", "listed/sub", "z"):
            os.makedirs(os.path.join(src, where), exist_ok=True)
            shutil.copy(sample, os.path.join(src, where, "img.pcx"))
        shutil.copy(sample, os.path.join(src, "unreadable"))  # no extension: its content says
        os.mkdir(out)
        modes = {"locked": 0o000, "listed": 0o444, "unreadable": 0o000}  # listed: read, not searched
        for where, mode in modes.items():
            os.chmod(os.path.join(src, where), mode)
        self.addCleanup(lambda: [os.chmod(os.path.join(src, w), 0o755) for w in modes])
        result = subprocess.run([*prefix, *base.TOOL, "convert", "-r", src, "-o", out, "--to", "ppm",
                                 "-v", "-j", "1"], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 1, result.stderr)
        denied = os.strerror(13)
        for entry, why in (("listed/img.pcx", "cannot look at it"),
                           ("listed/sub", "cannot look at it"),
                           ("locked", "cannot read the directory"),
                           ("unreadable", "cannot open it to see whether it is an image")):
            self.assertIn("q32pcx: %s/%s: %s: %s\n" % (src, entry, why, denied), result.stderr)
        self.assertIn("3 converted, 4 failed, 0 skipped", result.stderr)
        self.convert_ok(sample, self.path("one.ppm"))
        self.assertEqual(tree(out), {w: slurp(self.path("one.ppm"))
                                     for w in ("img.ppm", "a/img.ppm", "z/img.ppm")})

    def test_files_named_as_windows_devices_fail_each_with_the_reason(self):
        sample = os.path.join(base.SAMPLES, "netpbm-bw-1bit.pcx")
        src, out = self.path("src"), self.path("out")
        os.makedirs(os.path.join(src, "sub"))
        os.mkdir(out)
        devices = ["nul.pcx", "con.pcx", "com1.pcx", "NUL.x.pcx", "sub/Lpt9.pcx", "sub/aux.pcx"]
        for name in devices + ["plain.pcx"]:
            shutil.copy(sample, os.path.join(src, name))
        result = run("-r", src, "-o", out, "--to", "ppm")
        converted = ["plain.ppm"]
        if base.NATIVE:  # ordinary names here
            self.assertEqual(result.returncode, 0, result.stderr)
            converted += [d[:-3] + "ppm" for d in devices]
        else:
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertNotIn("no image files", result.stderr)
            for name in devices:
                self.assertRegex(result.stderr, r"q32pcx: %s[/\\]%s: cannot open it: Windows takes "
                                 r"its name for a device" % (re.escape(src), re.escape(name)))
        self.assertEqual(sorted(tree(out)), sorted(converted))


class Parallel(ToolCase):
    def inputs(self, bad=()):
        """The samples, and damaged files among them."""
        paths = [os.path.join(base.SAMPLES, n) for n in sorted(os.listdir(base.SAMPLES)) if n.endswith(".pcx")]
        for i, name in enumerate(bad):
            with open(self.path(name), "wb") as f:
                f.write(b"\x0a\x05" if i % 2 else b"no image here" * 30)
            paths.insert(3 * i + 1, self.path(name))
        return paths

    def test_outputs_are_those_of_one_at_a_time(self):
        paths = self.inputs()
        for ext in with_png(("ppm", "pcx", "png")):
            got = {}
            for jobs in ("1", "3", "8", None):
                with self.subTest(ext=ext, jobs=jobs):
                    out = self.path("out-%s-%s" % (ext, jobs))
                    os.mkdir(out)
                    result = run(*paths, "-o", out, "--to", ext, *(("-j", jobs) if jobs else ()))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    got[jobs] = tree(out)
                    self.assertEqual(len(got[jobs]), len(paths))
                    self.assertEqual(got[jobs], got["1"])

    def test_each_files_messages_are_whole_lines_and_counted(self):
        bad = ["bad%02d.pcx" % i for i in range(12)]
        paths = self.inputs(bad)
        os.mkdir(self.path("out"))
        # One existing output, left alone by -n.
        with open(os.path.join(self.path("out"), "netpbm-bw-1bit.ppm"), "wb") as f:
            f.write(b"old")
        good = len(paths) - len(bad) - 1
        for jobs in ("1", "4"):
            with self.subTest(jobs=jobs):
                result = run(*paths, "-o", self.path("out"), "--to", "ppm", "-n", "-j", jobs, "--verbose")
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(lines[-1], "%d converted, %d failed, 1 skipped" % (good, len(bad)))
                # Each failure in English, then the module's report for the record.
                failed = [line for line in lines if re.fullmatch(
                    r"q32pcx: .*/bad\d\d\.pcx: module: Format de fichier inconnu, 821/1/\d", line)]
                self.assertEqual(len(failed), len(bad), result.stderr)
                english = [line for line in lines if re.fullmatch(
                    r"q32pcx: .*/bad\d\d\.pcx: not a PCX file \(.*\)", line)]
                self.assertEqual(len(english), len(bad), result.stderr)
                done = [line for line in lines if " -> " in line]
                self.assertEqual(len(done), good)
                self.assertEqual(len(lines), 2 * len(bad) + good + 2, result.stderr)  # and the skipped one
                for name in os.listdir(self.path("out")):
                    if name != "netpbm-bw-1bit.ppm":
                        os.remove(os.path.join(self.path("out"), name))

    def test_the_summary_counts_the_pages_of_a_dcx_input(self):
        # Three pages: the first left alone by -n, the second converted, the third damaged.
        dcx = self.path("pages.dcx")
        made = run(*[os.path.join(base.SAMPLES, n) for n in SAMPLE_NAMES[:3]], "--dcx", dcx)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(dcx, "r+b") as f:
            third = struct.unpack("<I", f.read(16)[12:16])[0]
            f.seek(third)
            f.write(b"\x00")
        os.mkdir(self.path("out"))
        single = os.path.join(base.SAMPLES, SAMPLE_NAMES[3])
        for jobs in ("1", "2"):
            with self.subTest(jobs=jobs):
                with open(os.path.join(self.path("out"), "pages-1.ppm"), "wb") as f:
                    f.write(b"old")
                result = run(dcx, single, "-o", self.path("out"), "--to", "ppm", "-n", "-j", jobs, "--verbose")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.splitlines()[-1], "2 converted, 1 failed, 1 skipped",
                                 result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("out"))),
                                 sorted(["pages-1.ppm", "pages-2.ppm", os.path.splitext(SAMPLE_NAMES[3])[0] + ".ppm"]))
                for name in os.listdir(self.path("out")):
                    os.remove(os.path.join(self.path("out"), name))

    def test_workers_run_the_jobs_the_tool_planned(self):
        # On Windows each worker is the tool started again. It is handed the jobs the tool
        # planned and plans nothing itself: a tree changed after the plan (the tool holds
        # its workers back until the test has changed it) changes no job. A worker that
        # walked the tree again would find e.pcx, and a.pcx gone.
        if base.NATIVE:
            self.skipTest("natively the workers are forked from the plan itself")
        sample = slurp(os.path.join(base.SAMPLES, "netpbm-16colors-4planes.pcx"))
        src, out, hold = self.path("src"), self.path("out"), self.path("hold")
        os.mkdir(src)
        os.mkdir(out)
        for name in ("a", "b", "c", "d"):
            with open(os.path.join(src, name + ".pcx"), "wb") as f:
                f.write(sample)
        tool = subprocess.Popen([*base.TOOL, "convert", "-r", src, "-o", out, "--to", "ppm", "-j", "2",
                                 "--verbose"], stderr=subprocess.PIPE, text=True,
                                env=dict(os.environ, Q32PCX_HOLD_WORKERS=hold))
        try:
            deadline = time.time() + 120
            while not os.path.exists(hold) and tool.poll() is None and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(hold), "the tool never held its workers")
            os.remove(os.path.join(src, "a.pcx"))
            with open(os.path.join(src, "e.pcx"), "wb") as f:
                f.write(sample)
            os.remove(hold)
            stderr = tool.communicate(timeout=300)[1]
        finally:
            if tool.poll() is None:
                tool.kill()
                tool.communicate()
        self.assertEqual(tool.returncode, 1, stderr)
        self.assertRegex(stderr, r"q32pcx: %s: cannot open" % re.escape(os.path.join(src, "a.pcx")))
        self.assertEqual(stderr.splitlines()[-1], "3 converted, 1 failed, 0 skipped", stderr)
        self.assertEqual(sorted(os.listdir(out)), ["b.ppm", "c.ppm", "d.ppm"])

    def test_a_worker_that_cannot_read_its_jobs_fails_and_plans_nothing(self):
        # What names the records (Q32PCX_WORKER_SLICE=K/N:HANDLE:LENGTH) is the tool's; one
        # that names none, or a handle this process does not hold, ends the worker with
        # the reason, its jobs unanswered (the tool then fails each), nothing converted.
        if base.NATIVE:
            self.skipTest("natively the workers are forked, handed nothing by name")
        paths = self.inputs()[:3]
        for value, reason in (("0/2:12345678:64", "cannot read the records of its jobs"),
                              ("0/2:9:0", "named as no handle and length"),
                              ("0/2:x", "named as no handle and length"),
                              ("1/2:9:64:", "named as no handle and length")):
            with self.subTest(value=value):
                out = self.path("out-" + str(len(os.listdir(self.dir))))
                os.mkdir(out)
                result = run(*paths, "-o", out, "--to", "ppm",
                             env=dict(os.environ, Q32PCX_WORKER_SLICE=value))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("q32pcx convert: a worker: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(out), [])

    def copies(self, count, bad_every=0):
        """count small PCX files of their own names, every bad_every-th of them damaged."""
        sample = slurp(os.path.join(base.SAMPLES, "netpbm-16colors-4planes.pcx"))
        paths, bad = [], []
        for i in range(count):
            damaged = bad_every and i % bad_every == 2
            paths.append(self.path("%s%03d.pcx" % ("bad" if damaged else "f", i)))
            with open(paths[-1], "wb") as f:
                f.write(b"no image here" * 30 if damaged else sample)
            if damaged:
                bad.append(paths[-1])
        return paths, bad

    @native_only
    def test_a_long_batch_keeps_each_files_messages_together(self):
        # Enough files that each worker is handed several at once, and that what each
        # writes outgrows the point where its messages start again: every message still
        # comes out with its own file's, whole, and each file is told of once.
        paths, bad = self.copies(400, bad_every=7)
        os.mkdir(self.path("out"))
        result = run(*paths, "-o", self.path("out"), "--to", "ppm", "-j", "2", "--verbose")
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[-1], "%d converted, %d failed, 0 skipped" % (len(paths) - len(bad), len(bad)))
        told = {}
        for at, line in enumerate(lines[:-1]):
            english = re.fullmatch(r"q32pcx: (.*): not a PCX file \(.*\)", line)
            if english:
                told[english.group(1)] = told.get(english.group(1), 0) + 1
                self.assertRegex(lines[at + 1], r"q32pcx: %s: module: Format de fichier inconnu, 821/1/\d"
                                 % re.escape(english.group(1)))
        self.assertEqual(told, {path: 1 for path in bad})
        done = sorted(line[len("q32pcx: "):].split(" -> ")[0] for line in lines if " -> " in line)
        self.assertEqual(done, sorted(set(paths) - set(bad)), result.stderr)
        self.assertEqual(len(lines), 2 * len(bad) + len(done) + 1, result.stderr)

    @sends_signals
    def test_a_worker_that_ends_fails_its_file_and_its_other_files_convert(self):
        # The first file stalls its worker, which is then killed: that file fails with the
        # reason, and the files the worker was handed with it are converted by the other.
        fifo = self.path("a-stalled.ppm")
        os.mkfifo(fifo)
        paths, _ = self.copies(60)
        os.mkdir(self.path("out"))
        tool = subprocess.Popen([*base.TOOL, "convert", fifo, *paths, "-o", self.path("out"), "--to", "ppm",
                                 "-j", "2", "--verbose"], stderr=subprocess.PIPE, text=True)
        with open(fifo, "wb") as feed:  # opened once a worker opens it to read
            feed.write(b"P6\n")
            feed.flush()
            holder = None
            deadline = time.time() + 30
            while holder is None and time.time() < deadline:
                for worker in subprocess.run(["pgrep", "-P", str(tool.pid)], capture_output=True,
                                             text=True).stdout.split():
                    try:
                        links = [os.readlink("/proc/%s/fd/%s" % (worker, fd))
                                 for fd in os.listdir("/proc/%s/fd" % worker)]
                    except OSError:
                        continue
                    if fifo in links:
                        holder = int(worker)
            self.assertIsNotNone(holder, "no worker holds the stalled file")
            os.kill(holder, signal.SIGKILL)
            stderr = tool.communicate(timeout=120)[1]
        self.assertEqual(tool.returncode, 1, stderr)
        self.assertIn("q32pcx: %s: the worker process converting it ended by signal %d" % (fifo, signal.SIGKILL),
                      stderr)
        self.assertEqual(stderr.splitlines()[-1], "%d converted, 1 failed, 0 skipped" % len(paths), stderr)
        self.assertEqual(sorted(n for n in os.listdir(self.path("out")) if not n.startswith(".")),
                         sorted(os.path.basename(p)[:-3] + "ppm" for p in paths))

    @native_only
    def test_workers_are_processes_and_default_to_the_cores(self):
        # Stalled on FIFOs, the batch shows how many conversions run at once.
        cores = len(os.sched_getaffinity(0))
        fifos = []
        for i in range(3):
            fifos.append(self.path("in%d.ppm" % i))
            os.mkfifo(fifos[-1])
        os.mkdir(self.path("out"))
        for jobs, want in (("2", 2), (None, min(3, cores)), ("1", 1)):
            with self.subTest(jobs=jobs):
                tool = subprocess.Popen([*base.TOOL, "convert", *fifos, "-o", self.path("out"), "--to", "ppm",
                                         *(("-j", jobs) if jobs else ())], stderr=subprocess.PIPE)
                time.sleep(0.5)
                children = subprocess.run(["pgrep", "-P", str(tool.pid)], capture_output=True, text=True)
                workers = len(children.stdout.split())
                for fifo in fifos:
                    with open(fifo, "wb") as feed:
                        feed.write(b"P6\n1 1\n255\n\x01\x02\x03")
                tool.wait(60)
                tool.stderr.close()
                self.assertEqual(tool.returncode, 0)
                self.assertEqual(workers if want > 1 else 0, want if want > 1 else 0)


def start_on_terminal(args, columns=None, env=None):
    """The tool's convert on a pseudo-terminal of the given width: (pid, master)."""
    return base.on_terminal(["convert", *args], columns, env)


def read_until_done(master, pid):
    shown = base.read_terminal(master)
    _, status = os.waitpid(pid, 0)
    return shown, status


def bar_lines(shown):
    """What each drawing of the bar left on the line."""
    text = shown.decode("utf-8", "replace").replace("\x1b[K", "")
    return [part for part in re.split(r"[\r\n]", text) if "%" in part]


class Terminal(ToolCase):
    W, H = 600, 400

    def feed_slowly(self, fifo, master):
        """Rows into the FIFO, a few milliseconds apart; returns what the terminal showed."""
        shown = b""
        with open(fifo, "wb") as feed:
            feed.write(b"P6\n%d %d\n255\n" % (self.W, self.H))
            row = bytes(self.W * 3)
            for _ in range(self.H):
                feed.write(row)
                feed.flush()
                while select.select([master], [], [], 0.004)[0]:
                    try:
                        shown += os.read(master, 4096)
                    except OSError:  # the tool has ended, its terminal with it
                        return shown
        return shown

    def batch_on_terminal(self, name, jobs, columns=None, env=None):
        fifo = self.path(name)
        os.mkfifo(fifo)
        os.makedirs(self.path("out"), exist_ok=True)
        sample = os.path.join(base.SAMPLES, "netpbm-bw-1bit.pcx")
        pid, master = start_on_terminal([sample, fifo, "-o", self.path("out"), "--to", "ppm", "-j", jobs],
                                        columns, env)
        time.sleep(0.6)  # the batch has run long enough for its bar
        shown = self.feed_slowly(fifo, master)
        rest, status = read_until_done(master, pid)
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status)
        return shown + rest

    @native_only
    def test_the_bar_shows_the_files_place_and_the_summary_ends_the_batch(self):
        for jobs, place in (("1", "2/2 "), ("2", "1/2 ")):
            with self.subTest(jobs=jobs):
                shown = self.batch_on_terminal("in-%s.ppm" % jobs, jobs)
                self.assertTrue(any(line.startswith(place) for line in bar_lines(shown)), shown[-300:])
                self.assertTrue(shown.endswith(b"2 converted, 0 failed, 0 skipped\r\n"), shown[-200:])

    @native_only
    def test_the_bar_fits_the_terminal_and_shortens_long_names(self):
        long_name = "a-very-long-name-" + "é" * 40 + "-of-a-photograph.ppm"
        env = dict(os.environ, COLUMNS="50")
        for columns, environment in ((40, None), (None, env), (12, None)):
            with self.subTest(columns=columns, env=bool(environment)):
                shown = self.batch_on_terminal(long_name if columns != 12 else "x.ppm", "1", columns, environment)
                width = columns or 50
                lines = bar_lines(shown)
                self.assertTrue(lines, shown[-300:])
                for line in lines:
                    self.assertLessEqual(len(line), width - 1, line)
                if columns == 40:
                    self.assertTrue(any("..." in line and line.endswith("%") for line in lines), lines)
                for name in os.listdir(self.dir):
                    if name.endswith(".ppm"):
                        os.remove(self.path(name))

    @native_only
    def test_a_dumb_terminal_gets_no_escapes(self):
        shown = self.batch_on_terminal("d.ppm", "1", 60, dict(os.environ, TERM="dumb"))
        self.assertIn(b"%", shown)
        self.assertNotIn(b"\x1b", shown)


class Signals(ToolCase):
    @sends_signals
    def test_a_signal_to_the_tool_ends_its_workers_and_their_temporaries(self):
        fifos = [self.path("s%d.ppm" % i) for i in range(3)]
        for fifo in fifos:
            os.mkfifo(fifo)
        os.mkdir(self.path("out"))
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=signal.Signals(number).name):
                tool = subprocess.Popen([*base.TOOL, "convert", *fifos, "-o", self.path("out"), "--to", "ppm",
                                         "-j", "3"], stderr=subprocess.PIPE, preexec_fn=base.no_core_dump)
                feeds = []
                for fifo in fifos:
                    feed = open(fifo, "wb")
                    feed.write(b"P6\n100 100\n255\n" + bytes(300 * 50))
                    feed.flush()
                    feeds.append(feed)
                deadline = time.time() + 30
                while len(os.listdir(self.path("out"))) < 3 and time.time() < deadline:
                    time.sleep(0.01)
                self.assertEqual(len(os.listdir(self.path("out"))), 3, "three temporaries")
                workers = subprocess.run(["pgrep", "-P", str(tool.pid)], capture_output=True,
                                         text=True).stdout.split()
                self.assertEqual(len(workers), 3)
                tool.send_signal(number)  # to the tool alone, not its process group
                tool.wait(60)
                tool.stderr.close()
                for feed in feeds:
                    try:
                        feed.close()
                    except BrokenPipeError:
                        pass
                self.assertEqual(tool.returncode, -number)
                self.assertEqual(os.listdir(self.path("out")), [])
                for worker in workers:
                    self.assertFalse(os.path.exists("/proc/%s" % worker), "worker %s left running" % worker)


    @sends_signals
    def test_a_signal_clears_the_batch_bar_before_the_tool_ends_by_it(self):
        fifos = [self.path("t%d.ppm" % i) for i in range(2)]
        for fifo in fifos:
            os.mkfifo(fifo)
        os.mkdir(self.path("out"))
        pid, master = start_on_terminal([*fifos, "-o", self.path("out"), "--to", "ppm", "-j", "2"])
        feeds = [open(fifo, "wb") for fifo in fifos]
        shown = b""
        deadline = time.time() + 30
        while b"0/2" not in shown and time.time() < deadline:  # the batch's bar, waiting
            if select.select([master], [], [], 0.1)[0]:
                shown += os.read(master, 4096)
        self.assertIn(b"0/2", shown)
        os.kill(pid, signal.SIGTERM)
        rest, status = read_until_done(master, pid)
        for feed in feeds:
            try:
                feed.close()
            except BrokenPipeError:
                pass
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM, status)
        self.assertTrue((shown + rest).endswith(b"\r\x1b[K"), (shown + rest)[-80:])
        self.assertEqual(os.listdir(self.path("out")), [])


class FailedWrites(ToolCase):
    @native_only
    def test_every_format_gives_the_systems_reason(self):
        src = self.path("wide.ppm")
        with open(src, "wb") as f:
            f.write(b"P6\n300 200\n255\n" + random.Random(8).randbytes(300 * 200 * 3))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

        for ext in with_png(("pcx", "png", "ppm")):
            with self.subTest(ext=ext, output="file"):
                out = self.path("big." + ext)
                result = subprocess.run([*base.TOOL, "convert", src, out], capture_output=True, text=True,
                                        preexec_fn=limited)
                self.assertEqual(result.returncode, 1)
                self.assertIn("write error: File too large (output %s)" % out, result.stderr)
                self.assertFalse(os.path.exists(out))
            with self.subTest(ext=ext, output="/dev/full"):
                with open("/dev/full", "wb") as full:
                    result = subprocess.run([*base.TOOL, "convert", src, "-", "--to", ext], stdout=full,
                                            stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertIn("write error: No space left on device (standard output)", result.stderr)
        self.assertNoStrayFiles(keep=["wide.ppm"])


class FullDisks(ToolCase):
    """A full disk ends a batch: every output after it would fail alike. Other output
    failures (a read-only disk, a file too large) fail their file alone."""
    COUNT = 64  # enough that -j 4 hands out jobs a few at a time: those in hand are left too
    STOP = re.compile(r"^q32pcx: the disk is full: the batch stops, (\d+) inputs? not converted$", re.M)
    # The system's words for each trouble, natively and under Wine.
    REASONS = {"full disk": "write error: (?:No space left on device|Disk full)",
               "read-only disk": "cannot create the file: (?:Read-only file system|Access denied)",
               "file too large": "write error: File too large"}

    def inputs(self):
        """COUNT PPM files of noise in src/, each a little under a page of tmpfs as PPM or
        PCX, and the list of their names."""
        rng = random.Random(31)
        os.mkdir(self.path("src"))
        paths = []
        for i in range(self.COUNT):
            paths.append(self.write("src/in%02d.ppm" % i, b"P6\n32 31\n255\n" +
                                    bytes(rng.randrange(256) for _ in range(32 * 31 * 3))))
        with open(self.path("list"), "w") as f:
            f.write("".join(p + "\n" for p in paths))
        return paths

    def small_disk(self, name, kib, *options):
        """A tmpfs of kib KiB at name, unmounted after the test."""
        place = self.path(name)
        os.mkdir(place)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", ",".join(["size=%dk" % kib, *options]),
                                  "tmpfs", place], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs (as root it can): " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", place])
        return place

    def test_a_full_disk_ends_the_batch_and_other_write_failures_do_not(self):
        paths = self.inputs()
        named = {"operands": paths, "-r": ["-r", self.path("src")], "--files-from": ["--files-from", self.path("list")]}
        # (what fails, how the inputs are named, workers, format). A file too large with
        # one worker only: the limit would cut the workers' own message files too.
        cases = [("full disk", naming, jobs, ext) for naming in named for jobs in ("1", "4")
                 for ext in ("ppm", "pcx")]
        cases += [("read-only disk", "operands", jobs, ext) for jobs in ("1", "4") for ext in ("ppm", "pcx")]
        cases += [("file too large", "operands", "1", ext) for ext in ("ppm", "pcx")]
        for what, naming, jobs, ext in cases:
            with self.subTest(what=what, naming=naming, jobs=jobs, ext=ext):
                limited = None
                name = "out-%s-%s-%s-%s" % (what.split()[0], naming.strip("-"), jobs, ext)
                if what == "full disk":
                    out = self.small_disk(name, 40)  # ten outputs of a page each, less what tmpfs keeps
                elif what == "read-only disk":
                    out = self.small_disk(name, 40, "ro")
                else:
                    if not base.NATIVE:
                        self.skipTest("the file size limit is the tool's own process's")
                    out = self.path(name)
                    os.mkdir(out)

                    def limited():
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                        resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))
                result = subprocess.run([*base.TOOL, "convert", *named[naming], "-o", out, "--to", ext,
                                         "-j", jobs, "-v"],
                                        capture_output=True, text=True, preexec_fn=limited, timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr)
                left = self.STOP.findall(result.stderr)
                failed = sorted(set(re.findall(r"^q32pcx: (\S+): %s \(output " % self.REASONS[what],
                                               result.stderr, re.M)))
                summary = re.search(r"^(\d+) converted, (\d+) failed, 0 skipped$", result.stderr, re.M)
                self.assertTrue(summary, result.stderr)
                written = sorted(os.listdir(out))
                self.assertEqual([n for n in written if not re.fullmatch(r"in\d\d\." + ext, n)], [],
                                 "a temporary left behind")
                self.assertEqual((int(summary.group(1)), int(summary.group(2))), (len(written), len(failed)))
                if what == "full disk":
                    self.assertEqual(len(left), 1, result.stderr)
                    self.assertGreater(int(left[0]), 0)
                    self.assertGreater(len(written), 0)
                    self.assertEqual(len(written) + len(failed) + int(left[0]), self.COUNT, result.stderr)
                else:
                    self.assertEqual(left, [], result.stderr)
                    self.assertEqual((written, len(failed)), ([], self.COUNT))
                # What was written before the disk filled is whole.
                for name in written:
                    back = self.path("back.ppm")
                    self.convert_ok(os.path.join(out, name), back)
                    self.assertEqual(base.read_pnm(back), base.read_pnm(self.path("src/" + name[:-3] + "ppm")),
                                     name)


def main():
    base.main()



class AcrossMachines(ToolCase):
    @native_only
    def test_the_gnu_parallel_recipe_runs_on_this_machine(self):
        """docs/batches.md's recipe for many machines, with -S : for this one: q32pcx
        found by name on the PATH, as each machine's own install is."""
        import shutil
        if not shutil.which("parallel"):
            self.skipTest("GNU parallel is not installed (scripts/install-deps.sh installs it)")
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "docs", "batches.md")) as f:
            recipe = re.search(r"^(parallel -S : .*)$", f.read(), re.M).group(1)
        os.makedirs(self.path("bin"))
        os.symlink(base.TOOL[-1], self.path("bin/q32pcx"))
        os.makedirs(self.path("scans"))
        names = ["netpbm-bw-1bit", "pillow-rgb-24bit", "netpbm-16colors-4planes"]
        for name in names:
            shutil.copy(os.path.join(base.SAMPLES, name + ".pcx"), self.path("scans"))
        env = dict(os.environ, PATH=self.path("bin") + os.pathsep + os.environ["PATH"])
        done = subprocess.run(["bash", "-c", "parallel --will-cite " + recipe[len("parallel "):]],
                              capture_output=True, text=True, cwd=self.dir, env=env, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(n + ".png" for n in names))
        for name in names:
            # The same pixels as the tool converting the file itself.
            want = self.path(name + ".ppm")
            self.assertEqual(run(os.path.join(base.SAMPLES, name + ".pcx"), want).returncode, 0)
            self.assertEqual(base.read_png(self.path("out/" + name + ".png"))[:3], base.read_pnm(want))

if __name__ == "__main__":
    main()

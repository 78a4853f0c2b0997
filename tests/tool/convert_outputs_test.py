#!/usr/bin/env python3
"""End-to-end tests of where `q32pcx convert` writes and how a run that cannot finish
ends: outputs compared with the inputs by file identity, a full disk, names at the
system's limits, Ctrl-C. Both lanes run them; under Wine (--runner-arg ...) the cases
of Windows' own rules (case ignored, backslashes, whole paths of at most 259
characters, console control events) are checked too.
Usage: convert_outputs_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg ARG]...
"""
import glob
import json
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest as base  # noqa: E402  (the decoders and the test case)
from tooltest import ToolCase, read_pnm, slurp  # noqa: E402

WINDOWS = False  # the tool is the windows lane's, run under Wine
RUNNER = []      # the command that runs it there (empty natively)


def run(*args, cwd=None, **popen):
    return subprocess.run([*base.TOOL, "convert", *args], capture_output=True, text=True,
                          cwd=cwd, timeout=300, **popen)


def sample(name):
    return os.path.join(base.SAMPLES, name)


def keep_wine_server():
    """Under Wine: a server already running, so that a limit set on the next Wine
    process is not inherited by a server it would start (the server writes the prefix's
    registry files)."""
    if WINDOWS:
        subprocess.run([*base.TOOL, "--help"], capture_output=True, timeout=300)


# ---- outputs against inputs, by identity -------------------------------------------------------


class Identity(ToolCase):
    def setUp(self):
        super().setUp()
        os.mkdir(self.path("sub"))
        shutil.copy(sample("netpbm-rgb-24bit.pcx"), self.path("a.pcx"))
        shutil.copy(sample("netpbm-bw-1bit.pcx"), self.path("sub/A.pcx"))
        with open(self.path("a.ppm"), "wb") as f:
            f.write(b"P6\n1 1\n255\nabc")
        self.originals = {n: slurp(self.path(n)) for n in ("a.pcx", "sub/A.pcx", "a.ppm")}

    def assertInputsKept(self):
        for name, data in self.originals.items():
            self.assertEqual(slurp(self.path(name)), data, name + " was written over")

    def test_an_output_that_names_its_input_another_way_is_refused(self):
        os.link(self.path("a.pcx"), self.path("hard.pcx"))
        os.symlink("a.pcx", self.path("soft.pcx"))
        names = ["./a.pcx", "sub/../a.pcx", "hard.pcx", "soft.pcx"]
        if WINDOWS:
            names += [".\\a.pcx", "A.PCX", "SUB\\..\\a.PCX"]
        for out in names:
            with self.subTest(out=out):
                result = run("a.pcx", out, cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("the output would replace the input", result.stderr)
                self.assertInputsKept()
                self.assertNoStrayFiles(keep=["a.pcx", "a.ppm", "sub", "hard.pcx", "soft.pcx"])

    def test_standard_streams_on_an_input_are_refused_and_nothing_is_touched(self):
        # Standard input or output open on a file is that file: as a named output would,
        # writing it would destroy an input of the run.
        hard = self.path("hard.ppm")
        os.link(self.path("a.ppm"), hard)
        cases = [  # arguments, standard input, standard output, the reason
            (["-", "a.ppm", "--grey"], "a.ppm", None, "the output would replace the input"),
            (["-", "hard.ppm"], "a.ppm", None, "the output would replace the input"),
            (["a.ppm", "-", "--to", "pgm"], None, "a.ppm", "standard output is the file a.ppm"),
            (["a.ppm", "-", "--to", "ppm"], None, "hard.ppm", "standard output is the file a.ppm"),
            (["-", "-", "--to", "ppm"], "a.ppm", "hard.ppm", "standard output is the file standard input reads"),
        ]
        for args, stdin, stdout, reason in cases:
            with self.subTest(args=args, stdin=stdin, stdout=stdout):
                with open(self.path(stdin) if stdin else os.devnull, "rb") as given, \
                        open(self.path(stdout), "r+b") if stdout else open(os.devnull, "wb") as out:
                    result = subprocess.run([*base.TOOL, "convert", *args], stdin=given, stdout=out,
                                            stderr=subprocess.PIPE, text=True, cwd=self.dir,
                                            timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertInputsKept()
                self.assertNoStrayFiles(keep=["a.pcx", "a.ppm", "sub", "hard.ppm"])

    def test_a_batch_never_writes_over_one_of_its_inputs(self):
        # ./A.ppm (from sub/A.pcx) and ./a.ppm (from a.ppm) are one file where case is
        # ignored: two outputs of one place, refused before anything is written.
        result = run("sub/A.pcx", "a.ppm", "-o", ".", "--to", "ppm", cwd=self.dir)
        self.assertInputsKept()
        if WINDOWS:
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("two inputs would both be written to", result.stderr)
            self.assertNoStrayFiles(keep=["a.pcx", "a.ppm", "sub"])
        else:
            # Two files natively: A.ppm is made, a.ppm is its own input and refused.
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("the output would replace the input", result.stderr)
            self.assertEqual(read_pnm(self.path("A.ppm"))[:2], (45, 23))

    def test_an_output_that_is_another_input_of_the_run_is_refused(self):
        # h.pnm is a.ppm under another name: the output of sub/a.pcx, ./a.ppm, would
        # destroy the run's second input; that input's own output, h.ppm, is made.
        os.rename(self.path("sub/A.pcx"), self.path("sub/a.pcx"))
        os.link(self.path("a.ppm"), self.path("h.pnm"))
        result = run("sub/a.pcx", "h.pnm", "-o", ".", "--to", "ppm", cwd=self.dir)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("sub/a.pcx: the output ./a.ppm would replace h.pnm, an input of this run",
                      result.stderr)
        self.assertEqual(slurp(self.path("a.ppm")), self.originals["a.ppm"])
        self.assertEqual(read_pnm(self.path("h.ppm")), (1, 1, b"abc"))
        self.assertNoStrayFiles(keep=["a.pcx", "a.ppm", "sub", "h.pnm", "h.ppm"])

    def test_two_outputs_of_one_place_are_refused_before_anything_is_written(self):
        os.mkdir(self.path("out"))
        cases = [("a.pcx", "a.pcx")]
        if WINDOWS:
            cases += [("a.pcx", "sub/A.pcx"), ("a.pcx", "sub\\A.PCX")]
        for inputs in cases:
            with self.subTest(inputs=inputs):
                result = run(*inputs, "-o", "out", "--to", "ppm", cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("two inputs would both be written to", result.stderr)
                self.assertEqual(os.listdir(self.path("out")), [])


# ---- a full disk, a file-size limit ------------------------------------------------------------


def wide_ppm(path):
    with open(path, "wb") as f:
        f.write(b"P6\n300 200\n255\n" + random.Random(8).randbytes(300 * 200 * 3))


def disk_full():
    """The system's reason for a full disk, in each lane's words: natively strerror's;
    under Wine the text of ERROR_DISK_FULL (where the C runtime's errno said EINVAL,
    "Invalid argument")."""
    return "Disk full" if WINDOWS else "No space left on device"


class WriteErrors(ToolCase):
    def setUp(self):
        super().setUp()
        wide_ppm(self.path("wide.ppm"))

    def test_standard_output_on_a_full_device_gives_the_reason(self):
        cases = [(self.path("wide.ppm"), "ppm"), (self.path("wide.ppm"), "pcx"),
                 (sample("netpbm-rgb-24bit.pcx"), "ppm"), ("-", "ppm")]
        if base.HAVE_PNG:
            cases.append((self.path("wide.ppm"), "png"))
        for source, to in cases:
            with self.subTest(source=os.path.basename(source), to=to):
                with open("/dev/full", "wb") as full, open(self.path("wide.ppm"), "rb") as feed:
                    result = subprocess.run([*base.TOOL, "convert", source, "-", "--to", to],
                                            stdin=feed, stdout=full, stderr=subprocess.PIPE,
                                            text=True, timeout=300)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("write error: " + disk_full() + " (standard output)", result.stderr)
                self.assertNoStrayFiles(keep=["wide.ppm"])

    def test_a_file_size_limit_gives_the_reason_and_keeps_the_old_output(self):
        # Every write past 20000 bytes fails (EFBIG), the way a full disk fails them. Wine
        # has no Windows error of its own for EFBIG: it gives ERROR_GEN_FAILURE. A small PCX
        # file goes through memory natively (the tool's write fails), on Windows the module
        # writes it and reports the failure itself.
        # A buffered write cut short there has no reason at all: the tool says what
        # Microsoft's C runtime says of one, no space left.
        too_large = "General failure" if WINDOWS else "File too large"
        reasons = {"big.pcx": "823/4/4" if WINDOWS else "write error: " + too_large,
                   "big.ppm": "write error: " + too_large}
        if base.HAVE_PNG:
            reasons["big.png"] = "write error: " + ("No space left on device" if WINDOWS else too_large)

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

        for out, reason in reasons.items():
            with self.subTest(out=out):
                with open(self.path(out), "wb") as f:
                    f.write(b"precious")
                keep_wine_server()
                result = run(self.path("wide.ppm"), self.path(out), preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertNotIn("Invalid argument", result.stderr)
                self.assertEqual(slurp(self.path(out)), b"precious")
                os.remove(self.path(out))
                self.assertNoStrayFiles(keep=["wide.ppm"])

    def test_a_full_file_system_gives_the_reason(self):
        # A real full disk: a 64 KB tmpfs, where the machine lets us mount one (root).
        full = self.path("full")
        os.mkdir(full)
        if shutil.which("mount") is None or os.geteuid() != 0 or subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                capture_output=True).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", full], capture_output=True)
        pcx = "823/4/4" if WINDOWS else "write error: " + disk_full()
        cases = [("big.ppm", "write error: " + disk_full()), ("big.pcx", pcx)]
        if base.HAVE_PNG:
            cases.append(("big.png", "write error: "))
        for out, reason in cases:
            with self.subTest(out=out):
                result = run(self.path("wide.ppm"), os.path.join(full, out))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertNotIn("Invalid argument", result.stderr)
                self.assertEqual(os.listdir(full), [])


# ---- streams: looked at first, copied no further than their image --------------------------------


def limited_files():
    """For the tool's process: no file beyond 8 MB (a write past it fails, EFBIG)."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (8 << 20, 8 << 20))


def endless(data):
    """A command that writes data and then zeros without end, for the tool's standard input."""
    return ["sh", "-c", 'cat "$0"; exec cat /dev/zero', data]


class Streams(ToolCase):
    def tool(self, *args, stdin=subprocess.DEVNULL):
        keep_wine_server()
        return subprocess.run([*base.TOOL, *args], stdin=stdin, capture_output=True, text=True,
                              cwd=self.dir, timeout=300, preexec_fn=limited_files)

    def test_what_shows_no_image_is_refused_before_anything_is_copied(self):
        cases = [("convert", "-", "x.ppm"), ("convert", "-", "x.pcx"), ("info", "-"),
                 ("info", "--json", "-")]
        if not WINDOWS:
            cases += [("convert", "/dev/zero", "x.ppm"), ("convert", "/dev/zero", "-", "--to", "pcx")]
        for args in cases:
            with self.subTest(args=args), open("/dev/zero", "rb") as zeros:
                result = self.tool(*args, stdin=zeros)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(": not an image q32pcx reads", result.stderr)
                self.assertNoStrayFiles()

    def test_a_stream_is_copied_no_further_than_its_image_reaches(self):
        # Each image followed by zeros without end: read as the image alone is, under a
        # file-size limit that a copy of the stream would pass at once.
        shutil.copy(sample("netpbm-bw-1bit.pcx"), self.path("bw.pcx"))
        shutil.copy(sample("netpbm-rgb-24bit.pcx"), self.path("rgb.pcx"))
        shutil.copy(sample("source/rgb.ppm"), self.path("rgb.ppm"))
        pages = [slurp(self.path("rgb.pcx")), slurp(self.path("bw.pcx"))]
        table = struct.pack("<III", 987654321, 4100, 4100 + len(pages[0])).ljust(4100, b"\0")
        with open(self.path("two.dcx"), "wb") as f:
            f.write(table + pages[0] + pages[1])
        with open(self.path("plain.pgm"), "w") as f:
            f.write("P2\n# grey levels in text\n3 2\n255\n0 10 20\n30  40\n255\n")
        cases = [("bw.pcx", "ppm", ()), ("rgb.pcx", "pcx", ("--colors", "256")),
                 ("two.dcx", "ppm", ("--page", "2")), ("rgb.ppm", "pgm", ("--grey",)),
                 ("plain.pgm", "pbm", ("--threshold", "25"))]
        if base.HAVE_PNG:
            self.assertEqual(self.tool("convert", "rgb.pcx", "rgb.png").returncode, 0)
            cases.append(("rgb.png", "ppm", ("--colors", "16")))
        for name, to, options in cases:
            with self.subTest(input=name, to=to):
                want = self.tool("convert", name, "want." + to, *options)
                self.assertEqual(want.returncode, 0, want.stderr)
                feed = subprocess.Popen(endless(self.path(name)), stdout=subprocess.PIPE)
                got = self.tool("convert", "-", "got." + to, *options, stdin=feed.stdout)
                feed.stdout.close()
                feed.kill()
                feed.wait()
                self.assertEqual(got.returncode, 0, got.stderr)
                self.assertEqual(slurp(self.path("got." + to)), slurp(self.path("want." + to)))
                os.remove(self.path("got." + to))
                os.remove(self.path("want." + to))

    def test_a_copy_that_cannot_be_written_gives_the_reason_and_leaves_nothing(self):
        # A PCX file of 2 MB on standard input, scratch files limited to 64 KB.
        data = random_pcx(1000, 600, 5)
        scratch = scratch_directory() or self.path("tmp")
        os.makedirs(scratch, exist_ok=True)

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

        for args in (["convert", "-", "out.ppm"], ["info", "-"]):
            with self.subTest(command=args[0]):
                keep_wine_server()
                result = subprocess.run([*base.TOOL, *args], input=data, capture_output=True,
                                        cwd=self.dir, timeout=300, preexec_fn=small_files,
                                        env=dict(os.environ, TMPDIR=scratch))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"-: cannot copy the input to a scratch file: ", result.stderr)
                self.assertNotIn(b"Invalid argument", result.stderr)
                self.assertEqual(lasting_scratch_files(scratch), [])
                self.assertNoStrayFiles(keep=["tmp"])

    def test_info_stopped_while_it_copies_leaves_nothing(self):
        if WINDOWS:
            # Under Wine the copy has a name in the prefix's Temp, which every test running
            # beside this one spools into too, so whose copy is whose cannot be told; the
            # copy is made with FILE_FLAG_DELETE_ON_CLOSE, which the system removes however
            # the process ends (test_a_spooled_input_leaves_nothing_behind... checks it alone).
            self.skipTest("the prefix's Temp is shared with the tests running beside this one")
        # A stream that stops midway and stays open: info waits for the rest, its copy
        # half made, when the signal comes.
        data = random_pcx(200, 100, 6)[:20000]
        scratch = scratch_directory() or self.path("tmp")
        os.makedirs(scratch, exist_ok=True)
        ending = signal.SIGINT if WINDOWS else signal.SIGTERM
        tool = subprocess.Popen([*base.TOOL, "info", "-"], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, TMPDIR=scratch))
        tool.stdin.write(data)
        tool.stdin.flush()
        ours = []
        for _ in range(600):
            ours = spooled_copies(tool.pid, scratch)
            if ours or tool.poll() is not None:
                break
            time.sleep(0.05)
        self.assertEqual(len(ours), 1, "the copy never showed")
        tool.send_signal(ending)
        tool.wait(120)
        tool.stdin.close()
        self.assertEqual(tool.returncode, -ending)
        # Wine's server removes it once the handles are gone.
        self.assertEqual(lasting_scratch_files(scratch), [], "the copy was left")

    def test_a_stream_named_as_a_file_gives_what_the_file_gives(self):
        # The same bytes as a file and through a pipe: the same pixels, the same block.
        inputs = ["netpbm-200colors-8bit.pcx", "netpbm-16colors-4planes.pcx", "pillow-rgb-24bit.pcx"]
        for name in inputs:
            with self.subTest(input=name):
                named = self.tool("info", "--json", sample(name))
                with open(sample(name), "rb") as f:
                    piped = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
                    streamed = self.tool("info", "--json", "-", stdin=piped.stdout)
                    piped.stdout.close()
                    piped.wait()
                self.assertEqual(streamed.returncode, 0, streamed.stderr)
                a, b = json.loads(named.stdout)[0], json.loads(streamed.stdout)[0]
                for facts in (a, b):  # where it came from, not what it holds
                    facts.pop("file"), facts.pop("fileName"), facts["dialog"].pop("fileName")
                self.assertEqual(b, a)


# ---- names at the limits -------------------------------------------------------------------------


class LongNames(ToolCase):
    SOURCE = "source/rgb.ppm"

    def whole(self, path):
        """The length of path as Windows completes it (Z:\\tmp\\... under Wine)."""
        return len(path) + 2 if WINDOWS else len(path)

    def named(self, directory, length):
        """A path in directory whose whole length (or, natively, file name) is length."""
        room = length - self.whole(os.path.join(directory, "")) if WINDOWS else length
        return os.path.join(directory, "n" * (room - 4) + ".ppm")

    def assertConverted(self, out):
        back = self.path("back.ppm")
        self.convert_ok(out, back)
        self.assertEqual(read_pnm(back), read_pnm(sample(self.SOURCE)))
        os.remove(back)

    def test_the_temporary_is_cut_to_the_limit_and_longer_names_are_refused(self):
        # The temporary adds 26 characters to the name: it is cut, never the reason a
        # name within the limits fails. The limit: natively 255 bytes of file name; on
        # Windows 255 characters of file name and 259 of whole path.
        limit = 259 if WINDOWS else 255
        for length in (limit - 30, limit - 10, limit):
            with self.subTest(length=length):
                out = self.named(self.dir, length)
                self.convert_ok(sample(self.SOURCE), out)
                self.assertConverted(out)
                os.remove(out)
                self.assertNoStrayFiles()
        unit = "characters" if WINDOWS else "bytes"
        refused = [("n" * 252 + ".ppm", "its name is too long (256 %s; the longest is 255)" % unit)]
        if WINDOWS:
            refused.append((self.named(self.dir, 260), "its path is too long (260 characters with "
                                                       "its directory; Windows takes at most 259)"))
        for out, message in refused:
            with self.subTest(out=out):
                result = run(sample(self.SOURCE), out, cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("cannot create the file: " + message, result.stderr)
                self.assertNoStrayFiles()

    def test_a_directory_too_long_for_a_temporary_is_said_so(self):
        if not WINDOWS:
            self.skipTest("natively only a file name's length is limited")
        # The output fits in 259 characters, a temporary of 26 more would not.
        deep = os.path.join(self.dir, "d" * (250 - self.whole(self.dir + "/") - 1))
        os.mkdir(deep)
        out = os.path.join(deep, "x.ppm")
        self.assertLessEqual(self.whole(out), 259)
        result = run(sample(self.SOURCE), out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("its directory's path is too long for a temporary name beside it", result.stderr)
        self.assertEqual(os.listdir(deep), [])


# ---- Ctrl-C -----------------------------------------------------------------------------------------


class Interrupt(ToolCase):
    W, H = 1000, 600  # a raster larger than one read-ahead buffer

    def setUp(self):
        if not WINDOWS and os.environ.get("Q32_TSAN"):
            # ThreadSanitizer holds an asynchronous signal back until the thread next
            # enters its runtime: a tool stalled in read() never sees it.
            self.skipTest("ThreadSanitizer defers signals; the other lanes send them")
        super().setUp()

    def test_ctrl_c_removes_the_temporary_and_exits_130(self):
        # Wine turns SIGINT into the console's CTRL_C_EVENT, run by the handlers the
        # program set; natively SIGINT itself (the shell's 130 is 128 + 2).
        for out in base.with_png(("s.pcx", "s.ppm", "s.png")):
            with self.subTest(out=out):
                with open(self.path("err.txt"), "w") as err:
                    tool = subprocess.Popen([*base.TOOL, "convert", "-", self.path(out)],
                                            stdin=subprocess.PIPE, stderr=err)
                    tool.stdin.write(b"P6\n%d %d\n255\n" % (self.W, self.H))
                    chunk = bytes(self.W * 3 * 8)
                    for _ in range(self.H // 8 - 1):  # until the temporary shows, never the last row
                        if any(n.startswith(".") for n in os.listdir(self.dir)) or tool.poll() is not None:
                            break
                        tool.stdin.write(chunk)
                        tool.stdin.flush()
                        time.sleep(0.002)
                    self.assertIsNone(tool.poll(), "the tool ended before Ctrl-C")
                    self.assertEqual(len([n for n in os.listdir(self.dir) if n.startswith(".")]), 1)
                    tool.send_signal(signal.SIGINT)
                    tool.wait(120)
                    try:
                        tool.stdin.close()
                    except BrokenPipeError:
                        pass
                self.assertEqual(tool.returncode, 130 if WINDOWS else -signal.SIGINT,
                                 slurp(self.path("err.txt")))
                os.remove(self.path("err.txt"))
                self.assertNoStrayFiles()

    def test_a_spooled_input_leaves_nothing_behind_however_the_tool_ends(self):
        # A PCX file on standard input is copied to a scratch file that the module then
        # reads; standard output, never read here, stalls the tool midway with that copy
        # open in the module's hands. Natively the copy has no name from the start, so
        # not even SIGKILL leaves it; on Windows it goes once its handles close.
        data = random_pcx(1000, 600, 3)
        scratch = scratch_directory() or self.path("tmp")
        os.makedirs(scratch, exist_ok=True)
        environment = dict(os.environ, TMPDIR=scratch)
        for ending in [signal.SIGINT] if WINDOWS else [signal.SIGINT, signal.SIGTERM, signal.SIGKILL]:
            with self.subTest(signal=ending.name), open(self.path("err.txt"), "w") as err:
                tool = subprocess.Popen([*base.TOOL, "convert", "-", "-", "--to", "ppm"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=err, env=environment)
                tool.stdin.write(data)
                tool.stdin.close()
                ours = []
                for _ in range(600):  # the copy complete, identified by its size
                    ours = spooled_copies(tool.pid, scratch, len(data))
                    if ours or tool.poll() is not None:
                        break
                    time.sleep(0.05)
                self.assertEqual(len(ours), 1, "the spooled copy never showed")
                if not WINDOWS:
                    self.assertEqual(os.listdir(scratch), [], "the copy has a name")
                time.sleep(0.5)  # the module reading it, the output stalled
                self.assertIsNone(tool.poll(), "the tool ended before the signal")
                tool.send_signal(ending)
                tool.wait(120)
                tool.stdout.close()
                self.assertEqual(tool.returncode, 130 if WINDOWS else -ending,
                                 slurp(self.path("err.txt")))
                # Wine's server removes it once the handles are gone.
                self.assertEqual(lasting_scratch_files(scratch), [], "the copy was left")


def spooled_copies(pid, scratch, size=None):
    """The tool's open files in the scratch directory (of that size, when given): natively
    found through its descriptors (the copy has no name), under Wine by their names."""
    if WINDOWS:
        return [n for n in os.listdir(scratch) if n.startswith(".q32pcx")
                and size in (None, os.path.getsize(os.path.join(scratch, n)))]
    found = {}
    descriptors = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(descriptors):
            link = os.path.join(descriptors, fd)
            status = os.stat(link)
            if os.readlink(link).startswith(scratch + "/") and size in (None, status.st_size):
                found[(status.st_dev, status.st_ino)] = link  # one file, perhaps open twice
    except OSError:  # the tool ended meanwhile
        pass
    return list(found.values())


def scratch_directory():
    """Where the tool spools what it cannot seek in: TMPDIR natively (the test sets it),
    under Wine the prefix's Temp (Wine sets TMP from its registry, not from ours)."""
    if not WINDOWS:
        return None
    prefix = RUNNER[RUNNER.index("--prefix") + 1]
    found = [d for d in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp"))
             if os.path.isdir(d)]
    return found[0] if found else None


def lasting_scratch_files(scratch):
    """The tool's scratch files in SCRATCH that stay. Under Wine the prefix's Temp is shared
    with the tests running beside this one, whose copies come and go in seconds: a name is
    counted only when it is still there after them."""
    def ours():
        return {n for n in os.listdir(scratch) if n.startswith(".q32pcx")}
    left = ours()
    deadline = time.monotonic() + 30
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left &= ours()
    return sorted(left)


def random_pcx(w, h, seed):
    """A 24-bit PCX file of random pixels (each byte its own run, as little packed as
    possible)."""
    r = random.Random(seed)
    header = bytearray(128)
    header[0:4] = b"\x0a\x05\x01\x08"
    header[4:16] = struct.pack("<HHHHHH", 0, 0, w - 1, h - 1, 72, 72)
    header[65:70] = struct.pack("<BHH", 3, w, 1)
    body = bytearray()
    for _ in range(h * 3 * w):
        v = r.randrange(256)
        body += bytes((0xC1, v)) if v >= 0xC0 else bytes((v,))
    return bytes(header + body)


def main():
    global WINDOWS, RUNNER
    args, rest = base.parse_args()
    RUNNER = args.runner_arg
    WINDOWS = bool(RUNNER)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

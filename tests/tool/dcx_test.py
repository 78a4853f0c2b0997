#!/usr/bin/env python3
"""End-to-end tests of DCX files and of damaged PCX files in q32pcx, run against the built
tool as a user runs it.

DCX files come from an independent writer (ImageMagick) and from this file (crafted
tables, hostile ones included); the DCX files the tool writes are read back by Pillow and
ImageMagick. Pixels are compared with the references of the read fixtures and decoded by
convert_test.py's own PNM reader.
Usage: dcx_test.py --tool BUILD/q32pcx --fixtures tests/fixtures/read --samples samples
In the windows lane: --tool BUILD/q32pcx.exe --runner-arg=WINE_RUN --runner-arg=--prefix
--runner-arg=PREFIX (there every page goes to the module as a temporary file); the
truncation of every layout, native's own work, is left to the native lane there.
"""
import argparse
import json
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest  # noqa: E402
from tooltest import read_pnm, slurp  # noqa: E402

TOOL = None     # the command that starts the tool: [runner..., q32pcx]
NATIVE = True   # the tool runs as a process of its own (not under a runner)
FIXTURES = None
SAMPLES = None
DCX_ID = 987654321


def tool(*args):
    return subprocess.run([*TOOL, *args], capture_output=True, text=True)


def imagemagick():
    for name in ("convert-im6.q16", "magick", "/usr/bin/convert"):
        found = shutil.which(name)
        if found:
            return found
    return None


def pillow_python():
    for candidate in ("python3", "/usr/bin/python3"):
        found = shutil.which(candidate)
        if found and subprocess.run([found, "-c", "import PIL"], capture_output=True).returncode == 0:
            return found
    return None


def dcx_bytes(pages, offsets=None, table_entries=None):
    """A DCX file of the pages, one after the other behind a table of table_entries
    entries (1024 as writers reserve it); offsets replace the table's values."""
    entries = 1024 if table_entries is None else table_entries
    start = 4 + 4 * entries
    if offsets is None:
        offsets, at = [], start
        for page in pages:
            offsets.append(at)
            at += len(page)
    table = struct.pack("<I", DCX_ID) + b"".join(struct.pack("<I", o) for o in offsets)
    table = table.ljust(start, b"\0")
    return table + b"".join(pages)


# Every layout the read fixtures hold, with its reference pixels.
def layouts():
    names = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".pcx"))
    return [n for n in names if os.path.exists(os.path.join(FIXTURES, n[:-4] + ".ppm"))]


def fixture(name):
    return os.path.join(FIXTURES, name)


def palette_data_end(data):
    """Where the lines of a PCX file end: before a 256-colour palette at the end."""
    if data[3] == 8 and data[65] == 1 and len(data) >= 769 + 128 and data[-769] == 12:
        return len(data) - 769
    return len(data)


class ToolCase(tooltest.ToolCase):
    prefix = "dcx-test-"

    def info(self, *args):
        result = tool("info", "--json", *args)
        data = json.loads(result.stdout)
        return result, data if isinstance(data, list) else [data]


# ---- reading DCX files ---------------------------------------------------------------------


class ImageMagickDcx(ToolCase):
    """DCX files written by ImageMagick: every page listed, converted and shown."""

    PAGES = ["nb-24bit-13x7", "im-grey-17x5", "nb-bw-13x7", "nb-256-17x5"]

    def setUp(self):
        super().setUp()
        im = imagemagick()
        if not im:
            self.skipTest("ImageMagick is missing")
        self.dcx = self.path("scan.dcx")
        sources = [fixture(n + ".ppm") for n in self.PAGES]
        made = subprocess.run([im, *sources, "DCX:" + self.dcx], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(struct.unpack("<I", slurp(self.dcx)[:4])[0], DCX_ID)

    def test_info_lists_every_page(self):
        result, pages = self.info(self.dcx)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([p["page"] for p in pages], [1, 2, 3, 4])
        for page, name in zip(pages, self.PAGES):
            width, height, _ = read_pnm(fixture(name + ".ppm"))
            self.assertEqual(page["pages"], 4)
            self.assertEqual(page["file"], self.dcx)
            self.assertEqual((page["width"], page["height"]), (width, height), name)
            self.assertNotIn("error", page)
        text = tool("info", self.dcx)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn("scan.dcx, page 2 of 4", text.stdout)

    def test_convert_writes_one_output_per_page(self):
        result = tool("convert", self.dcx, self.path("page.ppm"))
        self.assertEqual(result.returncode, 0, result.stderr)
        for number, name in enumerate(self.PAGES, 1):
            got = read_pnm(self.path("page-%d.ppm" % number))
            self.assertEqual(got, read_pnm(fixture(name + ".ppm")), name)
        self.assertFalse(os.path.exists(self.path("page.ppm")))
        os.mkdir(self.path("out"))
        batch = tool("convert", self.dcx, "-o", self.path("out"), "--to", "pcx")
        self.assertEqual(batch.returncode, 0, batch.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))),
                         ["scan-1.pcx", "scan-2.pcx", "scan-3.pcx", "scan-4.pcx"])

    def test_one_page_with_page(self):
        result = tool("convert", self.dcx, "--page", "3", self.path("three.pbm"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_pnm(self.path("three.pbm")), read_pnm(fixture("nb-bw-13x7.ppm")))
        self.assertEqual(os.listdir(self.dir), ["scan.dcx", "three.pbm"])
        for wrong in ("5", "0", "x"):
            refused = tool("convert", self.dcx, "--page", wrong, self.path("none.ppm"))
            self.assertNotEqual(refused.returncode, 0, wrong)
            self.assertFalse(os.path.exists(self.path("none.ppm")))

    def test_show_steps_through_the_pages(self):
        result = tool("show", self.dcx)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        starts = [out.index("scan.dcx, page %d\n" % n) for n in (1, 2, 3, 4)]
        self.assertEqual(starts, sorted(starts))
        first, last = out[starts[0]:starts[1]], out[starts[3]:]
        self.assertIn("( Préc. )", first)
        self.assertIn("[ Suiv. ]", first)
        self.assertIn("[ Préc. ]", last)
        self.assertIn("( Suiv. )", last)


class PagesInPlace(ToolCase):
    """A page goes to the module as it lies in the file, never copied whole."""

    def test_a_page_the_table_makes_2_gb_long_is_read_without_copying_it(self):
        # A sparse file of 2 GB whose one page runs, by its table, to the end; the image
        # in it is 13 × 7 pixels. Under a file-size limit far below the page, nothing
        # but what its header can reach may be written anywhere.
        page = slurp(fixture("nb-bw-13x7.pcx"))
        big = self.write("big.dcx", dcx_bytes([page]))
        with open(big, "r+b") as f:
            f.truncate(0x7FFFFFFF)

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (8 << 20, 8 << 20))

        if not NATIVE:
            tool("--help")  # Wine's server running already, outside the limit
        for args in (["info", "--json", big], ["convert", big, self.path("out.ppm")]):
            with self.subTest(command=args[0]):
                result = subprocess.run([*TOOL, *args], capture_output=True, text=True,
                                        timeout=300, preexec_fn=limited)
                self.assertEqual(result.returncode, 0, result.stderr)
        described = json.loads(subprocess.run([*TOOL, "info", "--json", big], capture_output=True,
                                              text=True, timeout=300).stdout)[0]
        self.assertEqual((described["page"], described["width"], described["height"]), (1, 13, 7))
        self.assertEqual(read_pnm(self.path("out-1.ppm")), read_pnm(fixture("nb-bw-13x7.ppm")))


class HostileTables(ToolCase):
    """Crafted tables: each bad page its own clear error, the good ones still read."""

    def test_each_bad_page_says_why_and_the_others_are_read(self):
        good = [slurp(fixture("nb-bw-13x7.pcx")), slurp(fixture("im-rgb-13x7.pcx"))]
        table = 4 + 4 * 1024
        p1, p2 = table, table + len(good[0])
        garbage = b"\x0a\x05\x01\x08" + b"\xff" * 40  # a page the module turns down
        end = p2 + len(good[1])
        data = dcx_bytes(good + [garbage], offsets=[
            p1,           # 1 good (runs to page 6's offset)
            12,           # 2 inside the table
            end + 5000,   # 3 beyond the end of the file
            p1,           # 4 the same bytes as page 1
            100000000,    # 5 beyond as well
            p2,           # 6 good
            p1 + 10,      # 7 before page 6: out of order
            end,          # 8 the module turns it down
        ])
        dcx = self.write("hostile.dcx", data)
        result, pages = self.info(dcx)
        self.assertEqual(result.returncode, 1)
        self.assertEqual([p["page"] for p in pages], list(range(1, 9)))
        expected = {2: "inside the page table", 3: "beyond the end of the file",
                    4: "starts where page 1 starts", 5: "beyond the end",
                    7: "out of order"}
        for page in pages:
            number = page["page"]
            self.assertEqual(page["pages"], 8)
            if number in (1, 6):
                self.assertNotIn("error", page)
            elif number in expected:
                self.assertIn(expected[number], page["error"]["text"])
                self.assertRegex(result.stderr, "hostile.dcx, page %d: [^\n]*%s" % (number, expected[number]))
            else:
                self.assertIsNotNone(page["error"]["context"], "the module's own report")
        self.assertEqual((pages[0]["width"], pages[5]["width"]), (13, 13))

        converted = tool("convert", dcx, self.path("p.ppm"))
        self.assertEqual(converted.returncode, 1)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.endswith(".ppm")),
                         ["p-1.ppm", "p-6.ppm"])
        self.assertEqual(read_pnm(self.path("p-1.ppm")), read_pnm(fixture("nb-bw-13x7.ppm")))
        self.assertEqual(read_pnm(self.path("p-6.ppm")), read_pnm(fixture("im-rgb-13x7.ppm")))
        self.assertIn("hostile.dcx, page 8", converted.stderr)
        self.assertNotIn("page 1:", converted.stderr)

    def test_a_table_without_its_end(self):
        page = slurp(fixture("nb-bw-1x1.pcx"))
        # 1024 offsets and no 0 after them: 1023 pages, the last offset left out.
        dcx = self.write("long.dcx", dcx_bytes([page] * 1024, table_entries=1024))
        result = tool("convert", dcx, "--page", "1023", self.path("last.pbm"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not end within 1023 pages", result.stderr)
        self.assertEqual(read_pnm(self.path("last.pbm")), read_pnm(fixture("nb-bw-1x1.ppm")))
        self.assertNotEqual(tool("convert", dcx, "--page", "1024", self.path("x.pbm")).returncode, 0)

    def test_a_table_cut_short_or_empty(self):
        for name, data, text in [
                ("cut.dcx", struct.pack("<II", DCX_ID, 4100)[:6], "cut short"),
                ("empty.dcx", struct.pack("<II", DCX_ID, 0), "lists no page"),
                ("id.dcx", struct.pack("<I", DCX_ID), "cut short")]:
            dcx = self.write(name, data)
            result, pages = self.info(dcx)
            self.assertEqual(result.returncode, 1, name)
            self.assertIn(text, result.stderr, name)
            self.assertEqual(len(pages), 1, name)
            self.assertIn(text, pages[0]["error"]["text"], name)
            converted = tool("convert", dcx, self.path("x.ppm"))
            self.assertEqual(converted.returncode, 1, name)
            self.assertIn(text, converted.stderr, name)
            self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".ppm")], name)

    def test_recognised_by_content_not_by_name(self):
        named_pcx = self.write("really-a-dcx.pcx", dcx_bytes([slurp(fixture("nb-bw-13x7.pcx"))]))
        result, pages = self.info(named_pcx)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((pages[0]["page"], pages[0]["pages"]), (1, 1))
        plain = self.write("plain.dcx", slurp(fixture("nb-bw-13x7.pcx")))
        result, pages = self.info(plain)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("page", pages[0])


# ---- writing DCX files ---------------------------------------------------------------------


class WrittenDcx(ToolCase):
    INPUTS = ["nb-24bit-13x7.pcx", "im-grey-17x5.pcx", "nb-bw-13x7.pcx", "nb-256-17x5.ppm"]

    def write_dcx(self):
        out = self.path("out.dcx")
        result = tool("convert", *[fixture(n) for n in self.INPUTS], "--dcx", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.dir), ["out.dcx"])
        return out

    def expected(self):
        return [read_pnm(fixture(n[:-4] + ".ppm")) for n in self.INPUTS]

    def test_the_tool_reads_back_what_it_wrote(self):
        out = self.write_dcx()
        data = slurp(out)
        offsets = struct.unpack("<1024I", data[4:4100])
        self.assertEqual(struct.unpack("<I", data[:4])[0], DCX_ID)
        self.assertEqual(offsets[0], 4100)
        self.assertEqual(offsets[4:], (0,) * 1020)
        result = tool("convert", out, self.path("back.ppm"))
        self.assertEqual(result.returncode, 0, result.stderr)
        for number, want in enumerate(self.expected(), 1):
            self.assertEqual(read_pnm(self.path("back-%d.ppm" % number)), want, number)

    def test_pillow_and_imagemagick_read_it(self):
        out = self.write_dcx()
        python = pillow_python()
        if python:
            script = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                      "print(im.format, im.n_frames)\n"
                      "for i in range(im.n_frames):\n"
                      "    im.seek(i)\n"
                      "    rgb = im.convert('RGB')\n"
                      "    print(rgb.size[0], rgb.size[1], rgb.tobytes().hex())\n")
            read = subprocess.run([python, "-c", script, out], capture_output=True, text=True)
            self.assertEqual(read.returncode, 0, read.stderr)
            lines = read.stdout.split("\n")
            self.assertEqual(lines[0], "DCX 4")
            for line, want in zip(lines[1:], self.expected()):
                width, height, pixels = line.split()
                self.assertEqual((int(width), int(height), bytes.fromhex(pixels)), want)
        im = imagemagick()
        if im:
            # ImageMagick reads each page as it reads the same PCX file on its own (its
            # reading of a 1-bit file without palette differs from ours).
            for index, name in enumerate(self.INPUTS):
                alone = self.path("alone-%d.pcx" % index)
                self.assertEqual(tool("convert", fixture(name), alone).returncode, 0)
                images = []
                for source in ("%s[%d]" % (out, index), alone):
                    page = self.path("im-%d.ppm" % len(images))
                    made = subprocess.run([im, source, "-depth", "8", page], capture_output=True)
                    self.assertEqual(made.returncode, 0, made.stderr)
                    images.append(read_pnm(page))
                self.assertEqual(images[0], images[1], name)
        if not python and not im:
            self.skipTest("neither Pillow nor ImageMagick is there")

    def test_a_failed_input_leaves_no_output(self):
        out = self.path("out.dcx")
        bad = self.write("bad.pcx", b"\x0a\x05\x01\x08" + b"\0" * 20)
        result = tool("convert", fixture("nb-bw-13x7.pcx"), bad, "--dcx", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("bad.pcx", result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bad.pcx"])
        for args in (["--dcx", out], [fixture("nb-bw-13x7.pcx"), "--dcx", out, "-o", self.dir],
                     [fixture("nb-bw-13x7.pcx"), "--dcx", out, "--to", "pcx"]):
            self.assertEqual(tool("convert", *args).returncode, 2, args)

    def test_dcx_pages_as_inputs(self):
        first = self.write_dcx()
        again = self.path("again.dcx")
        result = tool("convert", first, fixture("nb-bw-1x1.pcx"), "--dcx", again)
        self.assertEqual(result.returncode, 0, result.stderr)
        _, pages = self.info(again)
        self.assertEqual([(p["page"], p["pages"], p["width"]) for p in pages],
                         [(1, 5, 13), (2, 5, 17), (3, 5, 13), (4, 5, 17), (5, 5, 1)])


# ---- damaged files -------------------------------------------------------------------------


class Truncated(ToolCase):
    """Every layout cut inside its lines: --partial writes what the module handed over."""

    def cut(self, name):
        data = slurp(fixture(name))
        end = palette_data_end(data)
        # The header, and a little more than half of the lines' bytes.
        return self.write("cut-" + name, data[:128 + (end - 128) * 11 // 20])

    def test_every_layout(self):
        if not NATIVE:
            self.skipTest("one tool start per step: the native lane's work")
        for name in layouts():
            with self.subTest(name):
                width, height, reference = read_pnm(fixture(name[:-4] + ".ppm"))
                if height < 2:
                    continue
                cut = self.cut(name)
                out = self.path("out.ppm")
                plain = tool("convert", cut, out)
                self.assertEqual(plain.returncode, 1)
                self.assertFalse(os.path.exists(out), "no output without --partial")
                self.assertNotIn("partial:", plain.stderr)
                _, intact = self.info(fixture(name))
                if intact[0]["layout"]["palettePos"] == -769:
                    # The palette the module takes from the end is cut off: it turns the
                    # file down (821/1/6), and salvage has no colours to write lines with.
                    salvaged = tool("convert", "--partial", cut, out)
                    self.assertEqual(salvaged.returncode, 1)
                    self.assertIn("821/1/6", salvaged.stderr)
                    self.assertNotIn("partial:", salvaged.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue

                result, facts = self.info("--check", cut)
                self.assertEqual(result.returncode, 1)
                lines = facts[0]["decodedLines"]
                self.assertLess(lines, height)

                salvaged = tool("convert", "--partial", cut, out)
                self.assertEqual(salvaged.returncode, 1)
                self.assertIn("cut-%s: partial: %d of %d lines\n" % (name, lines, height),
                              salvaged.stderr)
                got_width, got_height, pixels = read_pnm(out)
                self.assertEqual((got_width, got_height), (width, height))
                row = width * 3
                self.assertEqual(pixels[:lines * row], reference[:lines * row])
                rest = pixels[lines * row:]
                self.assertEqual(rest, rest[:3] * (len(rest) // 3), "one colour: index 0")
                if facts[0]["dataType"] != 3 and facts[0]["dataType"] != 4:  # not indexed
                    self.assertEqual(set(rest), {0}, "black")
                os.remove(out)

    def test_partial_to_pcx_and_png(self):
        cut = self.cut("nb-c16-13x7.pcx")
        for out in ("out.pcx", "out.png") if NATIVE else ("out.pcx",):  # no PNG on Windows
            result = tool("convert", "--partial", cut, self.path(out))
            self.assertEqual(result.returncode, 1)
            self.assertRegex(result.stderr, r"partial: \d+ of 7 lines")
            self.assertTrue(os.path.exists(self.path(out)), out)
        back = tool("info", "--check", "--json", self.path("out.pcx"))
        self.assertEqual(back.returncode, 0, back.stderr)
        self.assertEqual(json.loads(back.stdout)[0]["decodedLines"], 7)
        # Through the first pass of a colour reduction as well.
        reduced = tool("convert", "--partial", self.cut("nb-24bit-13x7.pcx"), self.path("few.pcx"),
                       "--colors", "16")
        self.assertEqual(reduced.returncode, 1)
        self.assertRegex(reduced.stderr, r"partial: \d+ of 7 lines")
        _, few = self.info("--check", self.path("few.pcx"))
        self.assertEqual((few[0]["decodedLines"], few[0]["paletteEntries"]), (7, 16))

    def test_check_passes_intact_files(self):
        names = layouts()
        result, facts = self.info("--check", *[fixture(n) for n in names])
        self.assertEqual(result.returncode, 0, result.stderr)
        for fact, name in zip(facts, names):
            self.assertEqual(fact["decodedLines"], fact["height"], name)
        result, facts = self.info(fixture(names[0]))
        self.assertNotIn("decodedLines", facts[0])

    def hostile(self, name, bits, planes, width, height, lines=1):
        """A header claiming width x height, and lines lines of RLE data: the rest is missing."""
        per_plane = (width * bits + 7) // 8
        per_plane += per_plane % 2
        header = struct.pack("<4B6H48s2B2H", 10, 5, 1, bits, 0, 0, width - 1, height - 1, 72, 72,
                             bytes(48), 0, planes, per_plane, 1).ljust(128, b"\0")
        line, left = b"", per_plane * planes
        while left:
            run = min(63, left)
            line += bytes([0xC0 | run, 0x55])
            left -= run
        return self.write(name, header + line * lines)

    def test_salvage_fills_in_only_a_modest_image(self):
        limit = 64 << 20
        width = 4096
        rows_at_limit = limit // (width * 3)  # 24-bit: the largest height still filled in
        cases = [  # name, bits, planes, width, height, output args, cut to its lines?
            ("huge-1bit", 1, 1, 65534, 65535, ["o.ppm"], True),
            # Standard output, with more lines than a stream holds back: written once.
            ("past-24bit", 8, 3, width, rows_at_limit + 1, ["--to", "ppm", "-"], True),
            ("huge-1bit", 1, 1, 65534, 65535, ["o.pcx"], True),
            ("huge-1bit", 1, 1, 65534, 65535, ["o.pgm"], True),
            ("past-24bit", 8, 3, width, rows_at_limit + 1, ["o.pcx"], True),
            ("past-24bit", 8, 3, width, rows_at_limit + 1, ["o.pgm"], True),  # colours counted first
            ("past-24bit", 8, 3, width, rows_at_limit + 1, ["--colors", "4", "o.pcx"], True),
            ("past-24bit", 8, 3, width, rows_at_limit + 1, ["--dcx", "o.dcx"], True),
            ("at-24bit", 8, 3, width, rows_at_limit, ["o.pcx"], False),
            ("big-4bit", 1, 4, 8192, limit // 8192 + 1, ["o.ppm"], True),  # 1 byte a pixel
        ]

        def limited():  # a tool that fills in gigabytes stops here, not at a full disk
            resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 20, 256 << 20))

        lines = 120  # a stream holds back 1 MB: these are more, for a 24-bit row of 4096
        for name, bits, planes, w, h, out, cut in cases:
            with self.subTest(name=name, out=out):
                source = self.hostile(name + ".pcx", bits, planes, w, h, lines)
                out = out[:-1] + [self.path("stdout.ppm" if out[-1] == "-" else out[-1])]
                with open(self.path("stdout.ppm"), "wb") as stdout:
                    result = subprocess.run([*TOOL, "convert", "--partial", source,
                                             *out[:-1], "-" if out[-1] == stdout.name else out[-1]],
                                            stdout=stdout, stderr=subprocess.PIPE, text=True,
                                            preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("partial: %d of %d lines" % (lines, h), result.stderr)
                self.assertEqual("cut to them" in result.stderr, cut, result.stderr)
                if out[-1].endswith(".pcx") or out[-1].endswith(".dcx"):
                    back, facts = self.info("--check", out[-1])
                    self.assertEqual(back.returncode, 0, back.stderr)
                    got = (facts[0]["width"], facts[0]["height"], facts[0]["decodedLines"])
                else:
                    got_w, got_h, _ = read_pnm(out[-1])
                    got = (got_w, got_h, got_h)
                want = lines if cut else h
                self.assertEqual(got, (w, want, want))
                if out[-1] == self.path("stdout.ppm"):  # the bytes of a named output, once
                    tool("convert", "--partial", source, self.path("named.ppm"))
                    self.assertEqual(slurp(out[-1]), slurp(self.path("named.ppm")))
                os.remove(out[-1])

    def test_a_cut_page_of_a_dcx_file(self):
        pages = [slurp(fixture("nb-bw-13x7.pcx")), slurp(fixture("nb-24bit-13x7.pcx"))]
        data = dcx_bytes(pages)
        dcx = self.write("cut.dcx", data[:len(data) - len(pages[1]) // 2])
        result = tool("convert", "--partial", dcx, self.path("p.ppm"))
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"cut.dcx, page 2: partial: \d+ of 7 lines")
        self.assertEqual(read_pnm(self.path("p-1.ppm")), read_pnm(fixture("nb-bw-13x7.ppm")))
        self.assertEqual(read_pnm(self.path("p-2.ppm"))[:2], (13, 7))


# ---- DCX through standard streams, the options and the output rules -----------------------


def tool_bytes(*args, data=None):
    return subprocess.run([*TOOL, *args], input=data, capture_output=True, timeout=120)


class StreamsAndOutputs(ToolCase):
    NAMES = ["nb-bw-13x7", "im-rgb-13x7", "nb-256-17x5"]

    def setUp(self):
        super().setUp()
        self.dcx = self.write("three.dcx", dcx_bytes([slurp(fixture(n + ".pcx")) for n in self.NAMES]))

    def want(self, number):
        return read_pnm(fixture(self.NAMES[number - 1] + ".ppm"))

    def outputs(self, suffix):
        return sorted(n for n in os.listdir(self.dir) if n.endswith(suffix))

    def test_a_dcx_file_on_standard_input(self):
        data = slurp(self.dcx)
        listed = tool_bytes("info", "--json", "-", data=data)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        pages = json.loads(listed.stdout)
        self.assertEqual([(p["file"], p["page"], p["pages"]) for p in pages],
                         [("-", 1, 3), ("-", 2, 3), ("-", 3, 3)])
        done = tool_bytes("convert", "-", self.path("in.ppm"), data=data)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.outputs(".ppm"), ["in-1.ppm", "in-2.ppm", "in-3.ppm"])
        for number in (1, 2, 3):
            self.assertEqual(read_pnm(self.path("in-%d.ppm" % number)), self.want(number))
        # One page to standard output; several are refused there, and nothing is written.
        one = tool_bytes("convert", "-", "-", "--to", "ppm", "--page=2", data=data)
        self.assertEqual(one.returncode, 0, one.stderr)
        self.write("two.ppm", one.stdout)
        self.assertEqual(read_pnm(self.path("two.ppm")), self.want(2))
        several = tool_bytes("convert", "-", "-", "--to", "ppm", data=data)
        self.assertEqual(several.returncode, 1)
        self.assertIn(b"--page N", several.stderr)
        self.assertEqual(several.stdout, b"")
        # Written to standard output as well: --dcx - of a page from standard input.
        written = tool_bytes("convert", "-", "--page", "3", "--dcx", "-", data=data)
        self.assertEqual(written.returncode, 0, written.stderr)
        back = self.write("back.dcx", written.stdout)
        self.assertEqual(struct.unpack("<II", written.stdout[:8]), (DCX_ID, 4100))
        done = tool("convert", back, self.path("back.ppm"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(read_pnm(self.path("back-1.ppm")), self.want(3))

    def test_an_output_named_dcx_and_the_options_of_the_one_parser(self):
        done = tool("convert", fixture("nb-bw-13x7.pcx"), self.path("one.dcx"))
        self.assertEqual(done.returncode, 0, done.stderr)
        _, pages = self.info(self.path("one.dcx"))
        self.assertEqual([(p["page"], p["pages"], p["width"]) for p in pages], [(1, 1, 13)])
        done = tool("convert", "--dcx=" + self.path("again.dcx"), "--page=1", self.dcx, "-q")
        self.assertEqual(done.returncode, 0, done.stderr)
        _, pages = self.info(self.path("again.dcx"))
        self.assertEqual([(p["page"], p["pages"], p["width"]) for p in pages], [(1, 1, 13)])
        os.mkdir(self.path("out"))
        for args, text in [
                (["--dcx"], "--dcx needs a file"),
                (["--page"], "--page needs a page number"),
                ([self.dcx, "--page", "1024", self.path("x.ppm")], "from 1 to 1023"),
                ([self.dcx, "--partial=yes", self.path("x.ppm")], "--partial takes no value"),
                ([self.dcx, "-o", self.path("out"), "--to", "dcx"], "--dcx OUT"),
                (["-", "-", "--dcx", self.path("x.dcx")], "given once")]:
            refused = tool("convert", *args)
            self.assertEqual(refused.returncode, 2, args)
            self.assertIn(text, refused.stderr, args)
        self.assertEqual(self.outputs(".ppm") + os.listdir(self.path("out")), [])

    def test_existing_outputs_of_pages(self):
        out = self.path("p.ppm")
        self.write("p-2.ppm", b"kept")
        kept = tool("convert", "--no-clobber", self.dcx, out)
        self.assertEqual(kept.returncode, 0, kept.stderr)
        self.assertEqual(slurp(self.path("p-2.ppm")), b"kept")
        self.assertEqual(read_pnm(self.path("p-3.ppm")), self.want(3))
        os.chmod(self.path("p-2.ppm"), 0o444)
        refused = tool("convert", self.dcx, out)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("three.dcx, page 2: the output %s exists and is read-only" % self.path("p-2.ppm"),
                      refused.stderr)
        self.assertEqual(slurp(self.path("p-2.ppm")), b"kept")
        forced = tool("convert", "--force", self.dcx, out)
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(read_pnm(self.path("p-2.ppm")), self.want(2))
        # A DCX output: the same rules, and never one of its own inputs.
        target = self.write("target.dcx", b"kept")
        os.chmod(target, 0o444)
        refused = tool("convert", self.dcx, "--dcx", target)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("read-only", refused.stderr)
        self.assertEqual(slurp(target), b"kept")
        self.assertEqual(tool("convert", "-n", self.dcx, "--dcx", target).returncode, 0)
        self.assertEqual(slurp(target), b"kept")
        itself = tool("convert", fixture("nb-bw-1x1.pcx"), self.dcx, "--dcx", self.dcx)
        self.assertEqual(itself.returncode, 1)
        self.assertIn("would replace the input", itself.stderr)
        self.assertEqual(len(self.info(self.dcx)[1]), 3)

    def test_a_page_of_a_file_that_is_one_image(self):
        first = tool("convert", fixture("nb-bw-13x7.pcx"), "--page", "1", self.path("one.ppm"))
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(read_pnm(self.path("one.ppm")), self.want(1))
        second = tool("convert", fixture("nb-bw-13x7.pcx"), "--page", "2", self.path("two.ppm"))
        self.assertEqual(second.returncode, 1)
        self.assertIn("is no DCX file: it holds one image, not page 2", second.stderr)
        self.assertFalse(os.path.exists(self.path("two.ppm")))

    def test_a_page_never_replaces_an_output_of_the_same_batch(self):
        os.mkdir(self.path("out"))
        other = self.write("three-1.pcx", slurp(fixture("nb-24bit-13x7.pcx")))
        result = tool("convert", self.dcx, other, "-o", self.path("out"), "--to", "ppm")
        self.assertEqual(result.returncode, 2)
        self.assertIn("two inputs would both be written to '%s'"
                      % os.path.join(self.path("out"), "three-1.ppm"), result.stderr)
        self.assertEqual(os.listdir(self.path("out")), [])
        # With --page each DCX input writes under its own name.
        result = tool("convert", self.dcx, other, "-o", self.path("out"), "--to", "ppm", "--page", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["three-1.ppm", "three.ppm"])

    def test_batches_walk_dcx_files_and_convert_their_pages_in_workers(self):
        tree = self.path("tree")
        os.makedirs(os.path.join(tree, "a"))
        shutil.copy(self.dcx, os.path.join(tree, "a", "fax.dcx"))
        shutil.copy(fixture("nb-bw-13x7.pcx"), os.path.join(tree, "plain.pcx"))
        os.mkdir(self.path("out"))
        result = tool("convert", "-r", tree, "-o", self.path("out"), "--to", "ppm", "-j", "2", "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        for number in (1, 2, 3):
            self.assertEqual(read_pnm(os.path.join(self.path("out"), "a", "fax-%d.ppm" % number)),
                             self.want(number))
            self.assertIn("fax.dcx, page %d -> " % number, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.path("out"), "plain.ppm")))
        self.assertIn("4 converted, 0 failed, 0 skipped", result.stderr)  # the pages, not the files

    def test_a_dcx_file_through_a_fifo(self):
        if not NATIVE:
            self.skipTest("a FIFO of the tool's own process")
        fifo = self.path("fax.fifo")
        os.mkfifo(fifo)
        out = self.path("fifo.ppm")
        process = subprocess.Popen([*TOOL, "convert", fifo, out], stderr=subprocess.PIPE)
        with open(fifo, "wb") as feed:
            feed.write(slurp(self.dcx))
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, err)
        for number in (1, 2, 3):
            self.assertEqual(read_pnm(self.path("fifo-%d.ppm" % number)), self.want(number))

    def test_a_dcx_output_holds_at_most_1023_pages(self):
        if not NATIVE:
            self.skipTest("2047 pages, each a temporary file there: the native lane's work")
        page = slurp(fixture("nb-bw-1x1.pcx"))
        full = self.write("full.dcx", dcx_bytes([page] * 1023))
        done = tool("convert", full, "--dcx", self.path("copy.dcx"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(self.info(self.path("copy.dcx"))[1]), 1023)
        over = tool("convert", full, fixture("nb-bw-1x1.pcx"), "--dcx", self.path("over.dcx"))
        self.assertEqual(over.returncode, 1)
        self.assertIn("a DCX file holds at most 1023 pages", over.stderr)
        self.assertFalse(os.path.exists(self.path("over.dcx")))


class DcxOutputFailures(ToolCase):
    """Each way a DCX output fails: said on stderr, nothing left behind, exit 1."""

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("limits and the scratch directory of the tool's own process")

    def run_limited(self, *args, file_size=None, memory=None, env=None, stdout=None):
        def limits():
            if file_size:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
            if memory:
                resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        return subprocess.run([*TOOL, "convert", *args], capture_output=stdout is None, stdout=stdout,
                              stderr=subprocess.PIPE if stdout is not None else None, text=True,
                              preexec_fn=limits, env=env, timeout=120)

    def assertNothingLeft(self, *keep):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(keep))

    def test_the_output_or_its_writes_fail(self):
        page = fixture("nb-24bit-13x7.pcx")
        missing = self.run_limited(page, "--dcx", os.path.join(self.dir, "no", "out.dcx"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("out.dcx", missing.stderr)
        out = self.path("out.dcx")
        # In the page table, in the first page, in the second: each with the system's reason.
        for limit, text in ((1000, "%s: write error: File too large" % out),
                            (4200, "write error: File too large (output %s)" % out),
                            (4700, "write error: File too large (output %s)" % out)):
            with self.subTest(limit=limit):
                result = self.run_limited(page, page, "--dcx", out, file_size=limit)
                self.assertEqual(result.returncode, 1)
                self.assertIn(text, result.stderr)
                self.assertNothingLeft()
        with open("/dev/full", "w") as full:
            result = self.run_limited(page, "--dcx", "-", stdout=full)
        self.assertEqual(result.returncode, 1)
        self.assertIn("-: write error", result.stderr)

    def test_a_large_page_is_written_through_a_scratch_file_on_disk(self):
        # 4000 x 3000 black and white pixels: too large for a page in memory.
        width, height = 4000, 3000
        pbm = self.write("big.pbm", b"P4 %d %d\n" % (width, height) + b"\x0f" * (width // 8 * height))
        out = self.path("big.dcx")
        scratch = self.path("tmp")
        os.mkdir(scratch)
        result = self.run_limited(pbm, "--dcx", out, env=dict(os.environ, TMPDIR=scratch))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(scratch), [])
        back = tool("convert", out, "--page", "1", self.path("back.pbm"))
        self.assertEqual(back.returncode, 0, back.stderr)
        self.assertEqual(slurp(self.path("back.pbm"))[-(width // 8 * height):],
                         slurp(pbm)[-(width // 8 * height):])
        os.remove(out)
        result = self.run_limited(pbm, "--dcx", out,
                                  env=dict(os.environ, TMPDIR=self.path("none")))
        self.assertEqual(result.returncode, 1)
        self.assertIn("big.pbm", result.stderr)
        self.assertIn("not written, since a page failed", result.stderr)
        self.assertNothingLeft("big.pbm", "back.pbm", "tmp")


def main():
    global TOOL, NATIVE, FIXTURES, SAMPLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    args, rest = tooltest.parse_args(parser)
    TOOL, NATIVE, SAMPLES = tooltest.TOOL, tooltest.NATIVE, tooltest.SAMPLES
    FIXTURES = os.path.abspath(args.fixtures)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

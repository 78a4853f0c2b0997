#!/usr/bin/env python3
"""End-to-end tests of palettes across images: `convert --colors N --shared` (one palette
for a set), `--save-palette FILE` and `q32pcx palette IN [OUT]`, run against the built tool.

Palettes and pixels are read back with the tests' own decoders (convert_test.py,
reduce_test.py), never with the tool's word for them.
Usage: palettes_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--no-quantizer]
       [--runner-arg=...] [unittest options]
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import convert_test  # noqa: E402  its memory measure
import tooltest as ct  # noqa: E402
import reduce_test as rt  # noqa: E402


def tool(*args, data=None):
    return subprocess.run([*ct.TOOL, *args], input=data, capture_output=True, timeout=300)


def shifted_photo(w, h, seed, shift):
    """A photo-like image whose colours lie in a region of their own (shift of hue)."""
    rgb = bytearray(rt.photo(w, h, seed))
    for i in range(0, len(rgb), 3):
        r, g, b = rgb[i:i + 3]
        rgb[i:i + 3] = bytes(((r, g, b), (b, r, g), (g, b, r), (255 - r, g, 255 - b))[shift % 4])
    return bytes(rgb)


def dcx_of(pages):
    """A DCX file of PCX files' bytes."""
    table = struct.pack("<I", 987654321)
    offset = 4 + 4 * (len(pages) + 1)
    for page in pages:
        table += struct.pack("<I", offset)
        offset += len(page)
    return table + struct.pack("<I", 0) + b"".join(pages)


def text_of(path):
    with open(path, newline="") as f:
        return f.read()


def parse_gpl(text):
    rows = [line.split() for line in text.splitlines()[1:] if line and line[0].isdigit()]
    return b"".join(bytes(map(int, row[:3])) for row in rows)


def parse_jasc(text):
    lines = text.split("\r\n")
    assert lines[:2] == ["JASC-PAL", "0100"], lines[:2]
    count = int(lines[2])
    return b"".join(bytes(map(int, line.split())) for line in lines[3:3 + count])


def parse_act(data):
    assert len(data) == 772, len(data)
    count, transparent = struct.unpack(">HH", data[768:])
    assert transparent == 0xFFFF and not any(data[3 * count:768]), "past the count: black"
    return data[:3 * count]


def png_palette(path):
    return dict(ct.png_chunks(ct.slurp(path)))[b"PLTE"]


class PaletteCase(rt.ReduceCase):
    def photos(self, count, w=40, h=30):
        names = []
        for i in range(count):
            names.append(self.path("p%d.ppm" % i))
            rt.write_ppm(names[-1], w + 3 * i, h + 2 * i, shifted_photo(w + 3 * i, h + 2 * i, i + 1, i))
        return names

    def pcx_palette(self, path, count):
        return rt.read_pcx(path)[3][:3 * count]


class Shared(PaletteCase):
    @rt.needs_quantizer
    def test_one_palette_for_files_and_pages_the_same_with_any_jobs(self):
        inputs = self.photos(4)
        # Two pages of a DCX input are two inputs of the set.
        for i in (0, 1):
            self.convert_ok(inputs[i], self.path("page%d.pcx" % i))
        with open(self.path("pages.dcx"), "wb") as f:
            f.write(dcx_of([ct.slurp(self.path("page%d.pcx" % i)) for i in (0, 1)]))
        inputs.append(self.path("pages.dcx"))
        names = ["p0", "p1", "p2", "p3", "pages-1", "pages-2"]
        outputs = {}
        for jobs in ("1", "3", "3 listed"):
            out = self.path("out" + jobs.replace(" ", "-"))
            os.mkdir(out)
            if jobs.endswith("listed"):
                # The names read from standard input: the workers are handed their files.
                result = ct.run_bytes("-j", "3", "--files-from", "-", "-o", out, "--to", "pcx",
                                      "--colors", "64", "--shared", data="\n".join(inputs).encode())
                self.assertEqual(result.returncode, 0, result.stderr)
            else:
                self.convert_ok("-j", jobs, *inputs, "-o", out, "--to", "pcx", "--colors", "64", "--shared")
            outputs[jobs] = {n: ct.slurp(os.path.join(out, n + ".pcx")) for n in names}
        self.assertEqual(outputs["1"], outputs["3"], "-j 3 writes the bytes of -j 1")
        self.assertEqual(outputs["1"], outputs["3 listed"], "names from standard input too")
        palettes = {n: self.pcx_palette(os.path.join(self.path("out1"), n + ".pcx"), 64) for n in names}
        self.assertEqual(len(set(palettes.values())), 1, "one palette, in one order")
        # Chosen from every image: better over the set than the palette of one of them.
        os.mkdir(self.path("one"))
        self.convert_ok("--colors", "64", inputs[0], self.path("own.pcx"))
        self.convert_ok(*inputs[:4], "-o", self.path("one"), "--to", "pcx", "--palette", self.path("own.pcx"))

        def mean_psnr(directory):
            return sum(rt.psnr(self.rgb_of(os.path.join(directory, "p%d.pcx" % i))[2],
                               ct.read_pnm(inputs[i])[2]) for i in range(4)) / 4
        self.assertGreater(mean_psnr(self.path("out1")), mean_psnr(self.path("one")) + 2)

    @rt.needs_quantizer
    def test_a_set_of_few_colours_is_kept_exactly(self):
        # 40 colours over three images (bands of one 20 x 10 image), none holding all:
        # the palette is all of them, in ascending order.
        rgb, entries = rt.few_colours(20, 10, 40)
        os.mkdir(self.path("out"))
        names = []
        for i, (top, bottom) in enumerate(((0, 4), (4, 7), (7, 10))):
            names.append(self.path("f%d.ppm" % i))
            rt.write_ppm(names[-1], 20, bottom - top, rgb[60 * top:60 * bottom])
        for dither in ("fs", "none"):
            with self.subTest(dither=dither):
                self.convert_ok(*names, "-o", self.path("out"), "--to", "pcx", "--colors", "256",
                                "--shared", "--dither", dither)
                seen = set()
                for name in names:
                    out = os.path.join(self.path("out"), os.path.basename(name)[:-4] + ".pcx")
                    self.assertSamePixels(self.rgb_of(out), ct.read_pnm(name), name)
                    seen.add(self.pcx_palette(out, 40))
                self.assertEqual(seen, {b"".join(entries)})

    @rt.needs_quantizer
    def test_one_archive_one_palette_with_standard_input_among_the_pages(self):
        inputs = self.photos(3)
        self.convert_ok(*inputs, "--dcx", self.path("files.dcx"), "--colors", "16", "--shared")
        result = tool("convert", inputs[0], "-", inputs[2], "--dcx", self.path("piped.dcx"),
                      "--colors", "16", "--shared", data=ct.slurp(inputs[1]))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(ct.slurp(self.path("piped.dcx")), ct.slurp(self.path("files.dcx")),
                         "standard input read once, for both passes")
        # The names of the pages from standard input, counted with -j: the same archive.
        result = tool("convert", "-j", "2", "--files-from", "-", "--dcx", self.path("listed.dcx"),
                      "--colors", "16", "--shared", data="\n".join(inputs).encode())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(ct.slurp(self.path("listed.dcx")), ct.slurp(self.path("files.dcx")))
        self.convert_ok(self.path("files.dcx"), self.path("page.pcx"))
        # indexed16: the palette of each page is in its header.
        headers = {ct.slurp(self.path("page-%d.pcx" % p))[16:64] for p in (1, 2, 3)}
        self.assertEqual(len(headers), 1)

    @ct.native_only
    @rt.needs_quantizer
    def test_a_pipe_among_the_inputs_is_read_once(self):
        inputs = self.photos(3)
        os.mkdir(self.path("files"))
        os.mkdir(self.path("piped"))
        self.convert_ok(*inputs, "-o", self.path("files"), "--to", "pcx", "--colors", "32", "--shared")
        fifo = self.path("p1.fifo")
        os.mkfifo(fifo)
        data = ct.slurp(inputs[1])

        def feed():
            with open(fifo, "wb") as f:  # once: a second open of the pipe would wait for ever
                f.write(data)
        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        self.convert_ok(inputs[0], fifo, inputs[2], "-o", self.path("piped"), "--to", "pcx",
                        "--colors", "32", "--shared")
        writer.join(10)
        for made, name in (("p0", "p0"), ("p1", "p1"), ("p2", "p2")):
            self.assertEqual(ct.slurp(os.path.join(self.path("piped"), made + ".pcx")),
                             ct.slurp(os.path.join(self.path("files"), name + ".pcx")))

    peak_kb = convert_test.Streaming.peak_kb

    @ct.native_only
    @rt.needs_quantizer
    def test_memory_does_not_grow_with_the_number_of_images(self):
        if os.environ.get("Q32_SANITIZED"):
            self.skipTest("the sanitizers hold freed memory back, so peak memory grows anyway")
        # 3 images, then 8 copies of each: the same colours, eight times the images.
        inputs = self.photos(3, 300, 200)
        copies = []
        for i in range(24):
            copies.append(self.path("copy%d.ppm" % i))
            shutil.copy(inputs[i % 3], copies[-1])
        peaks = []
        for name, names in (("few", inputs), ("many", copies)):
            out = self.path(name)
            os.mkdir(out)
            peaks.append(self.peak_kb("-j", "1", *names, "-o", out, "--to", "pcx",
                                      "--colors", "256", "--shared"))
        self.assertLess(peaks[1] - peaks[0], 4 * 1024, "growth of peak memory in KB")

    def test_refusals_write_nothing(self):
        inputs = self.photos(2)
        with open(self.path("bad.ppm"), "wb") as f:
            f.write(b"P6\n4 4\n255\n" + bytes(10))
        os.mkdir(self.path("out"))
        cases = [(["--shared"], 2, "--colors N"),
                 (["--shared", "--palette", self.path("x.gpl")], 2, "--colors N")]
        if rt.HAVE_QUANTIZER:
            cases.append((["--colors", "8", "--shared", self.path("bad.ppm")], 1, "every input"))
        for options, code, says in cases:
            with self.subTest(options=options):
                message = self.refused(code, *inputs, *options, "-o", self.path("out"), "--to", "pcx")
                self.assertIn(says, message)
                self.assertEqual(os.listdir(self.path("out")), [])


class SharedSignals(PaletteCase):
    @rt.needs_quantizer
    @ct.sends_signals
    def test_a_signal_in_the_first_pass_removes_the_colours_counted_so_far(self):
        # Inputs of many colours, large enough that their count is under way when the
        # signal comes; the run's scratch directory is the only one in its TMPDIR.
        w, h = 2000, 1000
        inputs = []
        for i in range(3):
            inputs.append(self.path("noise%d.ppm" % i))
            rt.write_ppm(inputs[-1], w, h, random.Random(i).randbytes(w * h * 3))
        scratch, out = self.path("tmp"), self.path("out")
        os.mkdir(scratch)
        os.mkdir(out)
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal.Signals(number).name):
                tool = subprocess.Popen([*ct.TOOL, "convert", "-j", "3", *inputs, "-o", out, "--to", "pcx",
                                         "--colors", "16", "--shared"], stderr=subprocess.PIPE,
                                        env=dict(os.environ, TMPDIR=scratch), preexec_fn=ct.no_core_dump)
                deadline = time.time() + 30
                while not os.listdir(scratch) and tool.poll() is None and time.time() < deadline:
                    time.sleep(0.002)
                self.assertEqual(len(os.listdir(scratch)), 1, "the first pass's scratch directory")
                tool.send_signal(number)
                tool.wait(60)
                tool.stderr.close()
                self.assertEqual(tool.returncode, -number)
                self.assertEqual(os.listdir(scratch), [], "left behind")
                self.assertEqual(os.listdir(out), [])


class SavedPalettes(PaletteCase):
    @rt.needs_quantizer
    def test_every_kind_of_file_holds_the_palette_in_order(self):
        rgb, entries = rt.few_colours(12, 10, 20)
        rt.write_ppm(self.path("in.ppm"), 12, 10, rgb)
        os.mkdir(self.path("out"))
        kinds = [("gpl", lambda p: parse_gpl(text_of(p))),
                 ("pal", lambda p: parse_jasc(text_of(p))),
                 ("act", lambda p: parse_act(ct.slurp(p))),
                 ("pcx", lambda p: self.pcx_palette(p, 20))]
        if ct.HAVE_PNG:
            kinds.append(("png", png_palette))
        for ext, parse in kinds:
            with self.subTest(kind=ext):
                saved = self.path("saved." + ext)
                self.convert_ok("--colors", "32", self.path("in.ppm"), self.path("out.pcx"),
                                "--save-palette", saved)
                used = self.pcx_palette(self.path("out.pcx"), 20)
                self.assertEqual(parse(saved), used)
                # Read back by --palette and printed by `palette` in the same order.
                self.convert_ok("--palette", saved, self.path("in.ppm"), self.path("again.pcx"))
                self.assertEqual(self.pcx_palette(self.path("again.pcx"), 20), used)
                printed = tool("palette", saved)
                self.assertEqual(printed.returncode, 0, printed.stderr)
                lines = printed.stdout.decode().split()[:20]
                self.assertEqual(lines, ["#%02x%02x%02x" % tuple(used[i:i + 3]) for i in range(0, 60, 3)])
        # A shared set's palette, and a --palette run's.
        inputs = self.photos(2)
        self.convert_ok(*inputs, "-o", self.path("out"), "--to", "pcx", "--colors", "20", "--shared",
                        "--save-palette", self.path("set.act"))
        self.assertEqual(parse_act(ct.slurp(self.path("set.act"))),
                         self.pcx_palette(os.path.join(self.path("out"), "p1.pcx"), 20))
        self.convert_ok("--palette", self.path("set.act"), self.path("in.ppm"), self.path("o.pcx"),
                        "--save-palette", self.path("run.gpl"))
        self.assertEqual(parse_gpl(text_of(self.path("run.gpl"))), parse_act(ct.slurp(self.path("set.act"))))

    def test_no_palette_no_file_and_one_output_only(self):
        inputs = self.photos(2)
        os.mkdir(self.path("out"))
        message = self.refused(1, inputs[0], self.path("rgb.pcx"), "--save-palette", self.path("p.gpl"))
        self.assertIn("no palette", message)
        self.assertTrue(os.path.exists(self.path("rgb.pcx")))
        self.assertFalse(os.path.exists(self.path("p.gpl")))
        extra = ["--colors", "8"] if rt.HAVE_QUANTIZER else ["--grey"]
        for args, says in (([*inputs, "-o", self.path("out"), "--to", "pcx", "--save-palette", "p.gpl"],
                            "palette of one output"),
                           ([inputs[0], self.path("x.pcx"), "--save-palette", "p.txt"], ".gpl, .pal, .act")):
            with self.subTest(args=args):
                self.assertIn(says, self.refused(2, *args, *extra))
        self.assertEqual(os.listdir(self.path("out")), [])
        self.assertFalse(os.path.exists(self.path("x.pcx")))
        # An output left alone (--no-clobber) was not made: no palette, and no failure.
        result = self.convert_ok("-n", inputs[0], self.path("rgb.pcx"), "--save-palette", self.path("p.gpl"))
        self.assertEqual((result.stderr, os.path.exists(self.path("p.gpl"))), ("", False))
        # Never over a file of the run: an output is a usage error, an input is kept.
        if rt.HAVE_QUANTIZER:
            self.assertIn("is an output of the run", self.refused(
                2, inputs[0], self.path("x.pcx"), "--colors", "8", "--save-palette", self.path("x.pcx")))
            shutil.copy(inputs[1], self.path("in.png"))
            kept = ct.slurp(self.path("in.png"))
            self.assertIn("replace the input", self.refused(
                1, "--colors", "8", self.path("in.png"), self.path("y.pcx"), "--save-palette", self.path("in.png")))
            self.assertEqual(ct.slurp(self.path("in.png")), kept)

    def test_palette_prints_an_indexed_file_and_refuses_others(self):
        rgb, entries = rt.few_colours(8, 8, 64)
        rt.write_ppm(self.path("in.ppm"), 8, 8, rgb)
        self.convert_ok(self.path("in.ppm"), self.path("indexed.pcx"), "--type", "indexed256")
        palette = rt.read_pcx(self.path("indexed.pcx"))[3]
        expected = ["#%02x%02x%02x" % tuple(palette[i:i + 3]) for i in range(0, 768, 3)]
        printed = tool("palette", self.path("indexed.pcx"))
        self.assertEqual((printed.returncode, printed.stdout.decode().split()), (0, expected))
        self.convert_ok(self.path("in.ppm"), self.path("rgb.pcx"), "--type", "truecolor24")
        with open(self.path("two.dcx"), "wb") as f:
            f.write(dcx_of([ct.slurp(self.path("rgb.pcx")), ct.slurp(self.path("indexed.pcx"))]))
        page2 = tool("palette", "--page", "2", self.path("two.dcx"))
        self.assertEqual((page2.returncode, page2.stdout.decode().split()), (0, expected))
        for args, code, says in ((["rgb.pcx"], 1, "has no palette (it is RGB)"),
                                 (["two.dcx"], 1, "has no palette"),
                                 (["--page", "3", "two.dcx"], 1, "no page 3"),
                                 (["in.ppm"], 1, "holds no palette"),
                                 (["indexed.pcx", "out.txt"], 2, ".gpl, .pal, .act"),
                                 (["indexed.pcx", "indexed.pcx"], 2, "is the input"),
                                 ([], 2, "give an input")):
            with self.subTest(args=args):
                result = tool("palette", *[self.path(a) if not a.startswith("-") and a != "3" else a
                                           for a in args])
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(says, result.stderr.decode())
                self.assertEqual(result.stdout, b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-quantizer", action="store_true")
    args, rest = ct.parse_args(parser)
    rt.HAVE_QUANTIZER = not args.no_quantizer
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

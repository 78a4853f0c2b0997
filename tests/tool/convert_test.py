#!/usr/bin/env python3
"""End-to-end tests of `q32pcx convert`, run against the built tool as a user runs it.

Pixels are compared after decoding with this file's own small PNM and PNG readers,
never with the tool's word for them, so a fault on both sides of a round trip shows.
Usage: convert_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [unittest options]
In the windows lane: --tool BUILD/q32pcx.exe --runner-arg=WINE_RUN --runner-arg=--prefix
--runner-arg=PREFIX (the process-level checks are skipped); --no-png for a build without PNG.
"""
import errno
import os
import pty
import random
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import time

import tooltest  # noqa: E402  the tool, the samples and the decoders
from tooltest import (ToolCase, layout, native_only, needs_png, no_core_dump, pcx_header,  # noqa: E402
                      png_bytes, png_chunks, read_png, read_pnm, run, run_bytes, samples,
                      sends_signals, slurp, with_png)

# ---- every sample, through every output and back ---------------------------------------------


class SampleRoundTrips(ToolCase):
    # The data type a PCX file gets from each input form (bits per plane, planes).
    automatic = {"bw.pbm": (1, 1), "gray.pgm": (8, 1), "colors16.ppm": (1, 4),
                 "colors8.ppm": (1, 4), "colors8-read.ppm": (1, 4), "colors4.ppm": (1, 4),
                 "colors200.ppm": (8, 1), "rgb.ppm": (8, 3)}

    def batch(self, inputs, subdir, to):
        """One run of the tool over many files (one Wine start in the windows lane)."""
        os.makedirs(self.path(subdir), exist_ok=True)
        self.convert_ok(*inputs, "-o", self.path(subdir), "--to", to)
        return [os.path.join(self.path(subdir), os.path.basename(i)[:-4] + "." + to) for i in inputs]

    def test_every_sample_converts_and_comes_back_pixel_exact(self):
        names = [name for name, _ in samples()]
        expected = {name: read_pnm(os.path.join(tooltest.SAMPLES, source)) for name, source in samples()}
        inputs = [os.path.join(tooltest.SAMPLES, name) for name in names]
        # Every sample as PPM and PNG, those back to PCX and to PPM again; and PCX to PCX.
        routes = {"→ ppm": self.batch(inputs, "ppm", "ppm")}
        routes["→ ppm → pcx → ppm"] = self.batch(self.batch(routes["→ ppm"], "ppm-pcx", "pcx"), "ppm-pcx-ppm", "ppm")
        routes["→ pcx → ppm"] = self.batch(self.batch(inputs, "pcx", "pcx"), "pcx-ppm", "ppm")
        if tooltest.HAVE_PNG:
            png = self.batch(inputs, "png", "png")
            routes["→ png → pcx → ppm"] = self.batch(self.batch(png, "png-pcx", "pcx"), "png-pcx-ppm", "ppm")
        for route, outputs in routes.items():
            for name, out in zip(names, outputs):
                with self.subTest(sample=name, route=route):
                    self.assertSamePixels(read_pnm(out), expected[name], name + " " + route)
        if tooltest.HAVE_PNG:
            for name, out in zip(names, png):
                with self.subTest(sample=name, route="→ png"):
                    self.assertSamePixels(read_png(out)[:3], expected[name], name + " → png")

    @needs_png
    def test_png_keeps_the_form_so_the_pcx_type_follows_the_input(self):
        for name, source in samples():
            if name.startswith("imagemagick-gray") or "pillow-gray-8bit.pcx" == name:
                continue  # 24-bit or indexed files of a grey image: their form is not grey
            with self.subTest(sample=name):
                png, pcx = self.path("a.png"), self.path("a.pcx")
                self.convert_ok(os.path.join(tooltest.SAMPLES, name), png)
                self.convert_ok(png, pcx)
                want = self.automatic[os.path.basename(source)]
                if name.endswith("24bit.pcx"):
                    want = (8, 3)
                elif "200colors" in name:
                    want = (8, 1)
                self.assertEqual(layout(pcx), want)

    def test_grey_and_black_and_white_samples_give_pgm_and_pbm(self):
        for name, source in samples():
            if source.endswith(".pgm"):
                kind = ".pgm"
            elif source.endswith(".pbm"):
                kind = ".pbm"
            else:
                continue
            with self.subTest(sample=name):
                out = self.path("a" + kind)
                self.convert_ok(os.path.join(tooltest.SAMPLES, name), out)
                self.assertEqual(slurp(out), slurp(os.path.join(tooltest.SAMPLES, source)))


# ---- --type choices and refusals -------------------------------------------------------------


def hicolor(rgb):
    """RGB reduced to 5-6-5 and widened again by bit replication, as a 16-bit PCX reads."""
    out = bytearray()
    for i in range(0, len(rgb), 3):
        r, g, b = rgb[i] >> 3, rgb[i + 1] >> 2, rgb[i + 2] >> 3
        out += bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))
    return bytes(out)


class TypeChoices(ToolCase):
    # input (under samples/), --type, expected (bits, planes) or None for a refusal
    cases = [
        ("source/rgb.ppm", "truecolor24", (8, 3)),
        ("source/rgb.ppm", "hicolor16", (8, 3)),
        ("source/rgb.ppm", "indexed256", None),
        ("source/rgb.ppm", "gray256", None),
        ("source/rgb.ppm", "indexed16", None),
        ("source/rgb.ppm", "blackwhite", None),
        ("source/gray.pgm", "gray256", (8, 1)),
        ("source/gray.pgm", "indexed256", (8, 1)),
        ("source/gray.pgm", "truecolor24", (8, 3)),
        ("source/gray.pgm", "indexed16", None),
        ("source/gray.pgm", "blackwhite", None),
        ("source/bw.pbm", "blackwhite", (1, 1)),
        ("source/bw.pbm", "indexed16", (1, 4)),
        ("source/bw.pbm", "indexed256", (8, 1)),
        ("source/bw.pbm", "gray256", (8, 1)),
        ("source/bw.pbm", "truecolor24", (8, 3)),
        ("netpbm-16colors-4planes.pcx", "indexed16", (1, 4)),
        ("netpbm-16colors-4planes.pcx", "indexed256", (8, 1)),
        ("netpbm-16colors-4planes.pcx", "truecolor24", (8, 3)),
        ("netpbm-16colors-4planes.pcx", "gray256", None),
        ("netpbm-16colors-4planes.pcx", "blackwhite", None),
        ("netpbm-200colors-8bit.pcx", "indexed256", (8, 1)),
        ("netpbm-200colors-8bit.pcx", "indexed16", None),
        ("pillow-gray-8bit.pcx", "gray256", (8, 1)),  # indexed, but every entry is grey
        ("netpbm-bw-1bit.pcx", "indexed16", (1, 4)),
        ("netpbm-rgb-24bit.pcx", "indexed256", None),
        ("netpbm-rgb-24bit.pcx", "hicolor16", (8, 3)),
        # The input's form holds more than the type, the image's own colours fit: the
        # colours are counted first, and the conversion is exact.
        ("source/colors200.ppm", "indexed256", (8, 1)),
        ("source/colors200.ppm", "indexed16", None),
        ("source/colors16.ppm", "indexed16", (1, 4)),
        ("source/colors4.ppm", "indexed16", (1, 4)),
        ("source/colors4.ppm", "gray256", None),
        ("imagemagick-gray-24bit.pcx", "gray256", (8, 1)),
        ("imagemagick-gray-24bit.pcx", "indexed256", (8, 1)),
        ("imagemagick-gray-24bit.pcx", "blackwhite", None),
        ("imagemagick-gray-24bit.pcx", "indexed16", None),
        ("imagemagick-200colors-8bit.pcx", "indexed16", None),
        ("netpbm-16colors-4bit.pcx", "gray256", None),
        ("netpbm-rgb-24bit.pcx", "gray256", None),
    ]

    def expected_pixels(self, source):
        for name, expected in samples():
            if name == source:
                return read_pnm(os.path.join(tooltest.SAMPLES, expected))
        return read_pnm(os.path.join(tooltest.SAMPLES, source))

    def test_type_table(self):
        written = []  # (pcx file, source, type), decoded together at the end
        for number, (source, kind, want) in enumerate(self.cases):
            with self.subTest(source=source, type=kind):
                out = self.path("out%02d.pcx" % number)
                result = run(os.path.join(tooltest.SAMPLES, source), out, "--type", kind)
                if want is None:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("refused", result.stderr)
                    self.assertIn(kind, result.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(layout(out), want)
                if kind == "gray256":
                    self.assertEqual(pcx_header(out)["paletteInfo"], 2)
                written.append((out, source, kind))
        os.mkdir(self.path("ppm"))
        self.convert_ok(*[out for out, _, _ in written], "-o", self.path("ppm"), "--to", "ppm")
        for out, source, kind in written:
            with self.subTest(source=source, type=kind, check="pixels"):
                w, h, rgb = self.expected_pixels(source)
                if kind == "hicolor16":
                    rgb = hicolor(rgb)
                got = read_pnm(os.path.join(self.path("ppm"), os.path.basename(out)[:-4] + ".ppm"))
                self.assertSamePixels(got, (w, h, rgb), source + " as " + kind)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([os.path.basename(o) for o, _, _ in written] + ["ppm"]))

    def test_counted_colours_fit_smaller_forms_exactly(self):
        # bw.pbm as grey (0 and 255 only), as RGB with two colours, and as a palette of
        # 256 entries of which two are used: each becomes black and white again.
        bw = os.path.join(tooltest.SAMPLES, "source/bw.pbm")
        self.convert_ok(bw, self.path("bw.pgm"))
        self.convert_ok(bw, self.path("bw.ppm"))
        self.convert_ok(bw, self.path("bw256.pcx"), "--type", "indexed256")
        for source in ("bw.pgm", "bw.ppm", "bw256.pcx"):
            with self.subTest(source=source):
                self.convert_ok(self.path(source), self.path("back.pcx"), "--type", "blackwhite")
                self.assertEqual(layout(self.path("back.pcx")), (1, 1))
                self.convert_ok(self.path("back.pcx"), self.path("back.pbm"))
                self.assertEqual(slurp(self.path("back.pbm")), slurp(bw))
                self.convert_ok(self.path(source), self.path("again.pbm"))
                self.assertEqual(slurp(self.path("again.pbm")), slurp(bw))
        if not tooltest.HAVE_PNG:
            return
        # An RGB image of four colours becomes an indexed file and stays one.
        self.convert_ok(os.path.join(tooltest.SAMPLES, "source/colors4.ppm"), self.path("four.pcx"), "--type", "indexed256")
        self.convert_ok(self.path("four.pcx"), self.path("four.png"))
        self.assertEqual(read_png(self.path("four.png"))[3]["ctype"], 3)
        _, _, rgb = read_pnm(os.path.join(tooltest.SAMPLES, "source/colors4.ppm"))
        self.assertEqual(read_png(self.path("four.png"))[2], rgb)

    def test_outputs_that_hold_fewer_colours_are_refused(self):
        for source, out in [("source/rgb.ppm", "a.pgm"), ("source/gray.pgm", "a.pbm"),
                            ("netpbm-16colors-4planes.pcx", "a.pgm"), ("source/rgb.ppm", "a.pbm")]:
            with self.subTest(source=source, out=out):
                result = run(os.path.join(tooltest.SAMPLES, source), self.path(out))
                self.assertEqual(result.returncode, 1)
                self.assertIn("refused", result.stderr)
                self.assertNoStrayFiles()


# ---- PNG inputs --------------------------------------------------------------------------------


class PngInputs(ToolCase):
    W, H = 5, 3

    def setUp(self):
        if not tooltest.HAVE_PNG:
            self.skipTest("this build has no PNG")
        super().setUp()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def rgb_rows_flat(self):
        return [bytes(v for x in range(self.W) for v in (x * 50, y * 80, 7 * x + y)) for y in range(self.H)]

    def test_refused_pngs_name_the_reason_and_leave_nothing(self):
        rgba_half = [bytes(v for x in range(self.W) for v in (x, y, 9, 255 if x else 128)) for y in range(self.H)]
        grey_rows = [bytes((10, 20, 30, 40, 50)) for _ in range(self.H)]
        cases = [
            ("alpha", png_bytes(self.W, self.H, 6, 8, rgba_half), "transparent"),
            ("palette-trns", png_bytes(self.W, self.H, 3, 8, [bytes((0, 1, 0, 1, 0))] * self.H,
                                       [(b"PLTE", bytes(6)), (b"tRNS", b"\xff\x00")]), "transparent"),
            ("grey-key", png_bytes(self.W, self.H, 0, 8, grey_rows, [(b"tRNS", b"\x00\x1e")]), "transparent"),
            ("truncated", png_bytes(self.W, self.H, 2, 8, self.rgb_rows_flat())[:60], "PNG"),
            ("not-png", b"gimp xcf v011" + bytes(100), "not a PNG"),  # no format the tool reads
        ]
        for name, data, reason in cases:
            with self.subTest(case=name):
                src = self.write(name + ".png", data)
                out = self.path(name + ".pcx")
                result = run(src, out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertNoStrayFiles(keep=[name + ".png" for name, _, _ in cases])

    def test_accepted_pngs_convert_exactly(self):
        flat = self.rgb_rows_flat()
        rgb = b"".join(flat)
        opaque = [bytes(v for x in range(self.W) for v in (r[3 * x], r[3 * x + 1], r[3 * x + 2], 255)) for r in flat]
        palette = bytes((1, 2, 3, 200, 100, 50, 9, 9, 9))
        indexed = [bytes((x + y) % 3 for x in range(self.W)) for y in range(self.H)]
        indexed_rgb = b"".join(palette[3 * i:3 * i + 3] for r in indexed for i in r)
        packed2 = [bytes([sum(i << (6 - 2 * k) for k, i in enumerate(r[:4])), r[4] << 6]) for r in indexed]
        grey4 = [bytes([0x0F, 0x3C, 0xA0]) for _ in range(self.H)]  # 4-bit grey: 0,15,3,12,10,0
        grey4_rgb = b"".join(bytes([v * 17] * 3) for _ in range(self.H) for v in (0, 15, 3, 12, 10))
        cases = [
            ("rgb", png_bytes(self.W, self.H, 2, 8, flat), rgb, (8, 3)),
            ("rgba-opaque", png_bytes(self.W, self.H, 6, 8, opaque), rgb, (8, 3)),
            ("interlaced", png_bytes(self.W, self.H, 2, 8, flat, interlace=1), rgb, (8, 3)),
            ("palette-trns-unused", png_bytes(self.W, self.H, 3, 8, indexed,
                                              [(b"PLTE", palette), (b"tRNS", b"\xff\xff\xff\x00")]),
             indexed_rgb, (1, 4)),
            ("palette-2bit", png_bytes(self.W, self.H, 3, 2, packed2, [(b"PLTE", palette)]), indexed_rgb, (1, 4)),
            ("grey-4bit", png_bytes(self.W, self.H, 0, 4, grey4), grey4_rgb, (8, 1)),
        ]
        for name, data, expected, want in cases:
            with self.subTest(case=name):
                src = self.write(name + ".png", data)
                self.convert_ok(src, self.path(name + ".pcx"))
                self.assertEqual(layout(self.path(name + ".pcx")), want)
                self.convert_ok(self.path(name + ".pcx"), self.path(name + ".ppm"))
                self.assertSamePixels(read_pnm(self.path(name + ".ppm")), (self.W, self.H, expected), name)

    def test_resolution_goes_from_phys_to_the_header_and_back(self):
        # 11811 dots per metre is 300 dpi, 3937 is 100 dpi.
        phys = struct.pack(">IIB", 11811, 3937, 1)
        src = self.write("dpi.png", png_bytes(self.W, self.H, 2, 8, self.rgb_rows_flat(), [(b"pHYs", phys)]))
        self.convert_ok(src, self.path("dpi.pcx"))
        h = pcx_header(self.path("dpi.pcx"))
        self.assertEqual((h["hDpi"], h["vDpi"]), (300, 100))
        self.convert_ok(self.path("dpi.pcx"), self.path("dpi2.png"))
        self.assertEqual(read_png(self.path("dpi2.png"))[3]["phys"], (11811, 3937, 1))
        # Without pHYs: 72 dpi.
        src = self.write("plain.png", png_bytes(self.W, self.H, 2, 8, self.rgb_rows_flat()))
        self.convert_ok(src, self.path("plain.pcx"))
        self.assertEqual(pcx_header(self.path("plain.pcx"))["hDpi"], 72)


# ---- PNM inputs ----------------------------------------------------------------------------------


class PnmInputs(ToolCase):
    def test_plain_and_scaled_pnm_read_like_their_raw_forms(self):
        rgb = bytes((0, 0, 0, 255, 128, 1, 10, 20, 30, 40, 50, 60))
        cases = [
            ("p3.ppm", b"P3\n# comment\n2 2\n255\n0 0 0 255 128 1\n10 20 30\n40 50 60\n", rgb),
            ("p2.pgm", b"P2 2 2 255\n0 255\n128 7\n", bytes(v for g in (0, 255, 128, 7) for v in (g, g, g))),
            ("p1.pbm", b"P1\n2 2\n1 0\n0\n1\n", bytes(v for b in (0, 255, 255, 0) for v in (b, b, b))),
            ("p1-packed.pbm", b"P1\n2 2\n1001", bytes(v for b in (0, 255, 255, 0) for v in (b, b, b))),
            ("maxval15.pgm", b"P5\n2 1\n15\n\x00\x0f", bytes((0, 0, 0, 255, 255, 255))),
            ("maxval1.ppm", b"P6 1 1 1\n\x01\x00\x01", bytes((255, 0, 255))),
        ]
        for name, data, expected in cases:
            with self.subTest(case=name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                self.convert_ok(self.path(name), self.path("x.pcx"))
                self.convert_ok(self.path("x.pcx"), self.path("x.ppm"))
                w, h, _ = read_pnm(self.path("x.ppm"))
                self.assertSamePixels(read_pnm(self.path("x.ppm")), (w, h, expected), name)

    def test_damaged_pnm_is_refused(self):
        cases = [
            ("short.ppm", b"P6\n4 4\n255\n" + bytes(20), "ends early"),
            ("over.pgm", b"P5\n2 1\n15\n\x00\x10", "maxval"),
            ("empty.ppm", b"P6\n0 4\n255\n", "empty"),
            ("garbage.ppm", b"JUNK", "not a PNM"),
        ]
        for name, data, reason in cases:
            with self.subTest(case=name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                result = run(self.path(name), self.path("x.pcx"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assertFalse(os.path.exists(self.path("x.pcx")))


# ---- failures, batches, usage --------------------------------------------------------------------


class Failures(ToolCase):
    def bad_pcx(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_a_file_the_module_turns_down_gives_its_message_and_context(self):
        sample = slurp(os.path.join(tooltest.SAMPLES, "netpbm-rgb-24bit.pcx"))
        cases = [
            ("short.pcx", b"\x0a\x05", "821/1/1", "module: Format de fichier inconnu, 821/1/1"),
            ("maker.pcx", b"\x05" + sample[1:], "821/1/2", "module: Format de fichier inconnu, 821/1/2"),
            ("cut.pcx", sample[:700], "822/6/", "module: Erreur de lecture de fichier, 822/6/"),
            ("v4-24bit.pcx", sample[:1] + b"\x04" + sample[2:], "821/1/4",
             "module: Format de fichier inconnu ou fichier avec des caractéristiques non supportées, 821/1/4"),
        ]
        for name, data, context, text in cases:
            for out in with_png(("x.png", "x.ppm", "x.pcx")):
                with self.subTest(case=name, out=out):
                    src = self.bad_pcx(name, data)
                    result = run(src, self.path(out))
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(context, result.stderr)
                    self.assertIn(text, result.stderr)  # UTF-8 on stderr
                    self.assertIn(name, result.stderr)
                    self.assertFalse(os.path.exists(self.path(out)))
                    os.remove(src)
                    self.assertNoStrayFiles()

    def test_an_existing_output_survives_a_failed_run(self):
        src = self.bad_pcx("cut.pcx", slurp(os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx"))[:900])
        for out in with_png(("keep.png", "keep.ppm", "keep.pcx")):
            with self.subTest(out=out):
                with open(self.path(out), "wb") as f:
                    f.write(b"precious")
                self.assertEqual(run(src, self.path(out)).returncode, 1)
                self.assertEqual(slurp(self.path(out)), b"precious")
        # A refused conversion too.
        self.assertEqual(run(os.path.join(tooltest.SAMPLES, "source/rgb.ppm"), self.path("keep.pcx"),
                             "--type", "gray256").returncode, 1)
        self.assertEqual(slurp(self.path("keep.pcx")), b"precious")
        self.assertNoStrayFiles(keep=["cut.pcx", "keep.png", "keep.ppm", "keep.pcx"])

    def test_a_batch_with_one_bad_file_converts_the_others(self):
        bad = self.bad_pcx("bad.pcx", b"not a picture at all" * 10)
        good = [os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx"), os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx")]
        outdir = self.path("out")
        os.mkdir(outdir)
        for to in with_png(("png", "ppm", "pcx")):
            with self.subTest(to=to):
                result = run(good[0], bad, good[1], "-o", outdir, "--to", to)
                self.assertEqual(result.returncode, 1)
                self.assertIn("bad.pcx", result.stderr)
                self.assertIn("821/1/2", result.stderr)
                names = sorted(os.listdir(outdir))
                self.assertEqual(names, sorted(["netpbm-bw-1bit." + to, "pillow-rgb-24bit." + to]))
                for name in names:
                    os.remove(os.path.join(outdir, name))
        result = run(*good, "-o", outdir, "--to", "ppm")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_usage_errors_exit_2(self):
        sample = os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")
        cases = [
            (),
            (sample,),
            (sample, self.path("a.xcf")),  # a format the tool does not write
            (sample, "-"),  # standard output needs --to
            (sample, "-", "--to", "xcf"),
            ("-", sample, "-o", self.dir, "--to", "ppm"),  # standard input needs a name
            (sample, self.path("a.pcx"), "--type", "indexed8"),
            (sample, self.path("a.png"), "--type", "gray256"),
            (sample, self.path("a.png"), "--frobnicate"),
            (sample, sample, self.path("a.png")),
            (sample, "-o", self.dir),
            (sample, "-o", self.dir, "--to", "xcf"),
            (sample, sample, "-o", self.dir, "--to", "png"),  # both to the same output
            (sample, self.path("a.png"), "--to", "png"),
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("convert --help", result.stderr)
                self.assertNoStrayFiles()

    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        # Short: the usage lines, the options with their values; the rest is the man page's.
        for word in ("--type", "truecolor24", "hicolor16", "blackwhite", "-o DIR", "--to", "man q32pcx"):
            self.assertIn(word, result.stdout)
        self.assertLess(len(result.stdout.splitlines()), 80)

    def test_an_output_that_cannot_be_made_or_put_in_place_names_the_output(self):
        sample = os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")
        os.mkdir(self.path("taken.pcx"))
        os.mkdir(self.path("taken.ppm"))
        cases = [(self.path("missing/x.pcx"), "cannot create"), (self.path("missing/x.ppm"), "cannot create"),
                 (self.path("taken.pcx"), "cannot rename"), (self.path("taken.ppm"), "cannot rename")]
        for out, reason in cases:
            with self.subTest(out=out):
                result = run(sample, out)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assertIn("(output " + out + ")", result.stderr)
                self.assertNoStrayFiles(keep=["taken.pcx", "taken.ppm"])
                self.assertEqual(os.listdir(self.path("taken.pcx")), [])

    @native_only
    def test_a_failed_write_leaves_no_file_and_keeps_the_old_one(self):
        # A file-size limit makes every write past 20000 bytes fail (EFBIG), as a full
        # disk would. A PCX file that may take more than the tool's 1 MB buffer is written
        # by the module straight to the file, which reports the failed write itself; a
        # smaller one goes to memory first, and the tool's copy fails.
        src = self.path("wide.ppm")
        with open(src, "wb") as f:
            f.write(b"P6\n700 500\n255\n" + random.Random(8).randbytes(700 * 500 * 3))
        small = self.path("small.ppm")
        with open(small, "wb") as f:
            f.write(b"P6\n300 200\n255\n" + random.Random(8).randbytes(300 * 200 * 3))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

        too_large = "write error: " + os.strerror(errno.EFBIG)
        for src, out, reason in ((src, "big.pcx", "823/4/4"), (small, "small.pcx", too_large),
                                 (src, "big.png", "write error"), (src, "big.ppm", "write error")):
            if not tooltest.HAVE_PNG and out.endswith("png"):
                continue
            with self.subTest(out=out):
                with open(self.path(out), "wb") as f:
                    f.write(b"precious")
                result = subprocess.run([*tooltest.TOOL, "convert", src, self.path(out)], capture_output=True,
                                        text=True, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(slurp(self.path(out)), b"precious")
                os.remove(self.path(out))
                self.assertNoStrayFiles(keep=["wide.ppm", "small.ppm"])

    def test_the_output_never_replaces_the_input(self):
        src = self.path("same.pcx")
        with open(src, "wb") as f:
            f.write(slurp(os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")))
        result = run(src, src)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(slurp(src), slurp(os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")))


# ---- pipes, formats by content, batches, existing outputs -----------------------------------------


class PipesAndContent(ToolCase):
    def reference(self, source, ext):
        """The output of a plain file-to-file conversion."""
        out = self.path("reference." + ext)
        self.convert_ok(source, out)
        data = slurp(out)
        os.remove(out)
        return data

    def test_standard_input_and_output_give_the_bytes_of_files(self):
        sources = [os.path.join(tooltest.SAMPLES, n) for n in ("netpbm-200colors-8bit.pcx", "netpbm-bw-1bit.pcx")]
        sources.append(os.path.join(tooltest.SAMPLES, "source/rgb.ppm"))
        if tooltest.HAVE_PNG:
            self.convert_ok(os.path.join(tooltest.SAMPLES, "netpbm-rgb-24bit.pcx"), self.path("in.png"))
            sources.append(self.path("in.png"))
        for source in sources:
            for ext in with_png(("ppm", "pcx", "png")):
                with self.subTest(source=os.path.basename(source), to=ext):
                    want = self.reference(source, ext)
                    # A pipe in, a pipe out.
                    done = run_bytes("-", "-", "--to", ext, data=slurp(source))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stdout, want)
                    # A file in, a pipe out; a pipe in, a file out.
                    done = run_bytes(source, "-", "--to", ext)
                    self.assertEqual(done.stdout, want)
                    done = run_bytes("-", self.path("out." + ext), data=slurp(source))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(slurp(self.path("out." + ext)), want)
                    os.remove(self.path("out." + ext))
                    self.assertNoStrayFiles(keep=["in.png"])

    def test_a_pipe_read_twice_is_copied_first(self):
        # An RGB image of black and white: its colours are counted before a PGM, a PBM or
        # an indexed PCX is written, so the input is read twice.
        self.convert_ok(os.path.join(tooltest.SAMPLES, "source/bw.pbm"), self.path("bw.ppm"))
        for args, ext in (((), "pgm"), ((), "pbm"), (("--type", "indexed16"), "pcx")):
            with self.subTest(to=ext, args=args):
                want = self.path("ref." + ext)
                self.convert_ok(self.path("bw.ppm"), want, *args)
                done = run_bytes("-", "-", "--to", ext, *args, data=slurp(self.path("bw.ppm")))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, slurp(want))

    def test_a_stream_longer_than_its_image_is_told_once(self):
        # Bytes beyond what the image can reach are left in the pipe; each command that
        # takes the stream says so once, and reads the image as the file alone.
        source = os.path.join(tooltest.SAMPLES, "netpbm-16colors-4planes.pcx")
        image = slurp(source)
        longer = image + b"\0" * 70000
        want = self.reference(source, "ppm")
        done = run_bytes("-", "-", "--to", "ppm", data=longer)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, want)
        told = done.stderr.decode().splitlines()
        self.assertEqual(len(told), 1, told)
        reach = re.fullmatch(r"q32pcx: -: read as far as its image can reach \((\d+) bytes\); "
                             r"the rest of the stream is left unread", told[0])
        self.assertIsNotNone(reach, told)
        self.assertTrue(len(image) <= int(reach.group(1)) < len(longer), told)
        for args in (("info",), ("info", "--brief"), ("info", "--json")):
            with self.subTest(args=args):
                done = subprocess.run([*tooltest.TOOL, *args, "-"], input=longer,
                                      capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.decode().splitlines(), told)
                self.assertIn(reach.group(1), done.stdout.decode())
        # The stream that ends with its image leaves nothing to tell.
        done = run_bytes("-", "-", "--to", "ppm", data=image)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, want, b""))

    def test_an_input_format_comes_from_its_content(self):
        pcx = slurp(os.path.join(tooltest.SAMPLES, "netpbm-16colors-4planes.pcx"))
        ppm = slurp(os.path.join(tooltest.SAMPLES, "source/rgb.ppm"))
        cases = [("pcx-named.png", pcx), ("pcx-without-extension", pcx), ("ppm-named.pcx", ppm),
                 ("ppm-named.txt", ppm)]
        if tooltest.HAVE_PNG:
            self.convert_ok(os.path.join(tooltest.SAMPLES, "netpbm-rgb-24bit.pcx"), self.path("x.png"))
            cases.append(("png-named.ppm", slurp(self.path("x.png"))))
            os.remove(self.path("x.png"))
        for name, data in cases:
            with self.subTest(name=name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                self.convert_ok(self.path(name), self.path("out.ppm"))
                with open(self.path("same"), "wb") as f:
                    f.write(data)
                os.rename(self.path("same"), self.path("same" + {pcx: ".pcx", ppm: ".ppm"}.get(data, ".png")))
                self.convert_ok(self.path("same" + {pcx: ".pcx", ppm: ".ppm"}.get(data, ".png")), self.path("ref.ppm"))
                self.assertEqual(slurp(self.path("out.ppm")), slurp(self.path("ref.ppm")))
                for n in os.listdir(self.dir):
                    os.remove(self.path(n))

    def test_a_batch_goes_on_past_what_is_no_image(self):
        good = [os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx"), os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx")]
        with open(self.path("README.txt"), "w") as f:
            f.write("not a picture\n")
        os.mkdir(self.path("folder"))
        os.mkdir(self.path("out"))
        inputs = [good[0], self.path("README.txt"), self.path("folder"), self.path("missing.gif"), good[1]]
        result = run(*inputs, "-o", self.path("out"), "--to", "ppm")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["netpbm-bw-1bit.ppm", "pillow-rgb-24bit.ppm"])
        self.assertIn("README.txt: not an image", result.stderr)
        self.assertIn("folder: is a directory", result.stderr)
        self.assertIn("missing.gif: cannot open", result.stderr)


class ExistingOutputs(ToolCase):
    SOURCE = "netpbm-bw-1bit.pcx"

    def existing(self, name, mode):
        with open(self.path(name), "wb") as f:
            f.write(b"old")
        os.chmod(self.path(name), mode)
        return self.path(name)

    @native_only
    def test_a_replaced_output_keeps_its_permission_bits(self):
        # Not the set-user-ID and set-group-ID bits: new content is not the program they
        # were given to.
        for mode, kept in ((0o600, 0o600), (0o640, 0o640), (0o664, 0o664), (0o4755, 0o755),
                           (0o2750, 0o750), (0o6775, 0o775)):
            for ext in with_png(("pcx", "ppm", "png")):
                with self.subTest(mode=oct(mode), ext=ext):
                    out = self.existing("x." + ext, mode)
                    self.assertEqual(os.stat(out).st_mode & 0o7777, mode)
                    self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), out)
                    self.assertNotEqual(slurp(out), b"old")
                    self.assertEqual(os.stat(out).st_mode & 0o7777, kept)
                    os.remove(out)

    def test_force_and_no_clobber_together_are_a_usage_error(self):
        source = os.path.join(tooltest.SAMPLES, self.SOURCE)
        out = self.existing("x.ppm", 0o644)
        os.mkdir(self.path("out"))
        for args in ((source, out, "-n", "-f"), (source, out, "--force", "--no-clobber"),
                     (source, "-o", self.path("out"), "--to", "ppm", "-f", "-n"),
                     (source, "--dcx", self.path("x.dcx"), "-n", "-f")):
            with self.subTest(args=args[1:]):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("--no-clobber", result.stderr)
        self.assertEqual(slurp(out), b"old")
        self.assertNoStrayFiles(keep=["x.ppm", "out"])
        self.assertEqual(os.listdir(self.path("out")), [])

    def test_read_only_outputs_need_force_and_no_clobber_skips(self):
        source = os.path.join(tooltest.SAMPLES, self.SOURCE)
        locked = self.existing("locked.ppm", 0o444)
        result = run(source, locked)
        self.assertEqual(result.returncode, 1)
        self.assertIn("--force", result.stderr)
        self.assertEqual(slurp(locked), b"old")
        for force in ("--force", "-f"):
            os.chmod(locked, 0o444)
            with open(locked, "wb") as f:
                pass
            self.convert_ok(source, locked, force)
            self.assertNotEqual(slurp(locked), b"old")
        os.remove(locked)
        # --no-clobber: the existing output stays, the others are written, exit 0.
        os.mkdir(self.path("out"))
        kept = os.path.join(self.path("out"), "netpbm-bw-1bit.ppm")
        with open(kept, "wb") as f:
            f.write(b"old")
        for flag in ("--no-clobber", "-n"):
            self.convert_ok(source, os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx"), "-o", self.path("out"),
                            "--to", "ppm", flag)
            self.assertEqual(slurp(kept), b"old")
            self.assertTrue(os.path.exists(os.path.join(self.path("out"), "pillow-rgb-24bit.ppm")))

    @native_only
    def test_an_output_that_is_a_link_keeps_the_link(self):
        os.mkdir(self.path("real"))
        target = self.existing("real/target.ppm", 0o640)
        os.symlink("real/target.ppm", self.path("link.ppm"))
        self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), self.path("link.ppm"))
        self.assertTrue(os.path.islink(self.path("link.ppm")))
        self.assertEqual(os.readlink(self.path("link.ppm")), "real/target.ppm")
        self.assertNotEqual(slurp(target), b"old")
        self.assertEqual(os.stat(target).st_mode & 0o7777, 0o640)
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["target.ppm"])
        self.assertNoStrayFiles(keep=["real", "link.ppm"])

    @native_only
    def test_links_are_followed_as_the_system_follows_them(self):
        # A link to a file not made yet gets it made; a chain of links is followed to its
        # end; a loop is refused.
        os.mkdir(self.path("real"))
        os.symlink("real/new.ppm", self.path("dangling.ppm"))
        os.symlink("dangling.ppm", self.path("chain.ppm"))
        os.symlink(self.path("real/absolute.ppm"), self.path("absolute.ppm"))
        self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), self.path("reference.ppm"))
        for link, target in (("chain.ppm", "real/new.ppm"), ("absolute.ppm", "real/absolute.ppm")):
            with self.subTest(link=link):
                before = os.readlink(self.path(link))
                self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), self.path(link))
                self.assertEqual(os.readlink(self.path(link)), before)
                self.assertEqual(slurp(self.path(target)), slurp(self.path("reference.ppm")))
        os.symlink("loop-b.ppm", self.path("loop-a.ppm"))
        os.symlink("loop-a.ppm", self.path("loop-b.ppm"))
        result = run(os.path.join(tooltest.SAMPLES, self.SOURCE), self.path("loop-a.ppm"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Too many levels of symbolic links", result.stderr)
        self.assertTrue(os.path.islink(self.path("loop-a.ppm")))
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["absolute.ppm", "new.ppm"])


# ---- the output's temporary file -----------------------------------------------------------------


def old_temporary_name(out, pid):
    """The name the tool once wrote an output under: known before it started."""
    return os.path.join(os.path.dirname(out), ".%s.q32pcx-%d.tmp" % (os.path.basename(out), pid))


class TemporaryFiles(ToolCase):
    SOURCE = "source/rgb.ppm"

    def convert_planted(self, out, plant):
        """Converts SOURCE to out; plant(name) runs first in the tool's own process, with
        a name it might pick for its temporary."""
        def before():
            plant(old_temporary_name(out, os.getpid()))
        return subprocess.run([*tooltest.TOOL, "convert", os.path.join(tooltest.SAMPLES, self.SOURCE), out],
                              capture_output=True, text=True, preexec_fn=before, timeout=60)

    def assertConverted(self, out):
        self.assertFalse(os.path.islink(out))
        back = self.path("back.ppm")
        self.convert_ok(out, back)
        self.assertSamePixels(read_pnm(back), read_pnm(os.path.join(tooltest.SAMPLES, self.SOURCE)), out)
        os.remove(back)

    @native_only
    def test_nothing_planted_at_a_temporary_name_is_opened(self):
        victim = self.path("victim")

        def link(name):
            os.symlink(victim, name)

        def fifo(name):
            os.mkfifo(name)

        def planted_file(name):
            with open(name, "wb") as f:
                f.write(b"planted")
            os.chmod(name, 0o600)

        for out in with_png(("x.pcx", "x.ppm", "x.png")):
            for plant in (link, fifo, planted_file):
                with self.subTest(out=out, plant=plant.__name__):
                    with open(victim, "wb") as f:
                        f.write(b"victim")
                    result = self.convert_planted(self.path(out), plant)  # a FIFO must not hang it
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(slurp(victim), b"victim")
                    self.assertConverted(self.path(out))
                    planted = [n for n in os.listdir(self.dir) if n.startswith(".")]
                    self.assertEqual(len(planted), 1, "the planted name is left alone")
                    name = self.path(planted[0])
                    if plant is planted_file:
                        self.assertEqual(slurp(name), b"planted")
                        self.assertNotEqual(os.stat(name).st_ino, os.stat(self.path(out)).st_ino)
                    os.remove(name)
                    os.remove(self.path(out))
                    self.assertNoStrayFiles(keep=["victim"])

    @native_only
    def test_a_new_output_gets_the_mode_of_the_umask(self):
        for mask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
            for out in with_png(("m.pcx", "m.ppm", "m.png")):
                with self.subTest(umask=oct(mask), out=out):
                    result = subprocess.run([*tooltest.TOOL, "convert", os.path.join(tooltest.SAMPLES, self.SOURCE), self.path(out)],
                                            capture_output=True, text=True, preexec_fn=lambda: os.umask(mask))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(os.stat(self.path(out)).st_mode & 0o7777, mode)
                    os.remove(self.path(out))

    @native_only
    def test_the_longest_file_names_work(self):
        # 255 bytes is the longest name; the temporary's name must fit too.
        for length in (244, 250, 255):
            for ext in with_png(("pcx", "ppm", "png")):
                with self.subTest(length=length, ext=ext):
                    out = self.path("a" * (length - 4) + "." + ext)
                    self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), out)
                    self.assertConverted(out)
                    os.remove(out)
                    self.assertNoStrayFiles()
        # Cut inside a UTF-8 character, the name is still one the tool can make.
        out = self.path("é" * 125 + ".ppm")
        self.convert_ok(os.path.join(tooltest.SAMPLES, self.SOURCE), out)
        self.assertConverted(out)


class Signals(ToolCase):
    # Every signal whose default action ends a process; SIGKILL cannot be caught.
    ENDING = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGALRM,
              signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGXFSZ,
              signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR, signal.SIGSYS,
              signal.SIGABRT, signal.SIGSEGV, signal.SIGRTMIN, signal.SIGRTMAX]
    if os.environ.get("Q32_SANITIZED"):
        # The sanitizers report faults themselves (and the tool leaves them to them).
        ENDING = [n for n in ENDING if n not in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE)]
    W, H = 1000, 600  # a raster larger than one read-ahead buffer

    def start_stalled(self, out, **popen):
        """Starts converting a PPM fed through a FIFO and stalls it midway, its temporary
        open. Returns (process, FIFO writer)."""
        fifo = self.path("in.ppm")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        tool = subprocess.Popen([*tooltest.TOOL, "convert", fifo, out], stdin=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=no_core_dump, **popen)
        feed = open(fifo, "wb")
        feed.write(b"P6\n%d %d\n255\n" % (self.W, self.H))
        # Rows until the temporary shows (the tool reads ahead some), never the last.
        chunk = bytes(self.W * 3 * 8)
        for _ in range(self.H // 8 - 1):
            if any(n.startswith(".") for n in os.listdir(self.dir)) or tool.poll() is not None:
                break
            feed.write(chunk)
            feed.flush()
            time.sleep(0.002)
        return tool, feed

    @sends_signals
    def test_each_ending_signal_removes_the_temporary_and_ends_the_tool_by_it(self):
        for out in with_png(("s.pcx", "s.ppm", "s.png")):
            for number in self.ENDING:
                with self.subTest(out=out, signal=signal.Signals(number).name):
                    tool, feed = self.start_stalled(self.path(out))
                    self.assertIsNone(tool.poll(), "the tool ended before the signal")
                    self.assertEqual(len([n for n in os.listdir(self.dir) if n.startswith(".")]), 1)
                    tool.send_signal(number)
                    tool.wait(60)
                    tool.stderr.close()
                    try:
                        feed.close()
                    except BrokenPipeError:
                        pass
                    self.assertEqual(tool.returncode, -number)
                    self.assertNoStrayFiles(keep=["in.ppm"])

    @sends_signals
    def test_a_signal_clears_the_progress_bar_first(self):
        # The FIFO before the tool: a tool that found no input would leave the open below
        # waiting for a reader for ever.
        os.mkfifo(self.path("in.ppm")) if not os.path.exists(self.path("in.ppm")) else None
        pid, master = pty.fork()
        if pid == 0:
            try:
                no_core_dump()
                os.execv(tooltest.TOOL[-1], [tooltest.TOOL[-1], "convert", self.path("in.ppm"), self.path("p.ppm")])
            finally:
                os._exit(127)
        shown = b""
        with open(self.path("in.ppm"), "wb") as feed:
            feed.write(b"P6\n%d %d\n255\n" % (self.W, self.H))
            row = bytes(self.W * 3)
            for _ in range(self.H - 1):  # a row at a time until the bar shows
                feed.write(row)
                feed.flush()
                while select.select([master], [], [], 0.005)[0]:
                    shown += os.read(master, 4096)
                if b"%" in shown:
                    break
            self.assertIn(b"%", shown, "the bar never showed")
            os.kill(pid, signal.SIGTERM)
            _, status = os.waitpid(pid, 0)
        shown += tooltest.read_terminal(master)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM, status)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-60:])
        self.assertNoStrayFiles(keep=["in.ppm"])


# ---- streaming ------------------------------------------------------------------------------------


class Streaming(ToolCase):
    def peak_kb(self, *args):
        probe = ("import resource, subprocess, sys\n"
                 "r = subprocess.run(sys.argv[1:]).returncode\n"
                 "print(r, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        out = subprocess.run([sys.executable, "-c", probe, *tooltest.TOOL, "convert", *args],
                             capture_output=True, text=True)
        code, peak = map(int, out.stdout.split())
        self.assertEqual(code, 0, out.stderr)
        return peak

    @native_only
    def test_memory_does_not_grow_with_the_image(self):
        # The same conversions of a 2000 × 2000 and a 2000 × 4000 RGB image (12 and 24 MB
        # of pixels): holding rows, the tall one needs hardly more memory than the short.
        # (The short one is high enough for the PNG writer's bands on every thread: their
        # memory depends on the width and the processors, not on the height.)
        if os.environ.get("Q32_SANITIZED"):
            self.skipTest("the sanitizers hold freed memory back, so peak memory grows anyway")
        w = 2000
        row = bytes((x * 3) & 255 for x in range(w * 3))
        for stem, h in (("short", 2000), ("tall", 4000)):
            with open(self.path(stem + ".ppm"), "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (w, h))
                for y in range(h):
                    f.write(row[y % 7:] + row[:y % 7])
        steps = ((".ppm", ".pcx"), (".pcx", ".png"), (".png", "-2.pcx"), ("-2.pcx", "-2.ppm"),
                 (".pcx", "-3.pcx"))
        for a, b in steps:
            with self.subTest(step=a + " → " + b):
                short = self.peak_kb(self.path("short" + a), self.path("short" + b))
                tall = self.peak_kb(self.path("tall" + a), self.path("tall" + b))
                self.assertLess(tall - short, 4 * 1024, "growth of peak memory in KB")
        self.assertEqual(slurp(self.path("tall-2.ppm")), slurp(self.path("tall.ppm")))


def main():
    tooltest.main()


if __name__ == "__main__":
    main()

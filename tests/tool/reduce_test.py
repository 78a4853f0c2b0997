#!/usr/bin/env python3
"""End-to-end tests of the explicit colour reductions of `q32pcx convert`: --colors,
--palette, --dither, --grey, --threshold, --depth 8, run against the built tool.

Pixels and palettes are read back with convert_test.py's own decoders and this file's
PCX reader, never with the tool's word for them.
Usage: reduce_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--no-png]
       [--no-quantizer] [--runner-arg=...] [unittest options]
"""
import argparse
import math
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import convert_test  # noqa: E402  its memory measure
import tooltest as ct  # noqa: E402  the shared decoders and the tool's runner

HAVE_QUANTIZER = True


def luma(r, g, b):
    return (299 * r + 587 * g + 114 * b + 500) // 1000


def write_ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))


def read_pcx(path):
    """An 8-bit, one-plane PCX file: (width, height, index bytes, 768 palette bytes)."""
    data = ct.slurp(path)
    assert data[3] == 8 and data[65] == 1, "not an 8-bit one-plane PCX"
    x0, y0, x1, y1 = struct.unpack("<4H", data[4:12])
    stride = data[66] | data[67] << 8
    w, h = x1 - x0 + 1, y1 - y0 + 1
    assert data[-769] == 12, "no 256-colour palette"
    out, pos, end = bytearray(), 128, len(data) - 769
    while len(out) < stride * h and pos < end:
        byte = data[pos]
        pos += 1
        if byte >= 0xC0:
            out += bytes([data[pos]]) * (byte & 0x3F)
            pos += 1
        else:
            out.append(byte)
    indices = b"".join(bytes(out[y * stride:y * stride + w]) for y in range(h))
    return w, h, indices, data[-768:]


def photo(w, h, seed=1):
    """Smooth gradients with noise: thousands of colours, as in a photograph."""
    rnd = random.Random(seed)
    rgb = bytearray()
    for y in range(h):
        for x in range(w):
            n = rnd.randint(-12, 12)
            rgb += bytes([max(0, min(255, 40 + x * 200 // w + n)),
                          max(0, min(255, 30 + y * 190 // h - n)),
                          max(0, min(255, int(128 + 90 * math.sin((x + 2 * y) / 7.0)) + n))])
    return bytes(rgb)


def few_colours(w, h, count, seed=2):
    rnd = random.Random(seed)
    palette = set()
    while len(palette) < count:
        palette.add(bytes(rnd.randrange(256) for _ in range(3)))
    palette = sorted(palette)
    pixels = [palette[i % count] for i in range(w * h)]  # every colour used
    rnd.shuffle(pixels)
    return b"".join(pixels), palette


def psnr(a, b):
    squared = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if squared == 0 else 10 * math.log10(255 * 255 * len(a) / squared)


def run_limited(*args):
    """Runs convert; natively within a 1 GB address space, with few threads and malloc
    arenas so that the limit measures what the tool asks for, not the machine's cores."""
    if not ct.NATIVE or os.environ.get("Q32_SANITIZED"):
        return ct.run(*args)
    env = dict(os.environ, OMP_NUM_THREADS="2", MALLOC_ARENA_MAX="2")

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

    return subprocess.run([*ct.TOOL, "convert", *args], capture_output=True, text=True, env=env,
                          preexec_fn=limit)


def gpl(entries):
    return "GIMP Palette\nName: test\nColumns: 8\n#\n" + "".join(
        "%3d %3d %3d\tc%d\n" % (r, g, b, i) for i, (r, g, b) in enumerate(entries))


def needs_quantizer(test):
    def wrapper(self, *a, **k):
        if not HAVE_QUANTIZER:
            self.skipTest("this build has no libimagequant")
        return test(self, *a, **k)
    wrapper.__name__ = test.__name__
    return wrapper


class ReduceCase(ct.ToolCase):
    def rgb_of(self, path):
        """The pixels of any output, decoded by the test: PCX through the tool to PPM."""
        if path.endswith(".pcx"):
            ppm = path + ".ppm"
            self.convert_ok(path, ppm)
            path = ppm
        return (ct.read_png(path) if path.endswith(".png") else ct.read_pnm(path))[:3]

    def refused(self, code, *args):
        result = ct.run(*args)
        self.assertEqual(result.returncode, code, result.stderr)
        return result.stderr


class Colours(ReduceCase):
    @needs_quantizer
    def test_a_photo_becomes_256_colours_close_to_it(self):
        w, h = 96, 64
        rgb = photo(w, h)
        write_ppm(self.path("in.ppm"), w, h, rgb)
        # A uniform cube of 6 levels a channel (216 colours) is the yardstick: a real
        # quantizer's 256 colours fit the image far better.
        levels = [round(k * 255 / 5) for k in range(6)]
        cube = bytes(min(levels, key=lambda l: abs(l - v)) for v in rgb)
        for dither in ([], ["--dither", "none"]):
            with self.subTest(dither=dither):
                self.convert_ok(*dither, "--colors", "256", self.path("in.ppm"), self.path("out.pcx"))
                self.assertEqual(ct.layout(self.path("out.pcx")), (8, 1))
                _, _, indices, palette = read_pcx(self.path("out.pcx"))
                got = b"".join(palette[3 * i:3 * i + 3] for i in indices)
                self.assertLessEqual(len({got[i:i + 3] for i in range(0, len(got), 3)}), 256)
                self.assertGreater(psnr(rgb, got), psnr(rgb, cube) + 3, "PSNR in dB")

    def plasma(self, name, w, h):
        """A photo-like image of ImageMagick's, the same from run to run (a fixed seed)."""
        im = shutil.which("convert")
        if not im:
            self.skipTest("needs ImageMagick for the plasma")
        made = subprocess.run([im, "-seed", "7", "-size", "%dx%d" % (w, h), "plasma:fractal",
                               "-depth", "8", self.path(name)], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        return ct.read_pnm(self.path(name))[2]

    @needs_quantizer
    def test_photos_of_many_colours_and_pixels_become_256_colours(self):
        # The quantizer's memory follows the colours there are, not their square: a photo
        # of over 100,000 colours and a 2000 x 2000 plasma of over a million (more than the
        # histogram holds, so its colours are rounded first) are reduced by the 32-bit
        # build too, and natively within a 1 GB address space.
        levels = [round(k * 255 / 5) for k in range(6)]
        to_cube = bytes(min(levels, key=lambda l: abs(l - v)) for v in range(256))
        for stem, w, h in (("photo", 400, 300), ("plasma", 2000, 2000)):
            with self.subTest(image=stem, size=(w, h)):
                if stem == "photo":
                    rgb = photo(w, h)
                    write_ppm(self.path("photo.ppm"), w, h, rgb)
                else:
                    rgb = self.plasma("plasma.ppm", w, h)
                self.assertGreater(len({rgb[i:i + 3] for i in range(0, len(rgb), 3)}), 100000)
                result = run_limited("--colors", "256", self.path(stem + ".ppm"), self.path(stem + ".pcx"))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, indices, palette = read_pcx(self.path(stem + ".pcx"))
                got = bytearray(len(rgb))
                for c in range(3):
                    got[c::3] = indices.translate(palette[c::3])
                self.assertGreater(psnr(rgb, got), psnr(rgb, rgb.translate(to_cube)) + 3, "PSNR in dB")

    @needs_quantizer
    def test_n_colours_choose_the_data_type_unless_type_says(self):
        w, h = 40, 30
        write_ppm(self.path("in.ppm"), w, h, photo(w, h))
        cases = [(["--colors", "16"], (1, 4)), (["--colors", "17"], (8, 1)),
                 (["--colors", "2"], (1, 4)), (["--colors", "16", "--type", "indexed256"], (8, 1)),
                 (["--colors", "8", "--type", "truecolor24"], (8, 3))]
        for options, expected in cases:
            with self.subTest(options=options):
                self.convert_ok(*options, self.path("in.ppm"), self.path("out.pcx"))
                self.assertEqual(ct.layout(self.path("out.pcx")), expected)
                w2, h2, got = self.rgb_of(self.path("out.pcx"))
                colours = {got[i:i + 3] for i in range(0, len(got), 3)}
                self.assertLessEqual(len(colours), int(options[1]))

    @needs_quantizer
    def test_an_image_within_n_colours_comes_back_exactly(self):
        w, h = 37, 23
        for count, n in ((200, "256"), (200, "200"), (16, "16"), (5, "16")):
            rgb, _ = few_colours(w, h, count)
            write_ppm(self.path("in.ppm"), w, h, rgb)
            outputs = ct.with_png(["out.pcx", "out.png", "out.ppm"])
            for dither in ([], ["--dither", "none"]):
                for out in outputs:
                    with self.subTest(colours=count, n=n, dither=dither, out=out):
                        self.convert_ok(*dither, "--colors", n, self.path("in.ppm"), self.path(out))
                        self.assertSamePixels(self.rgb_of(self.path(out)), (w, h, rgb), out)

    @needs_quantizer
    def test_dither_none_takes_the_nearest_colour_and_fs_does_not_always(self):
        w, h = 64, 32
        rgb = bytes(v for y in range(h) for x in range(w) for v in (x * 4, x * 4, 128))
        write_ppm(self.path("in.ppm"), w, h, rgb)
        nearest_everywhere = {}
        for dither in ("none", "fs"):
            self.convert_ok("--colors", "4", "--dither", dither, "--type", "indexed256",
                            self.path("in.ppm"), self.path(dither + ".pcx"))
            _, _, indices, palette = read_pcx(self.path(dither + ".pcx"))
            entries = [palette[3 * i:3 * i + 3] for i in range(4)]

            def distance(p, e):
                return sum((a - b) ** 2 for a, b in zip(p, e))
            nearest_everywhere[dither] = all(
                distance(rgb[3 * k:3 * k + 3], entries[i]) ==
                min(distance(rgb[3 * k:3 * k + 3], e) for e in entries)
                for k, i in enumerate(indices))
        self.assertEqual(nearest_everywhere, {"none": True, "fs": False})


class Palettes(ReduceCase):
    @needs_quantizer
    def test_a_256_entry_palette_is_kept_in_its_order(self):
        rnd = random.Random(9)
        entries = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(256)]
        w, h = 50, 40
        write_ppm(self.path("in.ppm"), w, h, photo(w, h, seed=3))
        with open(self.path("pal.gpl"), "w") as f:
            f.write(gpl(entries))
        expected = b"".join(bytes(e) for e in entries)
        sources = ["pal.gpl", "pal-copy.pcx"]
        # A PCX with that palette, made from the GIMP palette by the tool, checked first.
        self.convert_ok("--palette", self.path("pal.gpl"), self.path("in.ppm"), self.path("pal-copy.pcx"))
        self.assertEqual(read_pcx(self.path("pal-copy.pcx"))[3], expected)
        if ct.HAVE_PNG:
            self.convert_ok(self.path("pal-copy.pcx"), self.path("pal-copy.png"))
            sources.append("pal-copy.png")
        for source in sources:
            for dither in ([], ["--dither", "none"]):
                with self.subTest(palette=source, dither=dither):
                    self.convert_ok(*dither, "--palette", self.path(source), self.path("in.ppm"),
                                    self.path("out.pcx"))
                    _, _, indices, palette = read_pcx(self.path("out.pcx"))
                    self.assertEqual(palette, expected, "the PCX's palette bytes")
                    self.assertTrue(all(i < 256 for i in indices))

    @needs_quantizer
    def test_indices_stay_within_a_smaller_palette_and_exact_colours_map_exactly(self):
        rgb, entries = few_colours(31, 17, 100)
        rnd = random.Random(4)
        entries = list(entries)
        rnd.shuffle(entries)  # FILE's order is not the image's
        with open(self.path("pal.gpl"), "w") as f:
            f.write(gpl([tuple(e) for e in entries]))
        write_ppm(self.path("in.ppm"), 31, 17, rgb)
        for dither in ("fs", "none"):
            with self.subTest(dither=dither):
                self.convert_ok("--palette", self.path("pal.gpl"), "--dither", dither,
                                self.path("in.ppm"), self.path("out.pcx"))
                _, _, indices, palette = read_pcx(self.path("out.pcx"))
                self.assertLess(max(indices), 100)
                self.assertEqual(palette[:300], b"".join(entries))
                self.assertSamePixels(self.rgb_of(self.path("out.pcx")), (31, 17, rgb))

    @needs_quantizer
    def test_a_palette_file_that_is_not_one_is_refused(self):
        write_ppm(self.path("in.ppm"), 2, 2, bytes(12))
        with open(self.path("bad.gpl"), "w") as f:
            f.write("GIMP Palette\n1 2 300\n")
        # 17 x 17 distinct colours: more than a palette holds.
        write_ppm(self.path("rgb.ppm"), 17, 17, b"".join(bytes([i % 17 * 15, i // 17 * 15, 7])
                                                         for i in range(289)))
        self.convert_ok(self.path("rgb.ppm"), self.path("rgb.pcx"))
        with open(self.path("bad.pal"), "w") as f:
            f.write("JASC-PAL\n0100\n3\n0 0 0\n")
        with open(self.path("bad.act"), "wb") as f:
            f.write(bytes(700))
        cases = [("bad.gpl", "line 2"), ("missing.gpl", "cannot open"), ("rgb.pcx", "has 289 colours"),
                 ("bad.pal", "after 1 of its 3"), ("bad.act", "768 or 772 bytes"),
                 ("in.ppm", ".gpl, .pal, .act, .pcx or .png")]
        for name, says in cases:
            with self.subTest(palette=name):
                message = self.refused(1, "--palette", self.path(name), self.path("in.ppm"),
                                       self.path("out.pcx"))
                self.assertIn("--palette", message)
                self.assertIn(says, message)
        self.assertNoStrayFiles(keep=("in.ppm", "bad.gpl", "bad.pal", "bad.act", "rgb.ppm", "rgb.pcx"))

    @needs_quantizer
    def test_palettes_of_other_programs_and_of_any_image_of_few_colours(self):
        """A Paint Shop Pro or Adobe palette, or the colours of an RGB image in the order
        they first appear (a strip, as ImageMagick's -unique-colors makes), give the
        output's palette in that order."""
        entries = [(250, 10, 10), (10, 250, 10), (10, 10, 250), (0, 0, 0), (255, 255, 255)]
        flat = b"".join(bytes(e) for e in entries)
        w, h = 24, 10
        write_ppm(self.path("in.ppm"), w, h, photo(w, h, seed=5))
        with open(self.path("p.pal"), "wb") as f:
            f.write(b"JASC-PAL\r\n0100\r\n5\r\n" + b"".join(b"%d %d %d\r\n" % e for e in entries))
        with open(self.path("p.act"), "wb") as f:
            f.write(flat + bytes(768 - len(flat)) + struct.pack(">HH", len(entries), 0xFFFF))
        riff_data = struct.pack("<HH", 0x300, len(entries)) + b"".join(bytes(e) + b"\0" for e in entries)
        with open(self.path("riff.pal"), "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(riff_data)) + b"PAL data" +
                    struct.pack("<I", len(riff_data)) + riff_data)
        # A strip whose colours repeat: the first appearance decides the order.
        strip = [entries[i] for i in (0, 1, 0, 2, 3, 1, 4, 4)]
        write_ppm(self.path("strip.ppm"), len(strip), 1, b"".join(bytes(e) for e in strip))
        self.convert_ok(self.path("strip.ppm"), self.path("strip.pcx"), "--type", "truecolor24")
        sources = ["p.pal", "p.act", "riff.pal", "strip.pcx"]
        if ct.HAVE_PNG:
            self.convert_ok(self.path("strip.ppm"), self.path("strip.png"))
            sources.append("strip.png")
        for source in sources:
            with self.subTest(palette=source):
                self.convert_ok("--palette", self.path(source), "--type", "indexed256",
                                self.path("in.ppm"), self.path("out.pcx"))
                _, _, indices, palette = read_pcx(self.path("out.pcx"))
                self.assertEqual(palette[:len(flat)], flat)
                self.assertLess(max(indices), len(entries))


class GreyAndBilevel(ReduceCase):
    def test_grey_is_rec601_luma_rounded(self):
        rnd = random.Random(6)
        w, h = 33, 9
        rgb = bytes(rnd.randrange(256) for _ in range(3 * w * h))
        rgb = bytes([1, 123, 0]) + rgb[3:]  # a luma of exactly 72.5: rounds up to 73
        write_ppm(self.path("in.ppm"), w, h, rgb)
        expected = bytes(luma(*rgb[i:i + 3]) for i in range(0, len(rgb), 3) for _ in range(3))
        self.assertEqual(expected[0], 73)
        for out, layout in [("out.pcx", (8, 1)), ("out.pgm", None)] + (
                [("out.png", None)] if ct.HAVE_PNG else []):
            with self.subTest(out=out):
                self.convert_ok("--grey", self.path("in.ppm"), self.path(out))
                if layout:
                    self.assertEqual(ct.layout(self.path(out)), layout)
                self.assertSamePixels(self.rgb_of(self.path(out)), (w, h, expected), out)

    def test_threshold_makes_black_and_white_by_luma(self):
        w, h = 17, 16
        rgb = bytes(v for y in range(h) for x in range(w) for v in (x * 15, y * 16, (x * y) & 255))
        write_ppm(self.path("in.ppm"), w, h, rgb)
        for options, level in ((["--threshold", "100"], 100), (["--threshold=200"], 200),
                               (["--threshold"], 128)):
            expected = bytes(255 if luma(*rgb[i:i + 3]) >= level else 0
                             for i in range(0, len(rgb), 3) for _ in range(3))
            for out in ("out.pbm", "out.pcx"):
                with self.subTest(options=options, out=out):
                    self.convert_ok(*options, self.path("in.ppm"), self.path(out))
                    if out.endswith(".pcx"):
                        self.assertEqual(ct.layout(self.path(out)), (1, 1))
                    self.assertSamePixels(self.rgb_of(self.path(out)), (w, h, expected), out)

    def test_dither_fs_alone_gives_a_dithered_bilevel_image(self):
        w, h = 64, 64
        rgb = bytes([96, 96, 96]) * (w * h)  # a flat grey of 96: about 38 % white
        write_ppm(self.path("in.ppm"), w, h, rgb)
        self.convert_ok("--dither", "fs", self.path("in.ppm"), self.path("out.pbm"))
        _, _, got = ct.read_pnm(self.path("out.pbm"))
        white = sum(1 for i in range(0, len(got), 3) if got[i])
        self.assertAlmostEqual(white / (w * h), 96 / 255, delta=0.02)
        # A two-level image comes back as it was.
        rnd = random.Random(8)
        two = b"".join(rnd.choice([b"\0\0\0", b"\xff\xff\xff"]) for _ in range(w * h))
        write_ppm(self.path("two.ppm"), w, h, two)
        self.convert_ok("--dither", "fs", self.path("two.ppm"), self.path("two.pbm"))
        self.assertSamePixels(ct.read_pnm(self.path("two.pbm")), (w, h, two))


class Refusals(ReduceCase):
    def test_a_refusal_names_the_option_that_would_do_it(self):
        w, h = 40, 30
        write_ppm(self.path("in.ppm"), w, h, photo(w, h))
        cases = [(["--type", "indexed256"], "out.pcx", "--colors 256"),
                 (["--type", "indexed16"], "out.pcx", "--colors 16"),
                 (["--type", "gray256"], "out.pcx", "--grey"),
                 (["--type", "blackwhite"], "out.pcx", "--threshold"),
                 ([], "out.pgm", "--grey"), ([], "out.pbm", "--threshold")]
        if HAVE_QUANTIZER:
            cases.append((["--colors", "200", "--type", "indexed16"], "out.pcx", "--colors 16"))
        for options, out, says in cases:
            with self.subTest(options=options, out=out):
                message = self.refused(1, *options, self.path("in.ppm"), self.path(out))
                self.assertIn(says, message)
        self.assertNoStrayFiles(keep=("in.ppm",))

    def test_options_that_make_no_sense_are_usage_errors(self):
        write_ppm(self.path("in.ppm"), 2, 2, bytes(12))
        cases = [(["--threshold", "256"], "--threshold"), (["--threshold=x"], "--threshold"),
                 (["--dither", "ordered"], "--dither"), (["--dither", "none"], "--dither none"),
                 (["--depth", "16"], "--depth"), (["--grey=1"], "--grey"),
                 (["--threshold", "9", "--dither", "fs"], "choose one")]
        if HAVE_QUANTIZER:
            cases += [(["--colors", "1"], "2 to 256"), (["--colors", "257"], "2 to 256"),
                      (["--colors", "x"], "2 to 256"),
                      (["--colors", "8", "--palette", "p.gpl"], "choose one"),
                      (["--colors", "8", "--grey"], "choose one"),
                      (["--colors", "8", "--threshold", "9"], "--threshold")]
        else:
            cases += [(["--colors", "8"], "--colors is not available"),
                      (["--palette", "p.gpl"], "--palette is not available")]
        for options, says in cases:
            with self.subTest(options=options):
                message = self.refused(2, *options, self.path("in.ppm"), self.path("out.pcx"))
                self.assertIn(says, message)
        self.assertNoStrayFiles(keep=("in.ppm",))


def scaled(v, maxval=65535):
    return (v * 255 + maxval // 2) // maxval


class Depth8(ReduceCase):
    # 16-bit samples around the rounding boundaries: 128 → 0, 129 → 1, 32767 → 127, ...
    SAMPLES = [0, 128, 129, 385, 386, 32767, 32768, 65407, 65408, 65535, 257 * 200, 1234]

    def rows16(self, w, h, channels):
        values = [self.SAMPLES[(i * 7 + 3) % len(self.SAMPLES)] for i in range(w * h * channels)]
        return values

    NOTE = "16-bit samples scaled to 8 bits"

    def assertScaledByDefault(self, name, w, h, expected):
        """To PCX scaled alike with and without --depth 8, which gives 8 bits to a PPM too;
        the note only when nothing asked for 8 bits."""
        for options, out, noted in (([], "out.pcx", True), (["-q"], "out.pcx", False),
                                    (["--depth", "8"], "out.pcx", False),
                                    (["--depth", "8"], "out.ppm", False), (["--grey"], "out.ppm", False)):
            result = self.convert_ok(*options, name, self.path(out))
            self.assertEqual(result.stderr.count(self.NOTE), 1 if noted else 0, (options, result.stderr))
            if options[:1] != ["--grey"]:
                self.assertSamePixels(self.rgb_of(self.path(out)), (w, h, expected), " ".join(options + [out]))

    def test_16_bit_pnm_is_scaled_to_8_bits_with_a_note(self):
        w, h = 5, 4
        for magic, channels, maxval in (("P6", 3, 65535), ("P5", 1, 65535), ("P3", 3, 65535),
                                        ("P2", 1, 1023), ("P6", 3, 4095)):
            values = [v * maxval // 65535 for v in self.rows16(w, h, channels)]
            name = self.path("in-%s-%d.%s" % (magic, maxval, "ppm" if channels == 3 else "pgm"))
            with open(name, "wb") as f:
                f.write(b"%s\n%d %d\n%d\n" % (magic.encode(), w, h, maxval))
                if magic in ("P5", "P6"):
                    f.write(b"".join(struct.pack(">H", v) for v in values))
                else:
                    f.write(" ".join(str(v) for v in values).encode() + b"\n")
            expected = bytes(scaled(v, maxval) for v in values for _ in range(1 if channels == 3 else 3))
            with self.subTest(magic=magic, maxval=maxval):
                self.assertScaledByDefault(name, w, h, expected)
        self.assertEqual([scaled(v) for v in (128, 129, 65535)], [0, 1, 255])

    def test_the_note_is_told_once_a_batch(self):
        os.mkdir(self.path("out"))
        names = []
        for i in range(4):
            names.append(self.path("deep%d.pgm" % i))
            with open(names[-1], "wb") as f:
                f.write(b"P5\n3 2\n65535\n" + struct.pack(">6H", *[i * 1000 + v for v in range(6)]))
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                result = self.convert_ok("-j", jobs, *names, "-o", self.path("out"), "--to", "pcx")
                self.assertEqual(result.stderr.count(self.NOTE), 1, result.stderr)

    @ct.needs_png
    def test_16_bit_png_is_scaled_to_8_bits_with_a_note(self):
        w, h = 6, 3
        for ctype, channels, extra in ((2, 3, ()), (0, 1, ()), (6, 4, ()), (4, 2, ()),
                                       (2, 3, ((b"tRNS", struct.pack(">HHH", 1, 2, 3)),))):
            values = self.rows16(w, h, channels)
            if channels in (2, 4):  # opaque alpha, at full or rounding to 255
                values = [65535 if (i % channels == channels - 1 and i % 2) else
                          65500 if i % channels == channels - 1 else v for i, v in enumerate(values)]
            rows = [b"".join(struct.pack(">H", v) for v in values[y * w * channels:(y + 1) * w * channels])
                    for y in range(h)]
            name = self.path("in-%d.png" % ctype)
            with open(name, "wb") as f:
                f.write(ct.png_bytes(w, h, ctype, 16, rows, extra))
            colour = channels >= 3
            pixels = [values[i:i + channels] for i in range(0, len(values), channels)]
            expected = bytes(scaled(s) for p in pixels
                             for s in (p[:3] if colour else [p[0]] * 3))
            with self.subTest(ctype=ctype, extra=bool(extra)):
                self.assertScaledByDefault(name, w, h, expected)
        # A pixel equal to the 16-bit tRNS key is transparent: refused, keyed at 16 bits.
        rows = [struct.pack(">HHH", 1, 2, 3) * w] * h
        with open(self.path("keyed.png"), "wb") as f:
            f.write(ct.png_bytes(w, h, 2, 16, rows, ((b"tRNS", struct.pack(">HHH", 1, 2, 3)),)))
        for options in ([], ["--depth", "8"]):
            self.assertIn("transparent", self.refused(1, *options, self.path("keyed.png"),
                                                      self.path("out.ppm")))


class WideSamples(ReduceCase):
    """16-bit inputs to outputs that hold 16 bits: every sample kept, decoded by the test's
    own readers; no note."""
    # Around the ends and the rounding boundaries of 8 bits, and values 8 bits cannot tell apart.
    SAMPLES = [0, 1, 128, 129, 255, 256, 257, 32767, 32768, 65407, 65408, 65534, 65535, 1234, 4321]

    def values(self, count, seed):
        return [self.SAMPLES[(i * 7 + seed) % len(self.SAMPLES)] for i in range(count)]

    def with_alpha(self, colours, channels):
        """colours with an opaque alpha after each pixel's: 65535, or a value rounding to 255."""
        out = []
        for i in range(0, len(colours), channels):
            out += colours[i:i + channels] + [65535 if (i // channels) % 2 else 65500]
        return out

    def make_input(self, kind, w, h, channels, colours):
        """A 16-bit input file of kind (png, png-alpha, pnm, pnm-plain, tiff, tiff-alpha)."""
        if kind.startswith("png"):
            alpha = kind.endswith("alpha")
            ctype = {(1, False): 0, (3, False): 2, (1, True): 4, (3, True): 6}[channels, alpha]
            values = self.with_alpha(colours, channels) if alpha else colours
            per_row = len(values) // h
            rows = [b"".join(struct.pack(">H", v) for v in values[y * per_row:(y + 1) * per_row])
                    for y in range(h)]
            name, data = "in-%s-%d.png" % (kind, channels), ct.png_bytes(w, h, ctype, 16, rows)
        elif kind.startswith("pnm"):
            plain = kind.endswith("plain")
            magic = {(1, False): b"P5", (3, False): b"P6", (1, True): b"P2", (3, True): b"P3"}[channels, plain]
            raster = (" ".join(map(str, colours)).encode() + b"\n" if plain else
                      b"".join(struct.pack(">H", v) for v in colours))
            name = "in-%s-%d.%s" % (kind, channels, "ppm" if channels == 3 else "pgm")
            data = b"%s\n%d %d\n65535\n" % (magic, w, h) + raster
        else:
            alpha = kind.endswith("alpha")
            values = self.with_alpha(colours, channels) if alpha else colours
            name = "in-%s-%d.tif" % (kind, channels)
            data = ct.tiff_bytes(w, h, 16, channels, 2 if channels == 3 else 1, values, alpha)
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def samples_of(self, path):
        """(width, height, channels, 16-bit samples) of a PNG, PNM or TIFF output."""
        if path.endswith(".png"):
            w, h, ctype, depth, samples = ct.read_png_samples(path)
            self.assertEqual(depth, 16, path)
            return w, h, {0: 1, 2: 3}[ctype], samples
        if path.endswith(".tif"):
            w, h, _, spp, bits, samples = ct.read_tiff_samples(path)
            self.assertEqual(bits, 16, path)
            return w, h, spp, samples
        w, h, channels, maxval, samples = ct.read_pnm_samples(path)
        self.assertEqual(maxval, 65535, path)
        return w, h, channels, samples

    def tiff_available(self):
        result = ct.run(self.make_input("tiff", 1, 1, 1, [0]), self.path("probe.png"))
        return "not available in this build" not in result.stderr

    @ct.needs_png
    def test_16_bit_samples_are_kept_where_the_output_holds_them(self):
        w, h = 5, 3
        tiff = self.tiff_available()
        inputs = ["png", "png-alpha", "pnm", "pnm-plain"] + (["tiff", "tiff-alpha"] if tiff else [])
        for kind in inputs:
            for channels in (1, 3):
                colours = self.values(w * h * channels, seed=channels)
                source = self.make_input(kind, w, h, channels, colours)
                outputs = ["out.png", "out.pgm" if channels == 1 else "out.ppm"] + (["out.tif"] if tiff else [])
                for out in outputs:
                    with self.subTest(input=os.path.basename(source), output=out):
                        result = self.convert_ok(source, self.path(out))
                        self.assertNotIn(self.NOTE, result.stderr)
                        self.assertEqual(self.samples_of(self.path(out)), (w, h, channels, colours))

    NOTE = Depth8.NOTE

    @ct.needs_png
    def test_grey_and_rgb_between_pgm_and_ppm_and_a_pnm_maxval_below_65535(self):
        w, h = 4, 2
        grey = self.values(w * h, seed=5)
        source = self.make_input("png", w, h, 1, grey)
        self.convert_ok(source, self.path("grey.ppm"))
        self.assertEqual(self.samples_of(self.path("grey.ppm")), (w, h, 3, [v for v in grey for _ in range(3)]))
        # RGB whose pixels are all grey goes to a PGM at 16 bits.
        source = self.make_input("png", w, h, 3, [v for v in grey for _ in range(3)])
        result = self.convert_ok(source, self.path("grey.pgm"))
        self.assertNotIn(self.NOTE, result.stderr)
        self.assertEqual(self.samples_of(self.path("grey.pgm")), (w, h, 1, grey))
        # Grey at 8 bits only (1000, 1001, 1000 all scale to 4): an 8-bit PGM, with the note.
        source = self.make_input("png", 1, 1, 3, [1000, 1001, 1000])
        result = self.convert_ok(source, self.path("near.pgm"))
        self.assertEqual(result.stderr.count(self.NOTE), 1, result.stderr)
        self.assertEqual(ct.read_pnm(self.path("near.pgm")), (1, 1, bytes([4, 4, 4])))
        # A maxval of 4095: each level to the full 16 bits, rounded; all stay apart.
        levels = [0, 1, 2, 2047, 2048, 4094, 4095, 100]
        with open(self.path("deep.pgm"), "wb") as f:
            f.write(b"P5\n4 2\n4095\n" + b"".join(struct.pack(">H", v) for v in levels))
        self.convert_ok(self.path("deep.pgm"), self.path("deep.png"))
        self.assertEqual(self.samples_of(self.path("deep.png")),
                         (4, 2, 1, [(v * 65535 + 2047) // 4095 for v in levels]))

    def test_depth_8_and_reductions_give_8_bits_to_an_output_that_holds_16(self):
        w, h = 3, 2
        colours = self.values(w * h * 3, seed=2)
        source = self.make_input("pnm", w, h, 3, colours)
        expected = bytes(scaled(v) for v in colours)
        for options, out in ((["--depth", "8"], "out.ppm"), (["--depth", "8"], "out.png")):
            if out.endswith("png") and not ct.HAVE_PNG:
                continue
            with self.subTest(options=options, output=out):
                result = self.convert_ok(*options, source, self.path(out))
                self.assertNotIn(self.NOTE, result.stderr)
                self.assertSamePixels(self.rgb_of(self.path(out)), (w, h, expected))
        if self.tiff_available():  # a TIFF to PCX as the others: scaled, with the note
            tiff = self.make_input("tiff-alpha", w, h, 3, colours)
            result = self.convert_ok(tiff, self.path("tiff.pcx"))
            self.assertEqual(result.stderr.count(self.NOTE), 1, result.stderr)
            self.assertSamePixels(self.rgb_of(self.path("tiff.pcx")), (w, h, expected))
        result = self.convert_ok("--grey", source, self.path("grey.pgm"))
        self.assertNotIn(self.NOTE, result.stderr)
        luma8 = bytes(luma(*expected[i:i + 3]) for i in range(0, len(expected), 3) for _ in range(3))
        self.assertSamePixels(ct.read_pnm(self.path("grey.pgm")), (w, h, luma8))


class Memory(ReduceCase):
    peak_kb = convert_test.Streaming.peak_kb

    @ct.native_only
    def test_reductions_hold_rows_not_images(self):
        # A 2000 × 10 and a 2000 × 4000 photo-like image (24 MB of pixels): the two
        # passes of --colors and the one of the others hold rows and a bounded histogram.
        if os.environ.get("Q32_SANITIZED"):
            self.skipTest("the sanitizers hold freed memory back, so peak memory grows anyway")
        w = 2000
        row = photo(w, 7)
        for stem, h in (("short", 10), ("tall", 4000)):
            with open(self.path(stem + ".ppm"), "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (w, h))
                for y in range(h):
                    f.write(row[3 * w * (y % 7):3 * w * (y % 7 + 1)])
        runs = [["--grey"], ["--threshold"], ["--dither", "fs"]]
        if HAVE_QUANTIZER:
            runs += [["--colors", "256"], ["--colors", "16", "--dither", "none"]]
        for options in runs:
            with self.subTest(options=options):
                short = self.peak_kb(*options, self.path("short.ppm"), self.path("short.pcx"))
                tall = self.peak_kb(*options, self.path("tall.ppm"), self.path("tall.pcx"))
                self.assertLess(tall - short, 4 * 1024, "growth of peak memory in KB")


def main():
    global HAVE_QUANTIZER
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-quantizer", action="store_true")
    args, rest = ct.parse_args(parser)
    HAVE_QUANTIZER = not args.no_quantizer
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of the tool's PNG reader and writer on hostile and odd files: sizes
believed before data (interlaced and plain), chunks that inflate to megabytes, failed
writes, tRNS keys beyond the bit depth, palette indices beyond the palette, pHYs at the
edges of its 32 bits. Files are made here, byte by byte; pixels are checked with the
decoders of convert_test.py, never with the tool's word for them.
PNGs the tool writes are also decoded by the peers (Pillow, ImageMagick), and the PNGs the
other lane's tool wrote (tests/fixtures/png-lanes/<lane>/) are read back pixel for pixel.
Usage: png_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg=...]...
       [--platform-codec] [--lane native|windows] [--write-lane-fixtures DIR] [unittest options]
"""
import argparse
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest as ct  # noqa: E402  (the PNG, PNM and PCX decoders)

TOOL = None
NATIVE = True
# The windows build's PNG codec is the platform's (WIC): its decoder holds the whole
# image, so images beyond the tool's cap are refused there before any row; its encoder
# has no compression level.
PLATFORM_CODEC = False
SANITIZED = bool(os.environ.get("Q32_SANITIZED"))
MB = 1 << 20


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_file(w, h, ctype, depth, raw, extra=(), interlace=0):
    """A PNG of the given header around an already filtered raw stream."""
    header = struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunk(k, b) for k, b in extra) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pack(values, depth):
    """Samples of depth bits packed into bytes, first sample in the high bits."""
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc, bits = (acc << depth) | v, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def raw_rows(rows):
    return b"".join(b"\x00" + bytes(r) for r in rows)


class PngCase(ct.ToolCase):
    prefix = "png-test-"

    def run_tool(self, *args, limit_output=None):
        """Runs convert; returns (exit code, stderr, peak memory in MB or None under a
        runner). Natively the tool gets a 1.5 GB address-space limit (a fault shows as a
        failure, not as a machine out of memory); under the sanitizers ASan's own RSS
        limit does that."""
        env = dict(os.environ)
        if SANITIZED:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":hard_rss_limit_mb=1500"

        def limits():
            if not SANITIZED:
                resource.setrlimit(resource.RLIMIT_AS, (1536 * MB, 1536 * MB))
            if limit_output:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit_output, limit_output))

        with tempfile.TemporaryFile() as err:
            process = subprocess.Popen([*TOOL, "convert", *args], stdout=subprocess.DEVNULL, stderr=err,
                                       env=env, preexec_fn=limits if NATIVE else None)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            err.seek(0)
            text = err.read().decode("utf-8", "replace")
        return process.returncode, text, (usage.ru_maxrss / 1024 if NATIVE else None)

    def assertRefused(self, src, out, *reasons):
        code, err, peak = self.run_tool(src, self.path(out))
        self.assertEqual(code, 1, err)
        for reason in reasons:
            self.assertIn(reason, err)
        self.assertFalse(os.path.exists(self.path(out)))
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [], "temporaries left")
        return err, peak

    def assertSmall(self, peak, what, limit_mb=120):
        if peak is not None and not SANITIZED:
            self.assertLess(peak, limit_mb, "peak memory in MB of " + what)


# ---- sizes and chunks that would cost gigabytes --------------------------------------------------


class Bombs(PngCase):
    def test_interlaced_images_beyond_the_cap_are_refused_before_any_memory(self):
        # A few dozen bytes each: the header's size and no data.
        cases = [
            ("50000-grey8", 50000, 50000, 0, 8),
            ("50000-bits", 50000, 50000, 0, 1),
            ("20000-rgb", 20000, 20000, 2, 8),
            ("9000-rgba", 9000, 9000, 6, 8),  # 324 MB of RGBA rows
            ("tall-palette", 300, 1000000, 3, 8),
        ]
        for name, w, h, ctype, depth in cases:
            with self.subTest(case=name):
                extra = [(b"PLTE", bytes(6))] if ctype == 3 else []
                src = self.write(name + ".png", png_file(w, h, ctype, depth, b"", extra, interlace=1))
                for out in ("x.ppm", "x.png"):
                    err, peak = self.assertRefused(src, out, "interlaced", "256 MB", "save it without")
                    self.assertSmall(peak, name)

    def test_interlaced_images_within_the_cap_cost_only_the_data_they_have(self):
        # Allowed sizes whose data ends at once: refused as damaged, without touching
        # the memory the size would take.
        for name, w, h, ctype, depth in [("16384-grey8", 16384, 16384, 0, 8), ("9000-rgb", 9000, 9000, 2, 8),
                                         ("60000-bits", 60000, 30000, 0, 1)]:
            with self.subTest(case=name):
                src = self.write(name + ".png", png_file(w, h, ctype, depth, b"\x00" * 10, interlace=1))
                err, peak = self.assertRefused(src, "x.ppm", "damaged PNG file")
                self.assertSmall(peak, name)

    def test_interlaced_images_read_exactly(self):
        rnd = random.Random(11)
        w, h = 37, 29
        for ctype, depth, channels in [(0, 8, 1), (2, 8, 3), (6, 8, 4), (3, 8, 1), (0, 1, 1)]:
            with self.subTest(ctype=ctype, depth=depth):
                if depth == 1:
                    samples = [[rnd.randrange(2) for _ in range(w)] for _ in range(h)]
                else:
                    samples = [[rnd.randrange(200) if ctype == 3 else rnd.randrange(256)
                                for _ in range(w * channels)] for _ in range(h)]
                if ctype == 6:
                    for row in samples:
                        row[3::4] = [255] * w
                palette = bytes(rnd.randrange(256) for _ in range(600))
                extra = [(b"PLTE", palette)] if ctype == 3 else []
                raw = b""
                passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                          (0, 1, 1, 2)]
                for x0, y0, dx, dy in passes:
                    for y in range(y0, h, dy):
                        xs = range(x0, w, dx)
                        if xs:
                            picked = [v for x in xs for v in samples[y][x * channels:(x + 1) * channels]]
                            raw += b"\x00" + pack(picked, depth)
                src = self.write("i.png", png_file(w, h, ctype, depth, raw, extra, interlace=1))
                self.assertEqual(self.run_tool(src, self.path("i.ppm"))[0], 0)
                expected = bytearray()
                for row in samples:
                    for x in range(w):
                        if ctype == 3:
                            expected += palette[3 * row[x]:3 * row[x] + 3]
                        elif ctype == 0:
                            g = row[x] * 255 if depth == 1 else row[x]
                            expected += bytes((g, g, g))
                        else:
                            expected += bytes(row[x * channels:x * channels + 3])
                self.assertEqual(ct.read_pnm(self.path("i.ppm")), (w, h, bytes(expected)))

    def test_chunks_that_inflate_to_megabytes_are_never_inflated(self):
        # Each compressed text or profile below inflates to 7 MB (within libpng's own
        # limit of 8 000 000 bytes a chunk); libpng would keep up to a thousand of them.
        # The image itself is fine and converts.
        seven_mb = zlib.compress(b"a" * (7 * MB), 9)
        rows = [bytes((x * 7 + y) & 255 for x in range(40)) for y in range(9)]
        cases = {
            "ztxt": [(b"zTXt", b"Comment\x00\x00" + seven_mb)] * 400,
            "itxt": [(b"iTXt", b"Comment\x00\x01\x00\x00\x00" + seven_mb)] * 300,
            "text": [(b"tEXt", b"Comment\x00" + bytes(1 * MB))] * 30,
            "iccp": [(b"iCCP", b"icc\x00\x00" + seven_mb)],
            "unknown": [(b"qaDr", bytes(2 * MB))] * 20,
            "splt": [(b"sPLT", b"p\x00\x08" + bytes(6 * 20000))] * 40,
        }
        for name, extra in cases.items():
            with self.subTest(chunks=name):
                src = self.write(name + ".png", png_file(40, 9, 0, 8, raw_rows(rows), extra))
                code, err, peak = self.run_tool(src, self.path(name + ".pgm"))
                self.assertEqual(code, 0, err)
                self.assertSmall(peak, name)
                got = ct.read_pnm(self.path(name + ".pgm"))
                self.assertEqual(got[2], bytes(v for r in rows for v in r for _ in range(3)))
                os.remove(src)

    def test_sizes_outside_the_tools_limits_are_refused_from_the_header(self):
        for name, w, h, ctype in [("wide", 1000001, 1, 2), ("huge", 0x7FFFFFFF, 0x7FFFFFFF, 0),
                                  ("tall", 1, 1000001, 0), ("zero", 0, 5, 0)]:
            with self.subTest(case=name):
                src = self.write(name + ".png", png_file(w, h, ctype, 8, b""))
                err, peak = self.assertRefused(src, "x.ppm", "outside the sizes the tool reads", "1000000")
                self.assertSmall(peak, name)

    def test_large_plain_images_without_data_stream_and_fail_cleanly(self):
        # Natively rows stream, so only the missing data stops them; the windows build
        # refuses what its decoder would hold whole beyond the cap.
        for name, w, h, ctype, outs in [("max", 1000000, 1000000, 6, ("x.ppm", "x.png")),
                                        ("pcx-max", 65534, 65535, 2, ("x.ppm", "x.pcx", "x.png")),
                                        ("20000-grey", 20000, 20000, 0, ("x.pgm",)),
                                        ("8000-grey", 8000, 8000, 0, ("x.pgm", "x.pcx"))]:
            with self.subTest(case=name):
                src = self.write(name + ".png", png_file(w, h, ctype, 8, bytes(1000)))
                whole = w * h * (4 if ctype == 6 else 3 if ctype == 2 else 1) > 256 * MB
                for out in outs:
                    if PLATFORM_CODEC and whole:
                        self.assertRefused(src, out, "holds the whole image", "256 MB")
                        continue
                    err, peak = self.assertRefused(src, out, "damaged PNG file")
                    if not PLATFORM_CODEC:
                        self.assertIn("(line ", err)
                    self.assertSmall(peak, name + " to " + out)

    def test_an_image_wider_than_pcx_is_refused_for_pcx_before_its_rows(self):
        src = self.write("wide.png", png_file(70000, 2, 2, 8, b""))
        self.assertRefused(src, "x.pcx", "larger than a PCX file can describe")

    def test_an_image_wider_than_png_allows_is_refused_for_png(self):
        src = self.write("wide.pgm", b"P5\n1000001 1\n255\n" + bytes(1000001))
        self.assertRefused(src, "x.png", "outside the sizes the tool writes as PNG", "1000000")


# ---- writes that fail --------------------------------------------------------------------------


class FailedWrites(PngCase):
    def noise_ppm(self, w=800, h=600):
        # Noise does not compress: its PNG is larger than the writer's 1 MB buffer, so
        # writes fail in the middle of the rows as well as at the end.
        return self.write("noise.ppm", b"P6\n%d %d\n255\n" % (w, h) + random.Random(3).randbytes(w * h * 3))

    def truncated_png(self):
        rows = [random.Random(y).randbytes(3000) for y in range(400)]
        data = png_file(1000, 400, 2, 8, raw_rows(rows))
        return self.write("cut.png", data[:len(data) // 2])

    def test_a_failed_write_tells_the_system_reason_and_leaves_nothing(self):
        if not NATIVE:
            self.skipTest("sets the tool's own file-size limit")
        src = self.noise_ppm()
        for limit in (5000, 300000, 1200000):  # the last fails at the close
            with self.subTest(limit=limit):
                self.write("keep.png", b"precious")
                code, err, _ = self.run_tool(src, self.path("keep.png"), limit_output=limit)
                self.assertEqual(code, 1, err)
                self.assertIn("write error: " + os.strerror(27), err)  # EFBIG
                with open(self.path("keep.png"), "rb") as f:
                    self.assertEqual(f.read(), b"precious")
                self.assertEqual(sorted(os.listdir(self.dir)), ["keep.png", "noise.ppm"])

    def test_an_input_that_fails_half_way_leaves_no_png(self):
        src = self.truncated_png()
        err, _ = self.assertRefused(src, "x.png", "damaged PNG file")
        if not PLATFORM_CODEC:
            self.assertIn("(line ", err)

    def test_failed_writes_are_clean_under_valgrind(self):
        # The writer's file was once closed after its buffer was freed: invisible to
        # ASan (the flush happens inside the C library), plain to valgrind.
        if not NATIVE or SANITIZED or not shutil.which("valgrind"):
            self.skipTest("valgrind on the plain native build")
        src, cut = self.noise_ppm(600, 500), self.truncated_png()
        runs = [([src, self.path("a.png")], 300000), ([cut, self.path("b.png")], None),
                ([src, self.path("c.png")], 1000)]
        for args, limit in runs:
            with self.subTest(args=os.path.basename(args[0]), limit=limit):
                def limited():
                    if limit:
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = subprocess.run(["valgrind", "-q", "--error-exitcode=99", *TOOL, "convert", *args],
                                        capture_output=True, text=True, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertNotIn("Invalid", result.stderr)
                self.assertFalse(os.path.exists(args[1]))


# ---- compression -------------------------------------------------------------------------------


class Compression(PngCase):
    def picture_ppm(self, w, h):
        """Noise above, a drawing below (flat fields, repeated rows, short runs): the
        writer's strategy trials choose differently for the two."""
        rng = random.Random(w * h)
        rows = []
        for y in range(h):
            if y < h // 2:
                rows.append(rng.randbytes(3 * w))
            elif y % 9 and rows:
                rows.append(rows[-1])
            else:
                rows.append(b"".join(bytes((x * 7 & 255, y & 255, (x // 13) * 40 & 255)) for x in range(w)))
        return self.write("pic.ppm", b"P6\n%d %d\n255\n" % (w, h) + b"".join(rows)), b"".join(rows)

    def test_every_level_gives_the_same_pixels(self):
        # The small picture is one band; the large one several, deflated on threads.
        for (w, h), levels in (((37, 29), range(10)), ((500, 420), (0, 1, 6, 9))):
            src, pixels = self.picture_ppm(w, h)
            sizes = {}
            for level in levels:
                with self.subTest(size=(w, h), level=level):
                    out = self.path("l%d.png" % level)
                    code, err, _ = self.run_tool("--compression", str(level), src, out)
                    self.assertEqual(code, 0, err)
                    pw, ph, rgb, info = ct.read_png(out)
                    self.assertEqual((pw, ph, info["ctype"], info["depth"]), (w, h, 2, 8))
                    self.assertEqual(rgb, pixels)
                    sizes[level] = os.path.getsize(out)
            if not PLATFORM_CODEC:
                self.assertGreater(sizes[0], len(pixels))  # stored: the rows and their filter bytes
                self.assertLess(sizes[9], sizes[0] * 3 // 4)

    def test_the_default_is_level_6(self):
        src, _ = self.picture_ppm(60, 40)
        self.assertEqual(self.run_tool(src, self.path("d.png"))[0], 0)
        self.assertEqual(self.run_tool("--compression", "6", src, self.path("6.png"))[0], 0)
        self.assertEqual(ct.slurp(self.path("d.png")), ct.slurp(self.path("6.png")))

    def test_palette_grey_and_1_bit_outputs_decode_exactly_at_every_level(self):
        # (sample, the image it holds, PNG colour type and depth)
        cases = (("netpbm-16colors-4bit.pcx", "colors16.ppm", 3, 4), ("netpbm-4colors-2bit.pcx", "colors4.ppm", 3, 2),
                 ("netpbm-200colors-8bit.pcx", "colors200.ppm", 3, 8), ("pillow-gray-8bit.pcx", "gray.pgm", 3, 8),
                 ("source/gray.pgm", "gray.pgm", 0, 8),
                 ("netpbm-bw-1bit.pcx", "bw.pbm", 0, 1))
        for sample, source, ctype, depth in cases:
            _, _, pixels = ct.read_pnm(os.path.join(ct.SAMPLES, "source", source))
            for level in (0, 3, 9):
                with self.subTest(sample=sample, level=level):
                    out = self.path("s%d.png" % level)
                    code, err, _ = self.run_tool("--compression", str(level), os.path.join(ct.SAMPLES, sample), out)
                    self.assertEqual(code, 0, err)
                    _, _, rgb, info = ct.read_png(out)
                    self.assertEqual((info["ctype"], info["depth"]), (ctype, depth))
                    self.assertEqual(rgb, pixels)

    def test_levels_outside_0_to_9_and_other_outputs_are_usage_errors(self):
        src, _ = self.picture_ppm(8, 8)
        for value in ("10", "-1", "x", "", "6.5", "07"):
            with self.subTest(value=value):
                code, err, _ = self.run_tool("--compression", value, src, self.path("u.png"))
                self.assertEqual(code, 2, err)
        code, err, _ = self.run_tool("--compression", "3", src, self.path("u.pcx"))
        self.assertEqual(code, 2, err)
        self.assertIn("--compression", err)
        self.assertFalse(os.path.exists(self.path("u.png")) or os.path.exists(self.path("u.pcx")))


# ---- what each lane writes, read by the other lane and by the peers ---------------------------

LANE = "native"
LANES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "png-lanes")
PEER_PYTHON = "/usr/bin/python3"  # Debian's python3-pil lives with it
PILLOW_DECODE = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n"
                 "sys.stdout.write('%d %d %s\\n' % (im.size[0], im.size[1], repr(im.info.get('dpi'))))\n"
                 "sys.stdout.flush(); sys.stdout.buffer.write(im.convert('RGB').tobytes())\n")


def lane_sources():
    """(name, PNG bytes, expected RGB, expected (colour type, depth), pHYs or None): every
    form the tool writes, at odd widths, with pixels from a fixed seed."""
    rnd = random.Random(1511)
    out = []
    for entries, depth_out in [(2, 1), (3, 2), (4, 2), (16, 4), (17, 8), (200, 8)]:
        for w in (1, 7, 9, 17, 333):
            h = 3
            palette = bytes(rnd.randrange(256) for _ in range(3 * entries))
            idx = [[rnd.randrange(entries) for _ in range(w)] for _ in range(h)]
            data = png_file(w, h, 3, 8, raw_rows(idx), [(b"PLTE", palette)])
            rgb = b"".join(palette[3 * i:3 * i + 3] for row in idx for i in row)
            out.append(("palette%d-w%d" % (entries, w), data, rgb, (3, depth_out), None))
    for w in (1, 9, 333):
        bits = [[rnd.randrange(2) for _ in range(w)] for _ in range(2)]
        rgb = bytes(v * 255 for row in bits for v in row for _ in range(3))
        out.append(("bits-w%d" % w, png_file(w, 2, 0, 1, raw_rows([pack(r, 1) for r in bits])), rgb, (0, 1), None))
        grey = [[rnd.randrange(256) for _ in range(w)] for _ in range(2)]
        rgb = bytes(v for row in grey for v in row for _ in range(3))
        out.append(("grey-w%d" % w, png_file(w, 2, 0, 8, raw_rows(grey)), rgb, (0, 8), None))
        colour = [bytes(rnd.randrange(256) for _ in range(3 * w)) for _ in range(2)]
        out.append(("rgb-w%d" % w, png_file(w, 2, 2, 8, raw_rows(colour)), b"".join(colour), (2, 8), None))
    phys = (11811, 3937, 1)
    colour = [bytes(rnd.randrange(256) for _ in range(15)) for _ in range(2)]
    out.append(("rgb-phys", png_file(5, 2, 2, 8, raw_rows(colour), [(b"pHYs", struct.pack(">IIB", *phys))]),
                b"".join(colour), (2, 8), phys))
    return out


def png_form(path):
    info = ct.read_png(path)[3]
    return (info["ctype"], info["depth"]), info.get("phys")


class Lanes(PngCase):
    def write_all(self):
        """This lane's PNG of every source (one run of the tool), by name."""
        os.mkdir(self.path("in"))
        os.mkdir(self.path("out"))
        sources = lane_sources()
        for name, data, _, _, _ in sources:
            self.write(os.path.join("in", name + ".png"), data)
        code, err, _ = self.run_tool(*[self.path(os.path.join("in", n + ".png")) for n, *_ in sources],
                                     "-o", self.path("out"), "--to", "png")
        self.assertEqual(code, 0, err)
        return sources

    def test_what_this_lane_writes_keeps_form_pixels_and_phys(self):
        for name, _, rgb, form, phys in self.write_all():
            with self.subTest(source=name):
                out = self.path(os.path.join("out", name + ".png"))
                self.assertEqual(png_form(out), (form, phys))
                self.assertEqual(ct.read_png(out)[2], rgb)

    def test_the_peers_read_what_this_lane_writes(self):
        if not os.path.exists(PEER_PYTHON) or not shutil.which("convert"):
            self.skipTest("needs Debian's python3-pil and imagemagick")
        sources = self.write_all()
        for name, _, rgb, _, phys in sources:
            out = self.path(os.path.join("out", name + ".png"))
            with self.subTest(source=name, peer="Pillow"):
                result = subprocess.run([PEER_PYTHON, "-c", PILLOW_DECODE, out], capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                head, pixels = result.stdout.split(b"\n", 1)
                self.assertEqual(pixels, rgb)
                if phys:
                    dpi = eval(head.split(b" ", 2)[2])
                    self.assertEqual([round(v) for v in dpi], [300, 100])
            with self.subTest(source=name, peer="ImageMagick"):
                ppm = self.path(name + ".ppm")
                result = subprocess.run(["convert", out, "-depth", "8", "ppm:" + ppm], capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(ct.read_pnm(ppm)[2], rgb)

    def test_what_the_other_lane_wrote_reads_pixel_for_pixel(self):
        other = "windows" if LANE == "native" else "native"
        folder = os.path.join(LANES_DIR, other)
        sources = {name: (rgb, form, phys) for name, _, rgb, form, phys in lane_sources()}
        names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".png"))
        self.assertEqual(names, sorted(sources), "the other lane's files")
        os.mkdir(self.path("ppm"))
        code, err, _ = self.run_tool(*[os.path.join(folder, n + ".png") for n in names], "-o", self.path("ppm"),
                                     "--to", "ppm")
        self.assertEqual(code, 0, err)
        for name in names:
            rgb, form, phys = sources[name]
            with self.subTest(file=other + "/" + name):
                self.assertEqual(png_form(os.path.join(folder, name + ".png")), (form, phys))
                self.assertEqual(ct.read_pnm(self.path(os.path.join("ppm", name + ".ppm")))[2], rgb)


# ---- the image data: however it is cut and compressed, and how it fails ------------------------


def idat_png(w, h, ctype, stream, cuts, after=b""):
    """A PNG whose zlib stream is cut into IDAT chunks at the given offsets, with after
    following the last one inside the image data."""
    header = struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0)
    points = [0] + [c for c in cuts if 0 <= c <= len(stream)] + [len(stream)]
    pieces = [stream[a:b] for a, b in zip(points, points[1:])]
    pieces[-1] += after
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunk(b"IDAT", p) for p in pieces) +
            chunk(b"IEND", b""))


class ImageData(PngCase):
    def rows(self, w, h, kind):
        rnd = random.Random(w * h + len(kind))
        if kind == "noise":  # does not compress: stored blocks at any level
            return [rnd.randbytes(w * 3) for _ in range(h)]
        row = bytes((x * 7) & 255 for x in range(w * 3))  # expands a thousandfold
        return [row[y % 5:] + row[:y % 5] for y in range(h)]

    def test_rows_are_exact_however_the_stream_is_cut_and_compressed(self):
        # (name, width, height, rows, zlib level, cuts of the stream, bytes after it)
        cases = [
            ("one-chunk", 61, 47, "noise", 6, [], b""),
            ("stored", 61, 47, "noise", 0, [], b""),
            ("fixed-codes", 61, 47, "ramp", 1, [], b""),
            ("chunks-of-1", 20, 9, "ramp", 9, list(range(1, 400)), b""),
            ("empty-chunks", 61, 47, "noise", 6, [0, 0, 1, 1, 2, 2, 500, 500], b""),
            ("header-alone", 61, 47, "ramp", 9, [2], b""),
            ("checksum-alone", 61, 47, "ramp", 9, [-4], b""),
            ("bytes-after-the-end", 61, 47, "ramp", 9, [], b"\x00junk"),
            # larger than the reads and the pieces handed over, both ways
            ("large-noise", 700, 300, "noise", 6, [70000, 70001, 300000], b""),
            ("large-expanding", 2000, 600, "ramp", 9, [], b""),
            # rows enough for the inflate to run on a thread of its own
            ("inflated-ahead", 1400, 1100, "ramp", 9, [5000, 5001, 90000], b"\x00junk"),
            ("inflated-ahead-noise", 1200, 1200, "noise", 1, [70000, 300000], b""),
        ]
        for name, w, h, kind, level, cuts, after in cases:
            with self.subTest(case=name):
                rows = self.rows(w, h, kind)
                stream = zlib.compress(raw_rows(rows), level)
                cuts = [len(stream) + c if c < 0 else c for c in cuts]
                src = self.write(name + ".png", idat_png(w, h, 2, stream, cuts, after))
                code, err, peak = self.run_tool(src, self.path(name + ".ppm"))
                self.assertEqual(code, 0, err)
                self.assertEqual(ct.read_pnm(self.path(name + ".ppm")), (w, h, b"".join(rows)))
                self.assertSmall(peak, name)

    def test_damaged_image_data_is_told_and_leaves_nothing(self):
        # The second size has rows enough for the inflate to run on a thread of its own.
        for w, h in ((300, 200), (1200, 1200)):
            with self.subTest(size=f"{w}x{h}"):
                self.damaged_cases(w, h)

    def damaged_cases(self, w, h):
        rows = self.rows(w, h, "noise")
        stream = zlib.compress(raw_rows(rows), 6)
        good = idat_png(w, h, 2, stream, [20000, 40000])
        second = good.index(b"IDAT", good.index(b"IDAT") + 4)  # the second IDAT's type

        def flipped(at):
            return good[:at] + bytes([good[at] ^ 0x40]) + good[at + 1:]
        end = good.rindex(b"IEND") - 4  # the last IDAT's CRC
        cases = [
            ("crc", flipped(second + 10), "IDAT: CRC error"),
            ("checksum", idat_png(w, h, 2, stream[:-1] + bytes([stream[-1] ^ 1]), []), "incorrect data check"),
            ("block-type", idat_png(w, h, 2, stream[:2] + b"\x07" + stream[3:], []), "invalid block type"),
            ("zlib-header", idat_png(w, h, 2, b"\x78\x02" + stream[2:], []), "incorrect header check"),
            ("dictionary", idat_png(w, h, 2, b"\x78\x20" + stream[2:], []), "dictionary"),
            ("cut-short", idat_png(w, h, 2, stream[:len(stream) // 2], []), "image data"),
            ("file-ends", good[:end - 3000], "ends early"),
        ]
        for name, data, reason in cases:
            with self.subTest(case=name):
                src = self.write(name + ".png", data)
                for out in ("x.ppm", "x.pcx"):
                    err, peak = self.assertRefused(src, out, "damaged PNG file")
                    if not PLATFORM_CODEC:
                        self.assertIn(reason, err)
                        self.assertIn("(line ", err)


# ---- pixels that no output can take ----------------------------------------------------------


class PixelRules(PngCase):
    def test_trns_keys_beyond_the_bit_depth_match_no_pixel(self):
        # (name, colour type, depth, samples of one row, key, refused?)
        cases = [
            ("grey8-1ff", 0, 8, [255, 0, 255, 7], struct.pack(">H", 0x1FF), False),
            ("grey8-100", 0, 8, [0, 0, 255], struct.pack(">H", 0x100), False),
            ("grey4-10", 0, 4, [0, 15, 3], struct.pack(">H", 0x10), False),
            ("grey2-4", 0, 2, [0, 3, 1], struct.pack(">H", 4), False),
            ("grey1-2", 0, 1, [0, 1, 0, 0], struct.pack(">H", 2), False),
            ("grey1-3", 0, 1, [1, 1], struct.pack(">H", 3), False),
            ("rgb-100", 2, 8, [0, 0, 0, 255, 255, 255], struct.pack(">HHH", 0x100, 0, 0), False),
            ("rgb-ffff", 2, 8, [255, 255, 255], struct.pack(">HHH", 255, 255, 0xFFFF), False),
            # Keys within range: the pixels that have them are transparent.
            ("grey8-ff", 0, 8, [255, 0], struct.pack(">H", 0xFF), True),
            ("grey2-1", 0, 2, [0, 3, 1], struct.pack(">H", 1), True),
            ("grey1-0", 0, 1, [1, 0], struct.pack(">H", 0), True),
            ("rgb-match", 2, 8, [1, 2, 3, 4, 5, 6], struct.pack(">HHH", 4, 5, 6), True),
            ("grey4-absent", 0, 4, [0, 15, 3], struct.pack(">H", 9), False),
        ]
        for name, ctype, depth, samples, key, refused in cases:
            with self.subTest(case=name):
                w = len(samples) // (3 if ctype == 2 else 1)
                rows = [pack(samples, depth)] * 2
                src = self.write(name + ".png", png_file(w, 2, ctype, depth, raw_rows(rows), [(b"tRNS", key)]))
                if refused:
                    self.assertRefused(src, "x.ppm", "transparent pixels (line 1)")
                    continue
                code, err, _ = self.run_tool(src, self.path(name + ".png.png"))
                self.assertEqual(code, 0, err)
                code, err, _ = self.run_tool(src, self.path(name + ".ppm"))
                self.assertEqual(code, 0, err)
                if ctype == 2:
                    rgb = bytes(samples)
                else:
                    top = (1 << depth) - 1
                    rgb = bytes(v * 255 // top for v in samples for _ in range(3))
                self.assertEqual(ct.read_pnm(self.path(name + ".ppm"))[2], rgb * 2)
                self.assertEqual(ct.read_png(self.path(name + ".png.png"))[2], rgb * 2)

    def test_palette_indices_beyond_the_palette_are_refused_for_every_output(self):
        palette3 = bytes((10, 20, 30, 40, 50, 60, 70, 80, 90))
        cases = [
            # (name, depth, palette, indices of the bad row, the index named)
            ("8bit-3-entries", 8, palette3, [0, 1, 2, 5], 5),
            ("8bit-255", 8, palette3, [255], 255),
            ("4bit-5-entries", 4, palette3 + bytes(6), [0, 4, 12, 1], 12),
            ("2bit-3-entries", 2, palette3, [2, 3, 0], 3),
            ("1bit-1-entry", 1, palette3[:3], [0, 0, 1], 1),
        ]
        for name, depth, palette, bad, index in cases:
            w = len(bad)
            good = [0] * w
            src = self.write(name + ".png", png_file(w, 3, 3, depth, raw_rows([pack(good, depth), pack(good, depth),
                                                                                  pack(bad, depth)]),
                                                     [(b"PLTE", palette)]))
            for out in ("x.png", "x.ppm", "x.pcx", "x.pgm", "x.pbm"):
                with self.subTest(case=name, out=out):
                    err, _ = self.assertRefused(src, out)
                    if out in ("x.pgm", "x.pbm"):
                        continue  # may be refused for the palette's colours first
                    self.assertIn("palette index %d, beyond its %d palette entries (line 3" % (index, len(palette) // 3),
                                  err)

    def test_palette_images_within_their_palette_convert_exactly(self):
        palette = bytes(range(0, 15))
        src = self.write("p.png", png_file(5, 1, 3, 4, raw_rows([pack([0, 1, 2, 3, 4], 4)]), [(b"PLTE", palette)]))
        code, err, _ = self.run_tool(src, self.path("p2.png"))
        self.assertEqual(code, 0, err)
        self.assertEqual(ct.read_png(self.path("p2.png"))[2], palette)

    def test_phys_keeps_its_value_png_to_png_and_caps_for_pcx(self):
        # dots per metre: 1, 300 dpi, the edge where × 254 passes 2^31, the largest
        # value PNG allows, and what 32 bits hold.
        values = [1, 11811, 8454660, 8454661, 10000000, 0x7FFFFFFF, 0xFFFFFFFF]
        rows = [bytes((1, 2, 3))]
        for x in values:
            y = values[len(values) - 1 - values.index(x)]
            with self.subTest(x=x, y=y):
                src = self.write("d.png", png_file(1, 1, 2, 8, raw_rows(rows), [(b"pHYs", struct.pack(">IIB", x, y, 1))]))
                code, err, _ = self.run_tool(src, self.path("d2.png"))
                self.assertEqual(code, 0, err)
                self.assertEqual(ct.read_png(self.path("d2.png"))[3]["phys"], (x, y, 1))
                code, err, _ = self.run_tool(src, self.path("d.pcx"))
                self.assertEqual(code, 0, err)
                h = ct.pcx_header(self.path("d.pcx"))
                dpi = lambda v: min(65535, (v * 254 + 5000) // 10000)  # noqa: E731
                self.assertEqual((h["hDpi"], h["vDpi"]), (dpi(x), dpi(y)))
        # An aspect ratio only (unit 0) is no resolution: 72 dpi in PCX, no pHYs in PNG.
        src = self.write("a.png", png_file(1, 1, 2, 8, raw_rows(rows), [(b"pHYs", struct.pack(">IIB", 3, 2, 0))]))
        self.assertEqual(self.run_tool(src, self.path("a.pcx"))[0], 0)
        self.assertEqual(ct.pcx_header(self.path("a.pcx"))["hDpi"], 72)
        self.assertEqual(self.run_tool(src, self.path("a2.png"))[0], 0)
        self.assertNotIn("phys", ct.read_png(self.path("a2.png"))[3])


def write_lane_fixtures(folder):
    """The files test_what_the_other_lane_wrote_reads_pixel_for_pixel reads: each lane's
    tool writes its own once (scripts/make-png-lane-fixtures.sh)."""
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        inputs = []
        for name, data, *_ in lane_sources():
            inputs.append(os.path.join(scratch, name + ".png"))
            with open(inputs[-1], "wb") as f:
                f.write(data)
        result = subprocess.run([*TOOL, "convert", *inputs, "-o", folder, "--to", "png"])
        sys.exit(result.returncode)


def main():
    global TOOL, NATIVE, PLATFORM_CODEC, LANE
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform-codec", action="store_true")
    parser.add_argument("--lane", default="native", choices=("native", "windows"))
    parser.add_argument("--write-lane-fixtures", metavar="DIR",
                        help="write this lane's PNG of every cross-lane source into DIR and stop")
    args, rest = ct.parse_args(parser)
    TOOL, NATIVE = ct.TOOL, ct.NATIVE
    PLATFORM_CODEC = args.platform_codec
    LANE = args.lane
    if args.write_lane_fixtures:
        write_lane_fixtures(os.path.abspath(args.write_lane_fixtures))
        return
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of the tool's PNM side, run against the built tool as a user runs it.

Plain PBM of many widths into every output form; large raw rasters, which the tool
reads ahead and writes behind on threads of their own (run several times, and under
ThreadSanitizer in its own lane); headers that promise more than the file holds or
more than an output can describe; comments in odd places. Every output is compared
byte for byte with a reference made here, or decoded by convert_test.py's readers.
Usage: pnm_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--repeat N] [--no-png]
       [--runner-arg=...] [unittest options]
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import unittest

import tooltest as ct

REPEAT = 3  # runs of each threaded conversion


def pbm_rows(w, h, seed):
    """Rows of 0/1 pixels (1 black, as in PBM)."""
    rng = random.Random(seed)
    return [[rng.getrandbits(1) for _ in range(w)] for _ in range(h)]


def packed(row):
    out = bytearray((len(row) + 7) // 8)
    for x, bit in enumerate(row):
        if bit:
            out[x >> 3] |= 0x80 >> (x & 7)
    return bytes(out)


def p4(w, h, rows):
    return b"P4\n%d %d\n" % (w, h) + b"".join(packed(r) for r in rows)


def p5(w, h, grey):
    return b"P5\n%d %d\n255\n" % (w, h) + bytes(grey)


def p6(w, h, rgb):
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb)


def p1(w, h, rows, seed):
    """Plain PBM in the spellings netpbm accepts: digits apart or run together, lines
    broken anywhere, comments between rows."""
    rng = random.Random(seed)
    text = [b"P1\n# plain\n%d %d\n" % (w, h)]
    for y, row in enumerate(rows):
        sep = b" " if (w + y) % 2 else b""
        digits = [b"1" if bit else b"0" for bit in row]
        line, out = [], []
        for d in digits:
            line.append(d)
            if len(line) >= 35 + rng.randrange(30):
                out.append(sep.join(line))
                line = []
        out.append(sep.join(line))
        text.append(b"\n".join(out) + (b"\n# row %d\n" % y if y % 2 else b"\n"))
    return b"".join(text)


def grey_of(rows):
    return bytes(0 if bit else 255 for r in rows for bit in r)


def rgb_of_grey(grey):
    return bytes(v for g in grey for v in (g, g, g))


class PnmCase(ct.ToolCase):
    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def batch(self, inputs, subdir, to):
        """One run over many files (one Wine start in the windows lane)."""
        out = self.path(subdir)
        os.makedirs(out, exist_ok=True)
        self.convert_ok(*inputs, "-o", out, "--to", to)
        return [os.path.join(out, os.path.splitext(os.path.basename(i))[0] + "." + to) for i in inputs]

    def assertSameBytes(self, got_path, expected, what):
        got = ct.slurp(got_path)
        if got != expected:
            first = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]),
                         min(len(got), len(expected)))
            self.fail("%s: %d bytes, %d expected; first difference at byte %d"
                      % (what, len(got), len(expected), first))

    def sparse_pgm(self, name, width):
        """A PGM file of one row, all zero, that takes no room on disk."""
        with open(self.path(name), "wb") as f:
            f.write(b"P5\n%d 1\n255\n" % width)
            f.truncate(f.tell() + width)
        return self.path(name)

    def peak_kb(self, *args):
        """Exit status and peak memory (KB) of one convert run."""
        probe = ("import resource, subprocess, sys\n"
                 "r = subprocess.run(sys.argv[1:], capture_output=True).returncode\n"
                 "print(r, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        out = subprocess.run([sys.executable, "-c", probe, *ct.TOOL, "convert", *args],
                             capture_output=True, text=True)
        code, peak = map(int, out.stdout.split())
        return code, peak


def measures_memory(test):
    def wrapper(self, *a, **k):
        if not ct.NATIVE:
            self.skipTest("measures the tool's own process")
        if os.environ.get("Q32_SANITIZED"):
            self.skipTest("the sanitizers' shadow memory and quarantine change what is measured")
        return test(self, *a, **k)
    wrapper.__name__ = test.__name__
    return wrapper


# ---- plain PBM of every width, into every output ---------------------------------------------


class PlainPbmWidths(PnmCase):
    widths = (1, 2, 7, 8, 9, 63, 64, 65, 1000, 100000)
    H = 3

    def test_every_width_into_every_output(self):
        rows = {w: pbm_rows(w, self.H, w) for w in self.widths}
        inputs = [self.write("w%d.pbm" % w, p1(w, self.H, rows[w], w)) for w in self.widths]
        fits_pcx = [i for i, w in zip(inputs, self.widths) if w <= 65534]
        outputs = {to: self.batch(inputs, to, to) for to in ct.with_png(("pbm", "pgm", "ppm", "png"))}
        outputs["pcx → pbm"] = self.batch(self.batch(fits_pcx, "pcx", "pcx"), "pcx-pbm", "pbm")
        for to, files in outputs.items():
            for w, out in zip(self.widths, files):
                with self.subTest(width=w, to=to):
                    grey = grey_of(rows[w])
                    if to in ("pbm", "pcx → pbm"):
                        self.assertSameBytes(out, p4(w, self.H, rows[w]), "width %d → %s" % (w, to))
                    elif to == "pgm":
                        self.assertSameBytes(out, p5(w, self.H, grey), "width %d → pgm" % w)
                    elif to == "ppm":
                        self.assertSameBytes(out, p6(w, self.H, rgb_of_grey(grey)), "width %d → ppm" % w)
                    else:
                        got = ct.read_png(out)
                        self.assertEqual((got[3]["ctype"], got[3]["depth"]), (0, 1))
                        self.assertSamePixels(got[:3], (w, self.H, rgb_of_grey(grey)), "width %d → png" % w)
        # Wider than a PCX file can describe: refused, and nothing is left behind.
        wide = inputs[self.widths.index(100000)]
        result = ct.run(wide, self.path("wide.pcx"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("larger than a PCX file can describe", result.stderr)
        self.assertFalse(os.path.exists(self.path("wide.pcx")))
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])


# ---- large raw rasters: the read-ahead and the write-behind ------------------------------------


class LargeRawRasters(PnmCase):
    """Rows of 4096 bytes or more are read ahead, a buffer of 1 MiB at a time, and every
    PNM output is written behind: rasters of more than a megabyte cross several buffers.
    The PCX to PCX step runs the module's read on a thread of its own too."""

    def setUp(self):
        super().setUp()
        rng = random.Random(11)
        self.expected = {}  # input → its first image as the tool writes it
        self.inputs = {"ppm": [], "pgm": [], "pbm": []}

        def add(name, kind, data, expected):
            self.inputs[kind].append(self.write(name, data))
            self.expected[name] = expected

        rgb = rng.randbytes(2000 * 300 * 3)
        add("rgb.ppm", "ppm", p6(2000, 300, rgb), p6(2000, 300, rgb))
        # Two images in one file: only the first is read, however far the read-ahead goes.
        other = rng.randbytes(2000 * 300 * 3)
        add("stream.ppm", "ppm", p6(2000, 300, rgb) + p6(2000, 300, other), p6(2000, 300, rgb))
        grey = rng.randbytes(4500 * 300)
        add("grey.pgm", "pgm", p5(4500, 300, grey), p5(4500, 300, grey))
        # maxval 127: every sample is scaled on the way through the row buffer.
        low = bytes(b & 127 for b in rng.randbytes(4500 * 300))
        add("maxval127.pgm", "pgm", b"P5\n4500 300\n127\n" + low,
            p5(4500, 300, bytes((v * 255 + 63) // 127 for v in low)))
        bits = pbm_rows(33000, 260, 5)
        add("bits.pbm", "pbm", p4(33000, 260, bits), p4(33000, 260, bits))

    def check(self, outputs, route):
        for out in outputs:
            name = os.path.splitext(os.path.basename(out))[0]
            source = next(n for n in self.expected if os.path.splitext(n)[0] == name)
            with self.subTest(input=source, route=route):
                self.assertSameBytes(out, self.expected[source], source + " " + route)

    def test_outputs_are_exact_run_after_run(self):
        for run in range(REPEAT):
            for kind, inputs in self.inputs.items():
                self.check(self.batch(inputs, "%d-%s" % (run, kind), kind), "→ %s (run %d)" % (kind, run))
                pcx = self.batch(inputs, "%d-%s-pcx" % (run, kind), "pcx")
                self.check(self.batch(pcx, "%d-%s-pcx-back" % (run, kind), kind),
                           "→ pcx → %s (run %d)" % (kind, run))
                again = self.batch(pcx, "%d-%s-pcx-pcx" % (run, kind), "pcx")
                self.check(self.batch(again, "%d-%s-pcx-pcx-back" % (run, kind), kind),
                           "→ pcx → pcx → %s (run %d)" % (kind, run))
                if ct.HAVE_PNG:
                    png = self.batch(inputs, "%d-%s-png" % (run, kind), "png")
                    self.check(self.batch(png, "%d-%s-png-back" % (run, kind), kind),
                               "→ png → %s (run %d)" % (kind, run))


    def test_indexed_and_grey_pcx_files_to_ppm_whichever_thread_looks_up_the_colours(self):
        # A PCX file of many tokens (noise) has its colours looked up by the PPM writer's
        # thread, one of few tokens (long runs) by the converting one: the same bytes.
        rng = random.Random(12)
        w, h = 1500, 400
        colours = [rng.randbytes(3) for _ in range(200)]
        noisy = b"".join(colours[rng.randrange(200)] for _ in range(w * h))
        flat = b"".join(colours[(y // 7 + x // 300) % 200] for y in range(h) for x in range(w))
        grey = rng.randbytes(w * h)
        grey_flat = bytes((y // 5) & 255 for y in range(h) for _ in range(w))
        cases = [("noisy", p6(w, h, noisy), "indexed256", noisy), ("flat", p6(w, h, flat), "indexed256", flat),
                 ("grey", p5(w, h, grey), "gray256", bytes(v for v in grey for _ in range(3))),
                 ("greyflat", p5(w, h, grey_flat), "gray256", bytes(v for v in grey_flat for _ in range(3)))]
        sizes = {}
        for name, data, kind, rgb in cases:
            with self.subTest(case=name):
                src = self.write(name + (".ppm" if data[:2] == b"P6" else ".pgm"), data)
                self.convert_ok(src, self.path(name + ".pcx"), "--type", kind)
                sizes[name] = os.path.getsize(self.path(name + ".pcx"))
                self.convert_ok(self.path(name + ".pcx"), self.path(name + "-back.ppm"))
                self.assertSameBytes(self.path(name + "-back.ppm"), p6(w, h, rgb), name)
        # Both sides of the choice (a file of at least a byte for every four pixels).
        self.assertGreater(sizes["noisy"] * 4, w * h)
        self.assertGreater(sizes["grey"] * 4, w * h)
        self.assertLess(sizes["flat"] * 4, w * h)
        self.assertLess(sizes["greyflat"] * 4, w * h)


# ---- sizes the header states ------------------------------------------------------------------


class HeaderSizes(PnmCase):
    # (name, file, words the refusal holds): each header promises more than the file has,
    # or a size beyond what the tool takes.
    lies = [
        ("p6-int-max.ppm", b"P6 2147483647 1 255", "ends early"),
        ("p5-wide.pgm", b"P5\n100000000 1\n255\n" + bytes(10), "ends early"),
        ("p4-huge.pbm", b"P4\n2147483647 2147483647\n" + bytes(100), "ends early"),
        ("p6-tall.ppm", b"P6\n3 2000000000\n255\n" + bytes(300), "ends early"),
        ("p3-wraps.ppm", b"P3 1431655766 1\n255\n1 2 3\n", "ends early"),
        ("p2-huge.pgm", b"P2\n1000000 1000000\n255\n1 2 3\n", "ends early"),
        ("p1-wide.pbm", b"P1\n100000000 100\n0101\n", "ends early"),
        ("p6-2to32.ppm", b"P6\n4294967297 1\n255\n" + bytes(30), "at most 2147483647"),
        ("p5-2to64.pgm", b"P5\n1 18446744073709551617\n255\n" + bytes(30), "at most 2147483647"),
        ("p5-digits.pgm", b"P5\n1 99999999999999999999999999999\n255\n" + bytes(30), "at most 2147483647"),
        ("p4-2to31.pbm", b"P4\n2147483648 1\n" + bytes(30), "at most 2147483647"),
    ]

    def test_headers_that_promise_too_much_are_refused(self):
        inputs = [self.write(name, data) for name, data, _ in self.lies]
        for to in ct.with_png(("ppm", "pcx", "png")):
            out = self.path(to)
            os.mkdir(out)
            result = ct.run(*inputs, "-o", out, "--to", to)
            self.assertEqual(result.returncode, 1, result.stderr)
            lines = result.stderr.splitlines()
            for (name, _, words), path in zip(self.lies, inputs):
                with self.subTest(case=name, to=to):
                    said = [l for l in lines if name in l]
                    self.assertEqual(len(said), 1, result.stderr)
                    self.assertIn(words, said[0])
            self.assertEqual(os.listdir(out), [])

    @measures_memory
    def test_a_short_file_costs_no_memory_for_the_size_it_claims(self):
        src = self.write("p6-int-max.ppm", b"P6 2147483647 1 255")
        for out in ct.with_png(("x.ppm", "x.pcx", "x.png")):
            with self.subTest(out=out):
                code, peak = self.peak_kb(src, self.path(out))
                self.assertEqual(code, 1)
                self.assertLess(peak, 64 * 1024, "peak memory in KB")

    @measures_memory
    def test_an_image_too_large_for_its_output_is_refused_before_any_row_is_allocated(self):
        # 100 MB of raster (a sparse file): a PCX output is refused at once; the read
        # never starts, so neither a row nor the read-ahead takes memory.
        src = self.sparse_pgm("wide.pgm", 100000000)
        code, peak = self.peak_kb(src, self.path("wide.pcx"))
        self.assertEqual(code, 1)
        self.assertLess(peak, 64 * 1024, "peak memory in KB")
        self.assertNoStrayFiles(keep=["wide.pgm"])

    def test_the_largest_sizes_a_pcx_file_holds_convert(self):
        cases = [("wide.pgm", 65534, 1), ("tall.pgm", 1, 65535)]
        for name, w, h in cases:
            self.write(name, p5(w, h, bytes(range(256)) * (w * h // 256) + bytes(w * h % 256)))
        for name, w, h in cases:
            with self.subTest(case=name):
                self.convert_ok(self.path(name), self.path("x.pcx"))
                self.convert_ok(self.path("x.pcx"), self.path("back.pgm"))
                self.assertSameBytes(self.path("back.pgm"), ct.slurp(self.path(name)), name)
        for name, w, h in [("wider.pbm", 65535, 1), ("taller.pbm", 1, 65536)]:
            with self.subTest(case=name):
                data = p4(w, h, [[y & 1] * w for y in range(h)])
                src = self.write(name, data)
                result = ct.run(src, self.path("x2.pcx"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("larger than a PCX file can describe", result.stderr)
                self.assertFalse(os.path.exists(self.path("x2.pcx")))
                # PNM takes any size.
                self.convert_ok(src, self.path("same.pbm"))
                self.assertSameBytes(self.path("same.pbm"), data, name)

    def test_a_row_beyond_what_a_32_bit_build_addresses_is_refused_there(self):
        # 800 million pixels make an RGB row of 2.4 GB: more than a 32-bit size_t
        # holds. Only the windows lane's build is 32-bit; natively the row is merely
        # large, which the test above covers.
        if ct.NATIVE:
            self.skipTest("the native build addresses such a row")
        src = self.sparse_pgm("wide.pgm", 800000000)
        result = ct.run(src, self.path("wide.ppm"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("more memory than this build can address", result.stderr)
        self.assertNoStrayFiles(keep=["wide.pgm"])

    @measures_memory
    def test_memory_that_runs_out_fails_that_file_only(self):
        # A 400 MB row under a 256 MB address-space limit: that file fails with its
        # reason, the next one of the batch is still converted, nothing is left behind.
        # (PNG: the writer refuses such a width before any row is allocated.)
        src = self.sparse_pgm("huge.pgm", 400000000)
        small = self.write("small.pgm", p5(3, 2, bytes((1, 2, 3, 4, 5, 6))))
        out = self.path("out")
        os.mkdir(out)

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))

        for to in ("pgm", "ppm"):
            with self.subTest(to=to):
                result = subprocess.run([*ct.TOOL, "convert", src, small, "-o", out, "--to", to],
                                        capture_output=True, text=True, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("huge.pgm", result.stderr)
                self.assertIn("out of memory", result.stderr)
                self.assertEqual(os.listdir(out), ["small." + to])
                os.remove(os.path.join(out, "small." + to))


# ---- comments in odd places --------------------------------------------------------------------


class Comments(PnmCase):
    # (name, file, the image as the tool writes it). A comment after the last header
    # number is, with its line end, the one whitespace before a raw raster (as netpbm
    # reads it); a comment ends at LF or at CR.
    cases = [
        ("maxval-lf.pgm", b"P5 2 1 255#c\n\x41\x42", p5(2, 1, b"\x41\x42")),
        ("maxval-cr.pgm", b"P5 2 1 255#c\r\x41\x42", p5(2, 1, b"\x41\x42")),
        ("maxval-crlf.pgm", b"P5 2 1 255#c\r\n\x41", p5(2, 1, b"\n\x41")),
        ("space-then-hash.pgm", b"P5 2 1 255 #c", p5(2, 1, b"#c")),
        ("height-p4.pbm", b"P4 3 1#c\n\xa0", p4(3, 1, [[1, 0, 1]])),
        ("everywhere.ppm", b"P6#a\n2#b\n1#c\n255#d\n" + bytes(range(6)), p6(2, 1, bytes(range(6)))),
        ("header-cr.pgm", b"P5 #x\r2 1\r255\n\x01\x02", p5(2, 1, b"\x01\x02")),
        ("plain-cr.pgm", b"P2 2 1 255\n10 #c\r20\n", p5(2, 1, bytes((10, 20)))),
        ("plain-after-number.pgm", b"P2 2 1 255\n10#c\n20\n", p5(2, 1, bytes((10, 20)))),
        ("plain-rgb-cr.ppm", b"P3 1 2 255\n1 #r\r2 3#g\r\n4\r5 #b\r6\n", p6(1, 2, bytes((1, 2, 3, 4, 5, 6)))),
        ("plain-bits-cr.pbm", b"P1 3 2\n1#c\r0 1\n#d\r010", p4(3, 2, [[1, 0, 1], [0, 1, 0]])),
        ("plain-empty-comment.pgm", b"P2 2 1 9#\n9#\r0\n", p5(2, 1, bytes((255, 0)))),
    ]

    def test_comments_anywhere_keep_the_raster_in_place(self):
        inputs = [self.write(name, data) for name, data, _ in self.cases]
        outs = {kind: self.batch([i for i in inputs if i.endswith(kind)], kind, kind)
                for kind in ("pbm", "pgm", "ppm")}
        for (name, _, expected) in self.cases:
            with self.subTest(case=name):
                kind = name[-3:]
                out = os.path.join(self.path(kind), name[:-4] + "." + kind)
                self.assertSameBytes(out, expected, name)
                # netpbm, where it is installed, reads the file the same way.
                if ct.NATIVE and shutil.which("pnmtoplainpnm"):
                    peer = subprocess.run(["pnmtoplainpnm", self.path(name)], capture_output=True)
                    self.assertEqual(peer.returncode, 0, peer.stderr)
                    self.assertEqual(plain_pixels(peer.stdout), ct.read_pnm(out), name + " by netpbm")


class AgainstNetpbm(PnmCase):
    """Seeded random PNM files of every kind, spelled every way the format allows
    (whitespace and comments between the header's fields, a comment as the one
    separator before a raw raster, digits of a P1 raster run together), read by the
    tool and by netpbm: the same pixels."""
    count = 60

    def spell(self, rng, kind, w, h, maxval):
        def gap():
            parts = [rng.choice([b" ", b"\n", b"\t", b"\r\n", b"  "])]
            if rng.random() < 0.4:
                parts.append(b"#" + rng.choice([b"", b" note", b"x#y"]) + rng.choice([b"\n", b"\r"]))
            if rng.random() < 0.5:
                parts.append(rng.choice([b" ", b"\n"]))
            return b"".join(parts)

        fields = [b"%d" % w, b"%d" % h] + ([] if kind in (1, 4) else [b"%d" % maxval])
        head = b"P%d" % kind + b"".join(gap() + f for f in fields)
        samples = w * h * (3 if kind in (3, 6) else 1)
        top = 1 if kind in (1, 4) else maxval
        values = [rng.randrange(top + 1) for _ in range(samples)]
        if kind >= 4:  # one separator, or a comment with its line end, then the raster
            head += rng.choice([b" ", b"\n", b"\t", b"\r", b"#c\n", b"#c\r"])
            if kind == 4:
                rows = [values[y * w:(y + 1) * w] for y in range(h)]
                return head + b"".join(packed(r) for r in rows)
            return head + bytes(values)
        together = kind == 1 and rng.random() < 0.5
        out = [head]
        for i, v in enumerate(values):
            out.append(b"" if together and i else gap())
            out.append(b"%d" % v)
        return b"".join(out) + b"\n"

    def test_random_files_read_as_netpbm_reads_them(self):
        if not ct.NATIVE or not shutil.which("pnmtoplainpnm"):
            self.skipTest("needs netpbm and the tool as a process of its own")
        rng = random.Random(1234)
        inputs = []
        for n in range(self.count):
            kind = 1 + n % 6
            w, h = rng.randrange(1, 40), rng.randrange(1, 6)
            maxval = rng.choice([1, 7, 15, 100, 254, 255])
            ext = {1: "pbm", 4: "pbm", 2: "pgm", 5: "pgm"}.get(kind, "ppm")
            inputs.append(self.write("r%02d.%s" % (n, ext), self.spell(rng, kind, w, h, maxval)))
        outs = self.batch(inputs, "ppm", "ppm")
        for src, out in zip(inputs, outs):
            with self.subTest(file=os.path.basename(src), data=ct.slurp(src)[:60]):
                peer = subprocess.run(["pnmtoplainpnm", src], capture_output=True)
                self.assertEqual(peer.returncode, 0, peer.stderr)
                self.assertEqual(ct.read_pnm(out), plain_pixels(peer.stdout))


def plain_pixels(data):
    """(width, height, RGB) of a plain PNM file without comments (as netpbm writes it)."""
    words = data.split()
    magic, w, h = words[0], int(words[1]), int(words[2])
    if magic == b"P1":
        digits = b"".join(words[3:])
        return w, h, bytes(v for d in digits[:w * h] for v in [0 if d == ord("1") else 255] * 3)
    maxval, samples = int(words[3]), [int(s) for s in words[4:]]
    scaled = [(s * 255 + maxval // 2) // maxval for s in samples]
    if magic == b"P2":
        return w, h, bytes(v for s in scaled[:w * h] for v in (s, s, s))
    return w, h, bytes(scaled[:w * h * 3])


def main():
    global REPEAT
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=REPEAT)
    args, rest = ct.parse_args(parser)
    REPEAT = args.repeat
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

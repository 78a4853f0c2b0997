#!/usr/bin/env python3
"""End-to-end tests of the tool's BMP, TGA, GIF, TIFF, JPEG and WebP readers and writers.

Inputs are written by the peers (Pillow, ImageMagick, netpbm) from one small source image,
or byte by byte here for the forms no peer writes; what the tool reads is compared with
Pillow's decode of the same file (ImageMagick's where Pillow has none), and what it writes is
decoded by two peers. The tool's pixels are looked at through this suite's own PNG and PNM
decoders (convert_test.py), never through the tool's word for them.
Usage: formats_test.py --tool BUILD/q32pcx [--runner-arg=...]... [--lane native|windows]
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest as ct  # noqa: E402  (its PNG and PNM decoders, its test folders)

TOOL = None
LANE = "native"
# Whether this build has the GIF, TIFF, JPEG and WebP libraries (the windows lane builds
# them from Debian's sources when they are unpacked; without, it refuses those formats).
ALL_FORMATS = True
PEER_PYTHON = "/usr/bin/python3"  # Debian's python3-pil lives with it
W, H = 29, 13
# What every build reads and writes with its own code; the others need their libraries.
OWN_CODE = ("bmp", "tga")

PILLOW = """
import sys
from PIL import Image, ImageOps
im = Image.open(sys.argv[1])
out = sys.argv[2] if len(sys.argv) > 2 else None
"""
PILLOW_DECODE = PILLOW + """
im = ImageOps.exif_transpose(im) if '--upright' in sys.argv else im
im.load()
sys.stdout.write('%d %d %r %s\\n' % (im.size[0], im.size[1], im.info.get('dpi'), im.mode))
sys.stdout.flush()
sys.stdout.buffer.write(im.convert('RGB').tobytes())
"""


def peers_present():
    return os.path.exists(PEER_PYTHON) and shutil.which("convert") and shutil.which("ppmtobmp")


def pillow(code, src, out):
    result = subprocess.run([PEER_PYTHON, "-c", PILLOW + code, src, out], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


def pillow_decode(path, upright=False):
    """(width, height, dpi, mode, RGB bytes) as Pillow decodes the file."""
    result = subprocess.run([PEER_PYTHON, "-c", PILLOW_DECODE, path] + (["--upright"] if upright else []),
                            capture_output=True)
    assert result.returncode == 0, result.stderr.decode()
    head, pixels = result.stdout.split(b"\n", 1)
    w, h, rest = head.decode().split(" ", 2)
    dpi, mode = rest.rsplit(" ", 1)
    return int(w), int(h), eval(dpi), mode, pixels


def magick_decode(path, frame=None):
    """(width, height, RGB bytes) as ImageMagick decodes the file (one frame of it)."""
    with tempfile.TemporaryDirectory() as scratch:
        ppm = os.path.join(scratch, "out.ppm")
        source = path if frame is None else "%s[%d]" % (path, frame)
        result = subprocess.run(["convert", source, "-depth", "8", "ppm:" + ppm], capture_output=True)
        assert result.returncode == 0, result.stderr.decode()
        return ct.read_pnm(ppm)


def psnr(a, b):
    error = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return 99.0 if error == 0 else 10 * math.log10(255 * 255 / error)


def make(kind, maker, src, out):
    """Writes out from src with a peer: ("pil", code), ("im", args...) or ("netpbm", tool, args...)."""
    if kind == "pil":
        pillow(maker[0], src, out)
        return
    if kind == "im":
        command = ["convert", src, *maker[:-1], maker[-1] + out]
    else:
        if not src.endswith((".ppm", ".pgm", ".pbm")):
            subprocess.run(["convert", src, out + ".ppm"], check=True)
            src = out + ".ppm"
        command = [*maker]
    with open(out, "wb") as f:
        result = subprocess.run(command if kind == "im" else command + [src],
                                stdout=None if kind == "im" else f, stderr=subprocess.PIPE)
    assert result.returncode == 0, result.stderr.decode()


def pack_bits(values):
    """A row of 0/1 values packed eight a byte, the first in the high bit."""
    values = list(values) + [0] * (-len(values) % 8)
    return bytes(sum(v << (7 - i) for i, v in enumerate(values[j:j + 8])) for j in range(0, len(values), 8))


# ---- byte-level forms that no peer writes -----------------------------------------------------

def bmp_rle4(rows, palette):
    """An RLE4 BMP of 4-bit indices (rows top first): runs of two alternating indices where
    two pixels repeat, pixels stored as they are otherwise, deltas nowhere."""
    w, h = len(rows[0]), len(rows)
    data = bytearray()
    for row in reversed(rows):
        x = 0
        while x < w:
            if x + 3 < w and row[x] == row[x + 2] and row[x + 1] == row[x + 3]:
                n = 4
                while x + n < w and n < 254 and row[x + n] == row[x + n - 2]:
                    n += 1
                data += bytes([n, row[x] << 4 | row[x + 1]])
                x += n
            else:
                n = min(3, w - x)
                if n < 3:  # too short to store as it is: runs of one
                    for v in row[x:x + n]:
                        data += bytes([1, v << 4])
                else:
                    packed = bytes([row[x] << 4 | row[x + 1], row[x + 2] << 4])
                    data += bytes([0, 3]) + packed
                x += n
        data += b"\x00\x00"
    data += b"\x00\x01"
    entries = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    offset = 14 + 40 + len(entries)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 2, len(data), 2835, 2835, len(palette), 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + entries + bytes(data)


def bmp_top_down(data):
    """A bottom-up 24-bit BMP of Pillow's turned top-down: height negated, rows reversed."""
    offset, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) // 4 * 4
    rows = [data[offset + i * stride:offset + (i + 1) * stride] for i in range(h)]
    return data[:22] + struct.pack("<i", -h) + data[26:offset] + b"".join(reversed(rows))


def tga_16bit(rgb, w, h):
    """An uncompressed 16-bit (5-5-5) true-colour TGA, top-left origin, with its pixels as
    the 5-bit values give them at 8 bits (v × 255 / 31, rounded down)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 16, 0x20 | 1)
    body, shown = bytearray(), bytearray()
    for i in range(w * h):
        r, g, b = (v >> 3 for v in rgb[3 * i:3 * i + 3])
        body += struct.pack("<H", 0x8000 | r << 10 | g << 5 | b)
        shown += bytes(v * 255 // 31 for v in (r, g, b))
    return header + bytes(body), bytes(shown)


# ---- the table of forms read --------------------------------------------------------------------
# (name, source: rgb/grey/bw/few (12 colours)/many (200), peer, maker..., PNG form the tool
# keeps: (colour type, depth)). Pillow decodes each file for the reference.
READS = [
    ("bmp-1bit-pillow", "bw", "pil", "im.save(out, 'BMP')", (0, 1)),
    ("bmp-4bit-netpbm", "few", "netpbm", "ppmtobmp", "-bpp", "4", (3, 4)),
    ("bmp-8bit-pillow", "many", "pil", "im.save(out, 'BMP')", (3, 8)),
    ("bmp-grey-pillow", "grey", "pil", "im.save(out, 'BMP')", (0, 8)),
    ("bmp-24bit-netpbm", "rgb", "netpbm", "ppmtobmp", "-bpp", "24", (2, 8)),
    ("bmp-os2-netpbm", "rgb", "netpbm", "ppmtobmp", "-os2", (2, 8)),
    ("bmp-rle8-magick", "many", "im", "-compress", "RLE", "-type", "palette", "BMP3:", (3, 8)),
    ("bmp-565-bitfields-magick", "rgb", "im", "-define", "bmp:subtype=RGB565", "BMP:", (2, 8)),
    ("bmp-555-magick", "rgb", "im", "-define", "bmp:subtype=RGB555", "BMP:", (2, 8)),
    ("bmp-v5-opaque-alpha-magick", "rgb", "im", "-alpha", "on", "BMP:", (2, 8)),
    ("tga-rgb-pillow", "rgb", "pil", "im.save(out, 'TGA')", (2, 8)),
    ("tga-rle-pillow", "rgb", "pil", "im.save(out, 'TGA', compression='tga_rle')", (2, 8)),
    ("tga-top-left-rle-pillow", "rgb", "pil", "im.save(out, 'TGA', orientation=1, compression='tga_rle')", (2, 8)),
    ("tga-grey-pillow", "grey", "pil", "im.save(out, 'TGA')", (0, 8)),
    ("tga-mapped-pillow", "many", "pil", "im.save(out, 'TGA')", (3, 8)),
    ("tga-rgba-opaque-magick", "rgb", "im", "-alpha", "on", "TGA:", (2, 8)),
    ("gif-pillow", "many", "pil", "im.save(out, 'GIF')", (3, 8)),
    ("gif-interlaced-magick", "few", "im", "-interlace", "GIF", "GIF:", (3, 4)),
    ("gif-netpbm", "few", "netpbm", "pamtogif", (3, 4)),
    ("tiff-lzw-pillow", "rgb", "pil", "im.save(out, 'TIFF', compression='tiff_lzw')", (2, 8)),
    ("tiff-g4-pillow", "bw", "pil", "im.save(out, 'TIFF', compression='group4')", (0, 1)),
    ("tiff-g3-magick", "bw", "im", "-compress", "Fax", "TIFF:", (0, 1)),
    ("tiff-deflate-grey-pillow", "grey", "pil", "im.save(out, 'TIFF', compression='tiff_adobe_deflate')", (0, 8)),
    ("tiff-packbits-palette-pillow", "many", "pil", "im.save(out, 'TIFF', compression='packbits')", (3, 8)),
    ("tiff-tiles-magick", "rgb", "im", "-define", "tiff:tile-geometry=16x16", "-compress", "zip", "TIFF:", (2, 8)),
    ("tiff-predictor-magick", "rgb", "im", "-compress", "LZW", "-define", "tiff:predictor=2", "TIFF:", (2, 8)),
    ("tiff-min-is-white-magick", "grey", "im", "-define", "quantum:polarity=min-is-white", "TIFF:", (0, 8)),
    ("tiff-fill-order-2-magick", "bw", "im", "-define", "tiff:fill-order=lsb", "TIFF:", (0, 1)),
    ("tiff-4bit-grey-magick", "grey", "im", "-depth", "4", "TIFF:", (0, 8)),
    ("tiff-2bit-palette-magick", "few", "im", "-colors", "4", "-depth", "2", "-type", "palette", "TIFF:", (3, 2)),
    ("tiff-netpbm", "rgb", "netpbm", "pamtotiff", (2, 8)),
    ("jpeg-baseline-pillow", "rgb", "pil", "im.save(out, 'JPEG', quality=90)", (2, 8)),
    ("jpeg-progressive-pillow", "rgb", "pil", "im.save(out, 'JPEG', progressive=True)", (2, 8)),
    ("jpeg-grey-magick", "grey", "im", "JPEG:", (0, 8)),
    ("jpeg-cmyk-magick", "rgb", "im", "-colorspace", "cmyk", "JPEG:", (2, 8)),
    ("webp-lossless-pillow", "rgb", "pil", "im.save(out, 'WEBP', lossless=True)", (2, 8)),
    ("webp-lossy-pillow", "rgb", "pil", "im.save(out, 'WEBP', quality=80)", (2, 8)),
    ("webp-animated-pillow", "rgb", "pil",
     "im.save(out, 'WEBP', save_all=True, append_images=[ImageOps.mirror(im)], lossless=True)", (2, 8)),
]
EXT = {"bmp": "bmp", "tga": "tga", "gif": "gif", "tiff": "tif", "jpeg": "jpg", "webp": "webp"}


class FormatCase(ct.ToolCase):
    prefix = "formats-test-"

    def setUp(self):
        if not peers_present():
            self.skipTest("needs Debian's python3-pil, imagemagick and netpbm")
        super().setUp()

    def tool(self, *args):
        return subprocess.run([*TOOL, *args], capture_output=True, text=True)

    def sources(self):
        """The source image in each form the table asks for, as PNM or PNG files."""
        rnd = random.Random(2301)
        rgb = bytes(rnd.randrange(256) for _ in range(W * H * 3))
        grey = bytes(rnd.randrange(256) for _ in range(W * H))
        bits = [[rnd.randrange(2) for _ in range(W)] for _ in range(H)]
        out = {"rgb": self.write("rgb.ppm", b"P6\n%d %d\n255\n" % (W, H) + rgb),
               "grey": self.write("grey.pgm", b"P5\n%d %d\n255\n" % (W, H) + grey),
               "bw": self.write("bw.pbm", b"P4\n%d %d\n" % (W, H) + b"".join(
                   pack_bits([1 - v for v in row]) for row in bits))}
        for name, count in (("few", 12), ("many", 200)):
            palette = bytes(rnd.randrange(256) for _ in range(3 * count))
            rows = [[rnd.randrange(count) for _ in range(W)] for _ in range(H)]
            out[name] = self.write(name + ".png", ct.png_bytes(W, H, 3, 8, rows, [(b"PLTE", palette)]))
        return out

    def smooth(self):
        """A photograph-like RGB image (gradients), where lossy coding is measured fairly."""
        rgb = bytes(int(127 + 120 * math.sin((x + c * 7) / 9.0) * math.cos(y / 7.0))
                    for y in range(48) for x in range(64) for c in range(3))
        return self.write("smooth.ppm", b"P6\n64 48\n255\n" + rgb), rgb

    def lane_has(self, ext):
        return ALL_FORMATS or ext in OWN_CODE


class Reads(FormatCase):
    def test_each_form_reads_as_the_reference_decodes_it(self):
        sources = self.sources()
        files = []
        for name, source, kind, *maker, form in READS:
            fmt = name.split("-")[0]
            if not self.lane_has(fmt):
                continue
            path = self.path(name + "." + EXT[fmt])
            make(kind, maker, sources[source], path)
            files.append((name, path, form))
        os.mkdir(self.path("out"))
        result = self.tool("convert", *[p for _, p, _ in files], "-o", self.path("out"), "--to", "png")
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, path, form in files:
            with self.subTest(form=name):
                png = os.path.splitext(os.path.basename(path))[0] + ".png"
                w, h, rgb, info = ct.read_png(os.path.join(self.path("out"), png))
                self.assertEqual((info["ctype"], info["depth"]), form)
                pw, ph, _, _, reference = pillow_decode(path)
                self.assertEqual((w, h), (pw, ph))
                self.assertEqual(rgb, reference)

    def test_forms_no_peer_writes(self):
        rnd = random.Random(7)
        palette = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(16)]
        rows = [[rnd.randrange(16) if y % 3 else (x // 2) % 2 * 5 for x in range(W)] for y in range(H)]
        expected = b"".join(bytes(palette[i]) for row in rows for i in row)
        rgb = bytes(rnd.randrange(256) for _ in range(W * H * 3))
        tga, tga_shown = tga_16bit(rgb, W, H)
        self.write("bottom-up.bmp", b"")
        pillow("im.save(out, 'BMP')", self.write("rgb.ppm", b"P6\n%d %d\n255\n" % (W, H) + rgb),
               self.path("bottom-up.bmp"))
        with open(self.path("bottom-up.bmp"), "rb") as f:
            top_down = bmp_top_down(f.read())
        cases = [("rle4.bmp", bmp_rle4(rows, palette), expected),
                 ("top-down.bmp", top_down, rgb),
                 ("16bit.tga", tga, tga_shown)]
        for name, data, pixels in cases:
            with self.subTest(form=name):
                src = self.write(name, data)
                result = self.tool("convert", src, self.path(name + ".ppm"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(ct.read_pnm(self.path(name + ".ppm"))[2], pixels)
                # Pillow 9.4 misreads RLE4 pixels stored as they are, and takes the
                # 16-bit TGA's top bit for alpha: ImageMagick is the reference there.
                reference = pillow_decode(src)[4] if name == "top-down.bmp" else magick_decode(src)[2]
                self.assertEqual(reference, pixels, "the reference decoder agrees")

    def test_exif_orientation_is_applied(self):
        if not self.lane_has("jpeg"):
            self.skipTest("JPEG is not in this build")
        src, _ = self.smooth()
        for orientation in (2, 3, 6, 8):
            with self.subTest(orientation=orientation):
                jpg = self.path("o%d.jpg" % orientation)
                pillow("ex = Image.Exif(); ex[0x0112] = %d; im.save(out, quality=95, exif=ex.tobytes())"
                       % orientation, src, jpg)
                result = self.tool("convert", jpg, self.path("o.ppm"))
                self.assertEqual(result.returncode, 0, result.stderr)
                w, h, rgb = ct.read_pnm(self.path("o.ppm"))
                pw, ph, _, _, reference = pillow_decode(jpg, upright=True)
                self.assertEqual((w, h, rgb), (pw, ph, reference))

    def test_resolution_is_read(self):
        src = self.sources()["rgb"]
        cases = [("bmp", "im.save(out, dpi=(200, 100))"), ("tif", "im.save(out, dpi=(200, 100))"),
                 ("jpg", "im.save(out, dpi=(200, 100))")]
        for ext, code in cases:
            if not self.lane_has({"tif": "tiff", "jpg": "jpeg"}.get(ext, ext)):
                continue
            with self.subTest(format=ext):
                path = self.path("dpi." + ext)
                pillow(code, src, path)
                result = self.tool("convert", path, self.path("dpi.png"))
                self.assertEqual(result.returncode, 0, result.stderr)
                x, y, unit = ct.read_png(self.path("dpi.png"))[3]["phys"]
                self.assertEqual((round(x * 0.0254), round(y * 0.0254), unit), (200, 100, 1))


class Pages(FormatCase):
    def setUp(self):
        super().setUp()
        if not ALL_FORMATS:
            self.skipTest("GIF and TIFF are not in this build")

    def test_gif_frames_are_pages_composed_with_their_disposal(self):
        sources = self.sources()
        small = self.path("small.ppm")
        subprocess.run(["convert", sources["rgb"], "-crop", "9x5+3+3", "+repage", small], check=True)
        anim = self.path("anim.gif")
        # Frame 2 is taken away again (disposal "previous"), frame 3 stays.
        subprocess.run(["convert", "-dispose", "none", sources["rgb"], "-dispose", "previous", "-page", "+4+2",
                        small, "-dispose", "none", "-page", "+17+6", small, "-loop", "0", anim], check=True)
        result = self.tool("convert", anim, self.path("frame.ppm"))
        self.assertEqual(result.returncode, 0, result.stderr)
        subprocess.run(["convert", anim, "-coalesce", self.path("coalesced-%d.ppm")], check=True)
        for page in (1, 2, 3):
            with self.subTest(page=page):
                got = ct.read_pnm(self.path("frame-%d.ppm" % page))
                self.assertEqual(got, ct.read_pnm(self.path("coalesced-%d.ppm" % (page - 1))))
        result = self.tool("convert", anim, "--page", "3", self.path("third.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(ct.read_png(self.path("third.png"))[2], ct.read_pnm(self.path("frame-3.ppm"))[2])

    def test_a_first_frame_that_fills_its_screen_is_not_composed(self):
        # 60000 × 1100 pixels: composing its screen would take 330 MB, beyond the tool's
        # 256 MB for a whole frame; its lines stream instead (its indices are held when
        # interlaced).
        for interlace in (False, True):
            with self.subTest(interlaced=interlace):
                gif = self.path("wide-%d.gif" % interlace)
                subprocess.run([PEER_PYTHON, "-c", "import sys\nfrom PIL import Image\n"
                                "im = Image.new('P', (60000, 1100), 0); im.putpalette([0, 0, 0, 255, 255, 255])\n"
                                "im.paste(1, (100, 100, 50000, 900)); im.save(sys.argv[1], interlace=%r)" % interlace,
                                gif], check=True)
                out = self.path("wide-%d.tif" % interlace)
                with tempfile.TemporaryFile() as err:
                    process = subprocess.Popen([*TOOL, "convert", gif, out], stderr=err)
                    _, status, usage = os.wait4(process.pid, 0)
                    err.seek(0)
                    self.assertEqual(os.waitstatus_to_exitcode(status), 0, err.read())
                if LANE == "native" and not interlace and not os.environ.get("Q32_SANITIZED"):
                    self.assertLess(usage.ru_maxrss / 1024, 60, "peak memory in MB of a streamed GIF")
                check = ("import sys\nfrom PIL import Image\na, b = (Image.open(p).convert('L') for p in sys.argv[1:])\n"
                         "sys.exit(a.tobytes() != b.tobytes())")
                self.assertEqual(subprocess.run([PEER_PYTHON, "-c", check, gif, out]).returncode, 0)

    def test_tiff_directories_are_pages(self):
        sources = self.sources()
        multi = self.path("multi.tif")
        subprocess.run(["convert", sources["rgb"], sources["grey"], sources["bw"], multi], check=True)
        result = self.tool("convert", multi, self.path("page.png"))
        self.assertEqual(result.returncode, 0, result.stderr)
        for page, (name, form) in enumerate((("rgb", (2, 8)), ("grey", (0, 8)), ("bw", (0, 1))), 1):
            with self.subTest(page=page):
                w, h, rgb, info = ct.read_png(self.path("page-%d.png" % page))
                self.assertEqual((info["ctype"], info["depth"]), form)
                self.assertEqual(rgb, ct.read_pnm(sources[name])[2])

    def test_a_page_of_a_tiff_never_replaces_an_output_of_the_same_batch(self):
        sources = self.sources()
        multi = self.path("multi.tif")
        subprocess.run(["convert", sources["rgb"], sources["grey"], multi], check=True)
        other = self.path("multi-2.ppm")
        shutil.copy(sources["bw"], other)
        out = self.path("out")
        os.mkdir(out)
        result = self.tool("convert", multi, other, "-o", out, "--to", "png")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("two inputs would both be written to '%s'" % os.path.join(out, "multi-2.png"),
                      result.stderr)
        self.assertEqual(os.listdir(out), [])

    def test_several_inputs_make_one_multi_page_tiff(self):
        sources = self.sources()
        out = self.path("all.tif")
        result = self.tool("convert", sources["rgb"], sources["bw"], sources["many"], "--tiff", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        for page, name in enumerate(("rgb", "bw", "many")):
            with self.subTest(page=page + 1):
                expected = ct.read_png(sources[name])[2] if name == "many" else ct.read_pnm(sources[name])[2]
                self.assertEqual(magick_decode(out, page)[2], expected)
        # A DCX file's pages to one .tif: one file of those pages, not fax-1.tif ...
        fax = self.path("fax.dcx")
        self.assertEqual(self.tool("convert", sources["bw"], sources["grey"], "--dcx", fax).returncode, 0)
        result = self.tool("convert", fax, self.path("fax.tif"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(self.path("fax-1.tif")))
        for page, name in enumerate(("bw", "grey")):
            with self.subTest(dcx_page=page + 1):
                self.assertEqual(magick_decode(self.path("fax.tif"), page)[2], ct.read_pnm(sources[name])[2])


class Writes(FormatCase):
    # (output, source, what the written file is, as the peers see it)
    LOSSLESS = [
        ("bmp", "bw", {"bits": 1}), ("bmp", "few", {"bits": 4}), ("bmp", "many", {"bits": 8}),
        ("bmp", "grey", {"bits": 8}), ("bmp", "rgb", {"bits": 24}),
        ("gif", "bw", {}), ("gif", "grey", {}), ("gif", "many", {}),
        ("tif", "bw", {"compression": "group4"}), ("tif", "grey", {"compression": "tiff_adobe_deflate"}),
        ("tif", "many", {"compression": "tiff_adobe_deflate"}), ("tif", "rgb", {"compression": "tiff_adobe_deflate"}),
        ("webp", "rgb", {}), ("webp", "many", {}),
    ]

    def expected(self, sources, name):
        return ct.read_png(sources[name])[2] if sources[name].endswith(".png") else ct.read_pnm(sources[name])[2]

    def test_two_peers_read_back_what_the_tool_writes(self):
        sources = self.sources()
        for ext, source, facts in self.LOSSLESS:
            if not self.lane_has({"tif": "tiff"}.get(ext, ext)):
                continue
            with self.subTest(output=ext, source=source):
                out = self.path(source + "." + ext)
                result = self.tool("convert", sources[source], out)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = self.expected(sources, source)
                self.assertEqual(pillow_decode(out)[4], expected, "Pillow")
                self.assertEqual(magick_decode(out)[2], expected, "ImageMagick")
                with open(out, "rb") as f:
                    data = f.read()
                if "bits" in facts:
                    self.assertEqual(struct.unpack_from("<H", data, 28)[0], facts["bits"])
                if "compression" in facts:
                    code = "sys.stdout.write(im.info.get('compression'))"
                    got = subprocess.run([PEER_PYTHON, "-c", PILLOW + code, out], capture_output=True, text=True)
                    self.assertEqual(got.stdout, facts["compression"])

    def test_lossy_outputs_at_their_quality(self):
        src, rgb = self.smooth()
        for ext, args, quality in (("jpg", [], 90), ("jpg", ["--quality", "50"], 50),
                                   ("webp", ["--quality", "80"], None)):
            if not self.lane_has({"jpg": "jpeg"}.get(ext, ext)):
                continue
            with self.subTest(output=ext, args=args):
                out = self.path("q%s.%s" % (quality, ext))
                result = self.tool("convert", src, out, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                decoded = pillow_decode(out)[4]
                self.assertGreater(psnr(decoded, rgb), 30 if quality != 50 else 27)
                self.assertEqual(magick_decode(out)[2], decoded, "both peers decode it alike")
                if quality:
                    got = subprocess.run(["identify", "-format", "%Q", out], capture_output=True, text=True)
                    self.assertEqual(got.stdout, str(quality))

    def test_grey_stays_grey_and_resolution_is_kept(self):
        png = self.write("dpi.png", ct.png_bytes(W, H, 0, 8, [[(x * y) % 256 for x in range(W)] for y in range(H)],
                                                 [(b"pHYs", struct.pack(">IIB", 11811, 3937, 1))]))
        for ext, mode in (("bmp", "L"), ("tif", "L"), ("jpg", "L")):
            if not self.lane_has({"tif": "tiff", "jpg": "jpeg"}.get(ext, ext)):
                continue
            with self.subTest(output=ext):
                out = self.path("dpi." + ext)
                result = self.tool("convert", png, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, dpi, got_mode, _ = pillow_decode(out)
                self.assertEqual(got_mode, mode)
                self.assertEqual([round(v) for v in dpi], [300, 100])


class Refusals(FormatCase):
    def test_what_a_format_cannot_hold_or_the_tool_cannot_read_is_refused_with_a_reason(self):
        sources = self.sources()
        alpha_bmp = self.path("alpha.bmp")
        subprocess.run(["convert", sources["rgb"], "-alpha", "on", "-channel", "A", "-fx", "i<3?0.5:1",
                        "BMP:" + alpha_bmp], check=True)
        cases = [  # (input, output, extra options, exit code, reasons, the lane's own code only)
            (sources["rgb"], "out.gif", [], 1, ["GIF holds at most 256 colours", "--colors 256"], "gif"),
            (alpha_bmp, "out.png", [], 1, ["transparent pixels", "line 1"], "bmp"),
            (sources["rgb"], "out.tga", [], 2, ["TGA files are read, not written"], "bmp"),
            (sources["rgb"], "out.png", ["--quality", "80"], 2, ["--quality is that of a JPEG or WebP output"], "bmp"),
            (sources["rgb"], "out.jpg", ["--quality", "0"], 2, ["--quality takes 1 to 100"], "jpeg"),
        ]
        if ALL_FORMATS:
            jpeg_tiff, deep = self.path("jpeg.tif"), self.path("deep.tif")
            subprocess.run(["convert", sources["rgb"], "-compress", "JPEG", jpeg_tiff], check=True)
            subprocess.run(["convert", sources["grey"], "-depth", "16", deep], check=True)
            gif_alpha = self.path("transparent.gif")
            pillow("im.convert('P').save(out, transparency=0)", sources["many"], gif_alpha)
            # 12000 × 12000: its coefficients, which a progressive file is decoded from
            # whole, take 274 MB.
            progressive = self.path("huge-progressive.jpg")
            subprocess.run([PEER_PYTHON, "-c", "import sys\nfrom PIL import Image\nImage.new('L', (12000, 12000), "
                            "128).save(sys.argv[1], progressive=True, quality=50)", progressive], check=True)
            cases += [(jpeg_tiff, "out.png", [], 1, ["compressed with JPEG are not read"], "tiff"),
                      (progressive, "out.pgm", [], 1, ["progressive JPEG", "274 MB", "256 MB"], "jpeg"),
                      (gif_alpha, "out.png", [], 1, ["transparent pixels"], "gif")]
        for src, out, extra, code, reasons, fmt in cases:
            if not self.lane_has(fmt):
                continue
            with self.subTest(input=os.path.basename(src), output=out, options=extra):
                result = self.tool("convert", src, self.path(out), *extra)
                self.assertEqual(result.returncode, code, result.stderr)
                for reason in reasons:
                    self.assertIn(reason, result.stderr)
                self.assertFalse(os.path.exists(self.path(out)))
        if ALL_FORMATS:
            result = self.tool("convert", sources["rgb"], "--colors", "256", self.path("reduced.gif"))
            self.assertEqual(result.returncode, 0, result.stderr)
            # ImageMagick's 16-bit TIFF converts without an option, its samples kept.
            result = self.tool("convert", deep, self.path("deep.png"))
            self.assertEqual(result.returncode, 0, result.stderr)
            raw = subprocess.run(["convert", deep, "-depth", "16", "-endian", "MSB", "gray:-"],
                                 capture_output=True, check=True).stdout
            self.assertEqual(ct.read_png_samples(self.path("deep.png"))[4],
                             [int.from_bytes(raw[i:i + 2], "big") for i in range(0, len(raw), 2)])

    def test_damaged_and_hostile_files_fail_alone_and_partial_keeps_what_was_read(self):
        sources = self.sources()
        good = self.path("good.bmp")
        pillow("im.save(out)", sources["rgb"], good)
        whole = {}
        for ext, code in (("bmp", "im.save(out)"), ("tga", "im.save(out)"), ("gif", "im.save(out)"),
                          ("tif", "im.save(out, compression='tiff_lzw')"), ("jpg", "im.save(out)"),
                          ("webp", "im.save(out)")):
            fmt = {"tif": "tiff", "jpg": "jpeg"}.get(ext, ext)
            if self.lane_has(fmt):
                pillow(code, sources["many" if ext == "gif" else "rgb"], self.path("whole." + ext))
                with open(self.path("whole." + ext), "rb") as f:
                    whole[ext] = f.read()
        bad = [self.write("cut-%s.%s" % (ext, ext), data[:len(data) * 2 // 3]) for ext, data in whole.items()]
        # A header that claims 2147483647 × 2147483647 pixels in a file of 60 bytes.
        info = struct.pack("<IiiHHIIiiII", 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 24, 0, 0, 0, 0, 0, 0)
        bad.append(self.write("huge.bmp", b"BM" + struct.pack("<IHHI", 60, 0, 0, 54) + info + b"\0" * 6))
        tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 65535, 65535, 24, 0)
        bad.append(self.write("huge-tga.tga", tga + b"\0" * 9))
        os.mkdir(self.path("out"))
        result = self.tool("convert", *bad, good, "-o", self.path("out"), "--to", "png")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["good.png"])
        for path in bad:
            with self.subTest(file=os.path.basename(path)):
                line = [l for l in result.stderr.splitlines() if os.path.basename(path) + ":" in l]
                self.assertTrue(line, result.stderr)
                self.assertRegex(line[0], "damaged|ends early|cannot be decoded")
        # Files whose first rows come first: what was read before the cut is kept.
        with open(self.path("whole.bmp"), "rb") as f:
            top_down = bmp_top_down(f.read())
        pillow("im.save(out, orientation=1)", sources["rgb"], self.path("top.tga"))
        with open(self.path("top.tga"), "rb") as f:
            top_tga = f.read()
        for name, data in (("top-down.bmp", top_down), ("top.tga", top_tga)):
            with self.subTest(partial=name):
                out = self.path(name + ".ppm")
                result = self.tool("convert", self.write("cut-" + name, data[:len(data) // 2]), out, "--partial")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("partial:", result.stderr)
                w, h, rgb = ct.read_pnm(out)
                kept = int(result.stderr.split("partial: ")[1].split(" ")[0])
                self.assertGreater(kept, 0)
                self.assertEqual(rgb[:kept * w * 3], ct.read_pnm(sources["rgb"])[2][:kept * w * 3])
                self.assertEqual(rgb[kept * w * 3:], bytes(len(rgb) - kept * w * 3), "the rest black")


class Lane(FormatCase):
    def test_formats_of_libraries_this_build_lacks_are_refused_by_name(self):
        if ALL_FORMATS:
            self.skipTest("this build has every format")
        sources = self.sources()
        for ext, name in (("gif", "GIF"), ("tif", "TIFF"), ("jpg", "JPEG"), ("webp", "WebP")):
            with self.subTest(output=ext):
                result = self.tool("convert", sources["rgb"], self.path("out." + ext))
                self.assertEqual(result.returncode, 2)
                self.assertIn(name + " is not available in this build", result.stderr)
            with self.subTest(input=ext):
                src = self.path("in." + ext)
                pillow("im.convert('RGB').save(out)", sources["many"], src)
                result = self.tool("convert", src, self.path("in.png"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(name + " is not available in this build", result.stderr)


class Info(FormatCase):
    def test_info_describes_every_format_with_the_same_keys(self):
        import json
        sources = self.sources()
        files = []
        for ext, source, code, form in (("bmp", "few", "im.save(out, dpi=(150, 75))", ("indexed", 8, [150, 75])),
                                         ("tga", "grey", "im.save(out)", ("grey", 8, None)),
                                         ("tif", "bw", "im.save(out, dpi=(300, 300))", ("black and white", 1, [300, 300])),
                                         ("jpg", "rgb", "im.save(out, dpi=(72, 72))", ("RGB", 24, [72, 72])),
                                         ("png", "rgb", "im.save(out)", ("RGB", 24, None))):
            fmt = {"tif": "tiff", "jpg": "jpeg"}.get(ext, ext)
            if not self.lane_has(fmt) and ext != "png":
                continue
            path = self.path("info." + ext)
            pillow(code, sources[source], path)
            files.append((path, fmt.upper(), form))
        result = self.tool("info", "--json", *[p for p, _, _ in files])
        self.assertEqual(result.returncode, 0, result.stderr)
        described = json.loads(result.stdout)
        self.assertEqual(len(described), len(files))
        for (path, fmt, (kind, bits, dpi)), facts in zip(files, described):
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual((facts["file"], facts["format"], facts["width"], facts["height"], facts["pages"],
                                  facts["type"], facts["bits"], facts["dpi"]), (path, fmt, W, H, 1, kind, bits, dpi))
        text = self.tool("info", files[0][0])
        self.assertIn("%d x %d" % (W, H), text.stdout)


def main():
    global TOOL, LANE, ALL_FORMATS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner-arg", action="append", default=[])
    parser.add_argument("--lane", default="native")
    args, rest = parser.parse_known_args()
    TOOL = [*args.runner_arg, os.path.abspath(args.tool)]
    LANE = args.lane
    help_text = subprocess.run([*TOOL, "convert", "--help"], capture_output=True, text=True).stdout
    ALL_FORMATS = "are not available in this build" not in help_text
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

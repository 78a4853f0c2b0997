#!/usr/bin/env python3
"""What the tests of the built q32pcx share: how the tool is started (natively, or under
Wine through a runner), the samples, the test's own PNM, PNG and PCX-header decoders,
a test case with a scratch folder, and the tool on a pseudo-terminal.

A test file parses its command line with parse_args (--tool, --samples, --runner-arg,
--no-png, and its own options) and reads the settings below after it.
"""
import argparse
import os
import pty
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = None     # the command that starts the tool: [runner..., q32pcx]
SAMPLES = None
HAVE_PNG = True
NATIVE = True   # the tool runs as a process of its own (not under a runner)


# ---- image files, decoded to (width, height, RGB bytes) ---------------------------------


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def read_pnm(path):
    data = slurp(path)
    fields, pos = [], 2
    magic = data[:2]
    wanted = 2 if magic in (b"P1", b"P4") else 3
    while len(fields) < wanted:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while data[end:end + 1].isdigit():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    pos += 1
    w, h = fields[0], fields[1]
    raster = data[pos:]
    if magic == b"P6":
        assert fields[2] == 255
        return w, h, raster[:w * h * 3]
    if magic == b"P5":
        assert fields[2] == 255
        return w, h, bytes(v for v in raster[:w * h] for _ in range(3))
    if magic == b"P4":
        stride = (w + 7) // 8
        out = bytearray()
        for y in range(h):
            row = raster[y * stride:(y + 1) * stride]
            for x in range(w):
                black = row[x >> 3] & (0x80 >> (x & 7))
                out += b"\x00\x00\x00" if black else b"\xff\xff\xff"
        return w, h, bytes(out)
    raise ValueError("unexpected PNM %r" % magic)


def png_chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def png_unfiltered_rows(raw, h, stride, bpp):
    """The rows of a non-interlaced PNG's inflated image data, their filters undone."""
    prev = bytearray(stride)
    rows = []
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        prev = line
        rows.append(line)
    return rows


def read_png_samples(path):
    """A non-interlaced grey or RGB PNG (with or without alpha) of 8 or 16 bits a sample:
    (width, height, colour type, depth, every sample in order as an int)."""
    data = slurp(path)
    idat = b""
    for kind, body in png_chunks(data):
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    assert interlace == 0 and depth in (8, 16) and ctype in (0, 2, 4, 6)
    size = depth // 8
    stride = w * {0: 1, 2: 3, 4: 2, 6: 4}[ctype] * size
    samples = []
    for line in png_unfiltered_rows(zlib.decompress(idat), h, stride, stride // w):
        samples += [int.from_bytes(line[i:i + size], "big") for i in range(0, stride, size)]
    return w, h, ctype, depth, samples


def read_pnm_samples(path):
    """A P2, P3, P5 or P6 file: (width, height, channels, maxval, every sample as an int)."""
    data = slurp(path)
    magic = data[:2]
    fields = data[2:].split(None, 3) if magic in (b"P5", b"P6") else data[2:].split()
    w, h, maxval = int(fields[0]), int(fields[1]), int(fields[2])
    channels = 3 if magic in (b"P3", b"P6") else 1
    count = w * h * channels
    if magic in (b"P2", b"P3"):
        return w, h, channels, maxval, [int(v) for v in fields[3:3 + count]]
    raster, size = fields[3], 2 if maxval > 255 else 1
    return w, h, channels, maxval, [int.from_bytes(raster[i * size:(i + 1) * size], "big")
                                    for i in range(count)]


def tiff_bytes(w, h, bits, channels, photometric, samples, alpha=False):
    """An uncompressed little-endian TIFF of one strip: samples (ints) in order, channels
    colour samples a pixel and one more of unassociated alpha when alpha."""
    spp = channels + (1 if alpha else 0)
    raster = b"".join(v.to_bytes(bits // 8, "little") for v in samples)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, spp, None), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, None), (277, 3, 1, spp),
               (278, 3, 1, h), (279, 4, 1, len(raster))]
    if alpha:
        entries.append((338, 3, 1, 2))
    ifd_size = 2 + 12 * len(entries) + 4
    bits_at = 8 + ifd_size
    raster_at = bits_at + 2 * spp
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits if spp <= 2 else bits_at
            if spp == 2:
                value = bits | bits << 16
        elif tag == 273:
            value = raster_at
        ifd += struct.pack("<HHII", tag, kind, count, value)
    return (b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) +
            struct.pack("<%dH" % spp, *[bits] * spp) + raster)


def read_tiff_samples(path):
    """The first page of a TIFF file of 8 or 16-bit samples in strips, uncompressed or
    Deflate, with or without the horizontal predictor: (width, height, photometric,
    samples a pixel, bits a sample, every sample as an int)."""
    data = slurp(path)
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    sizes = {1: 1, 3: 2, 4: 4}
    for i in range(count):
        tag, kind, n, _ = struct.unpack(order + "HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if kind not in sizes:
            continue  # text, resolutions: not needed here
        size = sizes[kind] * n
        at = ifd + 10 + 12 * i
        if size > 4:
            (at,) = struct.unpack(order + "I", data[at:at + 4])
        code = {1: "B", 3: "H", 4: "I"}[kind]
        tags[tag] = list(struct.unpack(order + code * n, data[at:at + size]))
    w, h, bits = tags[256][0], tags[257][0], tags[258][0]
    spp, photometric = tags.get(277, [1])[0], tags[262][0]
    compression, predictor = tags.get(259, [1])[0], tags.get(317, [1])[0]
    assert compression in (1, 8, 32946) and bits in (8, 16)
    raw = b""
    for offset, length in zip(tags[273], tags[279]):
        strip = data[offset:offset + length]
        raw += zlib.decompress(strip) if compression != 1 else strip
    size = bits // 8
    samples = [int.from_bytes(raw[i:i + size], "little" if order == "<" else "big")
               for i in range(0, w * h * spp * size, size)]
    if predictor == 2:
        for y in range(h):
            row = y * w * spp
            for i in range(row + spp, row + w * spp):
                samples[i] = (samples[i] + samples[i - spp]) & ((1 << bits) - 1)
    return w, h, photometric, spp, bits, samples


def read_png(path):
    """Non-interlaced 8-bit grey, RGB, palette (1 to 8 bits) and 1-bit grey: what the
    tool writes. Returns (width, height, RGB bytes, header dict)."""
    data = slurp(path)
    idat, palette, info = b"", None, {}
    for kind, body in png_chunks(data):
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            info.update(depth=depth, ctype=ctype, interlace=interlace)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"pHYs":
            info["phys"] = struct.unpack(">IIB", body)
        elif kind == b"IDAT":
            idat += body
    assert info["interlace"] == 0
    channels = {0: 1, 2: 3, 3: 1}[info["ctype"]]
    bits = info["depth"] * channels
    stride = (w * bits + 7) // 8
    out = bytearray()
    for line in png_unfiltered_rows(zlib.decompress(idat), h, stride, max(1, bits // 8)):
        for x in range(w):
            if info["ctype"] == 2:
                out += line[3 * x:3 * x + 3]
                continue
            d = info["depth"]
            v = (line[x * d // 8] >> (8 - d - (x * d) % 8)) & ((1 << d) - 1)
            if info["ctype"] == 3:
                out += palette[3 * v:3 * v + 3]
            else:
                g = v * 255 // ((1 << d) - 1)
                out += bytes((g, g, g))
    return w, h, bytes(out), info


def png_bytes(w, h, ctype, depth, rows, extra=(), interlace=0):
    """A PNG file from rows of raw sample bytes (filter 0); extra: (kind, body) chunks
    placed before IDAT. interlace=1 writes Adam7 passes."""

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = channels * depth // 8
    if interlace:
        assert depth == 8
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        raw = b""
        for x0, y0, dx, dy in passes:
            for y in range(y0, h, dy):
                xs = range(x0, w, dx)
                if xs:
                    raw += b"\x00" + b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in xs)
    else:
        raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace)
    body = chunk(b"IHDR", header) + b"".join(chunk(k, b) for k, b in extra)
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def pcx_header(path):
    d = slurp(path)[:128]
    return {"version": d[1], "bits": d[3], "planes": d[65], "paletteInfo": d[68] | d[69] << 8,
            "hDpi": d[12] | d[13] << 8, "vDpi": d[14] | d[15] << 8}


def layout(path):
    h = pcx_header(path)
    return (h["bits"], h["planes"])


def samples():
    """(file, expected RGB file) from samples/SAMPLES."""
    rows = []
    with open(os.path.join(SAMPLES, "SAMPLES")) as f:
        lines = f.readlines()
    for line in lines:
        if line.strip() and not line.startswith("#"):
            fields = line.split()
            rows.append((fields[0], fields[-1]))
    return rows


def run(*args):
    return subprocess.run([*TOOL, "convert", *args], capture_output=True, text=True)


def needs_png(test):
    return _Skip(test, "png")


def _Skip(test, what):
    def wrapper(self, *a, **k):
        if what == "png" and not HAVE_PNG:
            self.skipTest("this build has no PNG")
        if what == "native" and not NATIVE:
            self.skipTest("measures the tool's own process")
        if what == "signals" and os.environ.get("Q32_TSAN"):
            # ThreadSanitizer holds an asynchronous signal back until the thread next
            # enters its runtime: a tool stalled in read() on the FIFO never sees it.
            self.skipTest("ThreadSanitizer defers signals; the other lanes send them")
        return test(self, *a, **k)
    wrapper.__name__ = test.__name__
    return wrapper


def native_only(test):
    return _Skip(test, "native")


def sends_signals(test):
    return _Skip(_Skip(test, "native"), "signals")


def with_png(names):
    """The names whose format this build writes."""
    return [n for n in names if HAVE_PNG or not n.endswith("png")]


class ToolCase(unittest.TestCase):
    """A test in a temporary folder of its own, removed after it."""
    prefix = "convert-test-"  # the folder's name begins so

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def convert_ok(self, *args):
        result = run(*args)
        self.assertEqual(result.returncode, 0, "convert %s: %s" % (" ".join(args), result.stderr))
        return result

    def assertSamePixels(self, got, expected, what=""):
        self.assertEqual(got[:2], expected[:2], "size of " + what)
        if got[2] != expected[2]:
            first = next(i for i in range(len(got[2])) if got[2][i] != expected[2][i]) // 3
            self.fail("%s: pixel %d (x %d, y %d) differs" % (what, first, first % got[0], first // got[0]))

    def assertNoStrayFiles(self, keep=()):
        stray = [n for n in os.listdir(self.dir) if n not in keep]
        self.assertEqual(stray, [], "files left behind")


def run_bytes(*args, data=None):
    return subprocess.run([*TOOL, "convert", *args], input=data, capture_output=True, timeout=120)


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# ---- the tool on a pseudo-terminal ---------------------------------------------------------------


def on_terminal(argv, columns=None, env=None):
    """The tool (argv after its name) on a new pseudo-terminal, columns wide when given:
    (pid, master). Natively only: the tool must be a process of its own."""
    import fcntl
    import termios
    pid, master = pty.fork()
    if pid == 0:
        try:
            if columns:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            os.execve(TOOL[-1], [TOOL[-1], *argv], env or os.environ)
        finally:
            os._exit(127)
    return pid, master


def read_terminal(master):
    """Everything the terminal shows until its program ends; closes master."""
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return shown


# ---- the command line of a test file -------------------------------------------------------------


def parse_args(parser=None):
    """The common options and a test file's own (parser, if given): sets TOOL, SAMPLES,
    HAVE_PNG and NATIVE, and returns (args, the arguments left for unittest)."""
    global TOOL, SAMPLES, HAVE_PNG, NATIVE
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--runner-arg", action="append", default=[])
    parser.add_argument("--no-png", action="store_true")
    args, rest = parser.parse_known_args()
    TOOL = [*args.runner_arg, os.path.abspath(args.tool)]
    SAMPLES = os.path.abspath(args.samples)
    HAVE_PNG, NATIVE = not args.no_png, not args.runner_arg
    return args, rest


def main(parser=None):
    """parse_args, then the test file's tests."""
    _, rest = parse_args(parser)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)

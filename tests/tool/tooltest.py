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
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    prev = bytearray(stride)
    out = bytearray()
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

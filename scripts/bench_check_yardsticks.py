#!/usr/bin/env python3
"""Keeps the yardsticks honest: their outputs, byte for byte, against q32pcx and netpbm on
random pictures (odd widths, runs of 1 to 130 pixels across the 16-byte blocks and the
63-byte token limit, values 0xC0 and above, palettes of 2 to 256 colours and RGB).

  bench_check_yardsticks.py [--build build-bench] [--cases 150] [--seed 5] [--work DIR]

limit_ppm2pcx must write q32pcx's 24-bit PCX file; limit_pcx2ppm must write pcxtoppm's
PPM for the files that ppmtopcx and q32pcx write (24-bit, 256 colours, 16 colours in 4
planes, 1 bit), and q32pcx's. One exception, where the two disagree: a 1-bit file whose
header palette is not black then white is black and white to q32pcx and the yardstick,
while pcxtoppm applies that palette; such files are compared with q32pcx only.
Exits 1 on the first difference, naming the file it kept.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

LAYOUTS = ((8, 3), (8, 1), (1, 4), (1, 1))  # (bits, planes) that limit_pcx2ppm reads


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Checker:
    def __init__(self, build, work):
        self.q32pcx = os.path.join(build, "q32pcx")
        self.pcx2ppm = os.path.join(build, "limit_pcx2ppm")
        self.ppm2pcx = os.path.join(build, "limit_ppm2pcx")
        self.work = work
        self.compared = 0

    def path(self, name):
        return os.path.join(self.work, name)

    def fail(self, what, kept):
        shutil.copyfile(kept, os.path.join(os.path.dirname(self.work), "yardstick-differs" +
                                           os.path.splitext(kept)[1]))
        print(f"bench-check: {what} (kept as yardstick-differs{os.path.splitext(kept)[1]} "
              f"beside {self.work})", file=sys.stderr)
        sys.exit(1)

    def q32(self, *args):
        subprocess.run([self.q32pcx, "convert", "-q"] + list(args), check=True)

    def netpbm(self, tool, src, dst):
        with open(dst, "wb") as f:
            subprocess.run(tool + [src], stdout=f, stderr=subprocess.DEVNULL, check=True)

    def decode(self, pcx):
        header = read(pcx)[:128]
        if (header[3], header[65]) not in LAYOUTS:
            return
        subprocess.run([self.pcx2ppm, pcx, self.path("y.ppm")], check=True)
        mine = read(self.path("y.ppm"))
        self.q32(pcx, self.path("q.ppm"))
        if mine != read(self.path("q.ppm")):
            self.fail(f"limit_pcx2ppm differs from q32pcx on {os.path.basename(pcx)}", pcx)
        own_palette = header[3] == 1 and header[65] == 1 and header[16:22] != bytes(
            [0, 0, 0, 255, 255, 255])
        if not own_palette:
            self.netpbm(["pcxtoppm"], pcx, self.path("n.ppm"))
            if mine != read(self.path("n.ppm")):
                self.fail(f"limit_pcx2ppm differs from pcxtoppm on {os.path.basename(pcx)}", pcx)
        self.compared += 1

    def one(self, rng):
        w = rng.choice([1, 2, 3, 15, 16, 17, 31, 33, 63, 64, 65, 127, 129, 200, 301])
        h = rng.randint(1, 9)
        colours = rng.choice([2, 16, 200, 100000])
        palette = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(min(colours, 256))]
        if rng.random() < 0.3:  # grey values around the token marks
            palette = [bytes([rng.choice([0x00, 0x3F, 0xC0, 0xC1, 0xFF])] * 3) for _ in palette]
        pixels = bytearray()
        for _ in range(h):
            x = 0
            while x < w:
                n = min(w - x, rng.choice([1, 1, 2, 3, 15, 16, 17, 62, 63, 64, 65, 130]))
                c = (bytes(rng.randrange(256) for _ in range(3)) if colours > 256
                     else rng.choice(palette))
                pixels += c * n
                x += n
        ppm = self.path("a.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        subprocess.run([self.ppm2pcx, ppm, self.path("y.pcx")], check=True)
        self.q32("--type", "truecolor24", ppm, self.path("q.pcx"))
        if read(self.path("y.pcx")) != read(self.path("q.pcx")):
            self.fail(f"limit_ppm2pcx differs from q32pcx on a {w} x {h} picture", ppm)
        self.compared += 1
        self.decode(self.path("q.pcx"))
        distinct = len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)})
        options = [["-24bit"]] + ([["-8bit"]] if distinct <= 256 else []) + \
                  ([["-planes", "4"]] if distinct <= 16 else [])
        for o in options:
            self.netpbm(["ppmtopcx"] + o, ppm, self.path("n.pcx"))
            self.decode(self.path("n.pcx"))
        for kind, limit in (("indexed16", 16), ("indexed256", 256)):
            if distinct <= limit:
                self.q32("--type", kind, ppm, self.path("q-" + kind + ".pcx"))
                self.decode(self.path("q-" + kind + ".pcx"))
        bits = bytes(rng.choice([0, 0, 255, rng.randrange(256)]) for _ in range((w + 7) // 8 * h))
        pbm = self.path("b.pbm")
        with open(pbm, "wb") as f:
            f.write(b"P4\n%d %d\n" % (w, h) + bits)
        self.netpbm(["ppmtopcx"], pbm, self.path("n.pcx"))
        self.decode(self.path("n.pcx"))
        self.q32(pbm, self.path("q.pcx"))
        self.decode(self.path("q.pcx"))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build-bench")
    p.add_argument("--cases", type=int, default=150)
    p.add_argument("--seed", type=int, default=5)
    p.add_argument("--work", default="/dev/shm")
    a = p.parse_args()
    if not (shutil.which("pcxtoppm") and shutil.which("ppmtopcx")):
        print("bench-check: netpbm is not installed", file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="q32bench-check-", dir=a.work)
    try:
        checker = Checker(a.build, work)
        rng = random.Random(a.seed)
        for _ in range(a.cases):
            checker.one(rng)
        print(f"bench-check: the yardsticks' outputs match on {checker.compared} files")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

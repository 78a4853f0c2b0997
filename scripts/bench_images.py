#!/usr/bin/env python3
"""The test pictures of the benchmarks against the yardsticks, made by independent tools.

  bench_images.py OUTDIR WIDTH HEIGHT [--only photo|screen ...]

photo: ImageMagick's plasma fractal (smooth colour fields with a grain at every pixel, as a
       camera's picture has), 8 bits per channel.
screen: Pillow's drawing: a desktop of windows with title bars, text in Pillow's own bitmap
       font, buttons, lists, icons and a few picture thumbnails (long flat runs, short
       runs around the glyphs, some literals).
For each picture: KIND.ppm (24-bit), KIND-256.ppm and KIND-16.ppm (Pillow's quantizer
with its dither), KIND-bw.pbm (Pillow's 1-bit: dithered for the photo, a threshold for the screen), and the PCX files netpbm's
ppmtopcx writes of them: KIND-rgb.pcx (3 planes), KIND-256.pcx (8 bits and a palette),
KIND-16.pcx (4 planes), KIND-bw.pcx (1 bit). Files that exist are kept.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_e2e import IM_POLICY  # noqa: E402

PYTHON = "/usr/bin/python3"  # the system one, which has Pillow (python3-pil)

SCREEN = r'''
import random, sys
from PIL import Image, ImageDraw, ImageFont
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = random.Random(17)
im = Image.new("RGB", (w, h), (58, 110, 165))
d = ImageDraw.Draw(im)
font = ImageFont.load_default()
words = ("file edit view help open save close print options settings window table "
         "image layer colour brush select filter export import undo redo zoom").split()
thumb = Image.effect_mandelbrot((160, 120), (-2.0, -1.2, 0.8, 1.2), 60).convert("RGB")
y0 = 0
while y0 < h:
    x0 = 0
    row_h = rng.randint(300, 900)
    while x0 < w:
        ww = rng.randint(400, 1400)
        x1, y1 = min(w, x0 + ww), min(h, y0 + row_h)
        d.rectangle((x0 + 4, y0 + 4, x1 - 4, y1 - 4), fill=(240, 240, 240), outline=(90, 90, 90))
        d.rectangle((x0 + 5, y0 + 5, x1 - 5, y0 + 26), fill=(0, 84, 147))
        d.text((x0 + 12, y0 + 10), " ".join(rng.choice(words) for _ in range(3)),
               fill=(255, 255, 255), font=font)
        for bx in range(x1 - 60, x0 + 5, -22)[:3]:
            d.rectangle((bx, y0 + 8, bx + 16, y0 + 22), fill=(200, 200, 200), outline=(40, 40, 40))
        y = y0 + 36
        kind = rng.randrange(3)
        while y + 14 < y1 - 8:
            if kind == 0:   # a text document
                d.text((x0 + 14, y), " ".join(rng.choice(words) for _ in range(rng.randint(4, 16))),
                       fill=(20, 20, 20), font=font)
                y += 14
            elif kind == 1:  # a list with icons and stripes
                if (y // 18) % 2:
                    d.rectangle((x0 + 6, y, x1 - 6, y + 17), fill=(225, 232, 245))
                c = tuple(rng.randrange(256) for _ in range(3))
                d.rectangle((x0 + 12, y + 2, x0 + 26, y + 15), fill=c, outline=(0, 0, 0))
                d.text((x0 + 34, y + 3), rng.choice(words) + "." + rng.choice(("pcx", "png", "txt")),
                       fill=(0, 0, 0), font=font)
                y += 18
            else:            # thumbnails and buttons
                x = x0 + 14
                while x + 170 < x1 - 8 and y + 130 < y1 - 8:
                    im.paste(thumb, (x, y))
                    x += 180
                d.rectangle((x0 + 14, y + 124, x0 + 94, y + 140), fill=(225, 225, 225), outline=(60, 60, 60))
                d.text((x0 + 30, y + 127), "OK", fill=(0, 0, 0), font=font)
                y += 150
        x0 = x1
    y0 += row_h
im.save(out)
'''

DERIVE = r'''
import sys
from PIL import Image
src, base = sys.argv[1], sys.argv[2]
im = Image.open(src)
im.quantize(256, method=Image.Quantize.FASTOCTREE).convert("RGB").save(base + "-256.ppm")
im.quantize(16, method=Image.Quantize.FASTOCTREE).convert("RGB").save(base + "-16.ppm")
if sys.argv[3] == "dither":
    im.convert("1").save(base + "-bw.pbm")
else:  # a screen in black and white is drawn so, not dithered
    im.convert("L").point(lambda v: 255 if v >= 128 else 0).convert("1").save(base + "-bw.pbm")
'''


def run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def make(outdir, kind, width, height):
    base = os.path.join(outdir, kind)
    ppm = base + ".ppm"
    if not os.path.exists(ppm):
        if kind == "photo":
            policy = os.path.join(outdir, "im-policy")
            os.makedirs(policy, exist_ok=True)
            with open(os.path.join(policy, "policy.xml"), "w") as f:
                f.write(IM_POLICY)
            env = dict(os.environ, MAGICK_CONFIGURE_PATH=policy)
            run([shutil.which("convert-im6.q16") or "convert", "-seed", "17",
                 "-size", f"{width}x{height}", "plasma:fractal", "-depth", "8", ppm + ".tmp.ppm"],
                env=env)
        else:
            run([PYTHON, "-c", SCREEN, str(width), str(height), ppm + ".tmp.ppm"])
        os.rename(ppm + ".tmp.ppm", ppm)
    if not os.path.exists(base + "-bw.pbm"):
        run([PYTHON, "-c", DERIVE, ppm, base, "dither" if kind == "photo" else "threshold"])
    for suffix, src, options in (("rgb", ".ppm", ["-24bit"]), ("256", "-256.ppm", ["-8bit"]),
                                 ("16", "-16.ppm", ["-planes", "4"]), ("bw", "-bw.pbm", [])):
        pcx = f"{base}-{suffix}.pcx"
        if not os.path.exists(pcx):
            with open(pcx + ".tmp", "wb") as f:
                run(["ppmtopcx"] + options + [base + src], stdout=f, stderr=subprocess.DEVNULL)
            os.rename(pcx + ".tmp", pcx)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("outdir")
    p.add_argument("width", type=int)
    p.add_argument("height", type=int)
    p.add_argument("--only", nargs="*", default=["photo", "screen"])
    a = p.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    for kind in a.only:
        make(a.outdir, kind, a.width, a.height)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The quality of `q32pcx convert --colors 256` beside the independent quantizers.

Makes photo-like 24-bit test images with ImageMagick (never with q32pcx), reduces each
to 256 colours with q32pcx, ImageMagick (-colors 256), Pillow (quantize(256)) and
netpbm (pnmquant 256), each as it comes and, where the tool has the switch, the other
way round on dithering, and prints the PSNR of each result against the original as a
Markdown table (docs/colour-reduction.md holds the figures).

    scripts/quantize-quality.py [--tool build/q32pcx] [--work DIR]

Debian's python3 (/usr/bin/python3), for which python3-pil is installed.

The PSNR is computed here, over the red, green and blue samples of every pixel:
10 log10(255² / mean squared error). Exit status 1 when q32pcx's best is below the
best peer's.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image

# The images: ImageMagick's seeded plasma fractal (smooth gradients with fine noise, as
# in a photo), the same blurred (a soft photo), and its built-in photograph "rose:".
IMAGES = [
    ("plasma 512x512", ["-seed", "16", "-size", "512x512", "plasma:fractal"]),
    ("plasma 512x512, blurred", ["-seed", "16", "-size", "512x512", "plasma:fractal",
                                 "-blur", "0x2"]),
    ("rose: 70x46 (photograph)", ["rose:"]),
]


def run(command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)


def rgb_bytes(path):
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


def psnr(original, reduced):
    if len(original) != len(reduced):
        raise SystemExit("the sizes differ")
    squared = sum((a - b) * (a - b) for a, b in zip(original, reduced))
    if squared == 0:
        return math.inf
    return 10 * math.log10(255 * 255 / (squared / len(original)))


def colours(path):
    with Image.open(path) as image:
        return len(image.convert("RGB").getcolors(1 << 24))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default="build/q32pcx")
    parser.add_argument("--work")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="q32pcx-quality-")
    os.makedirs(work, exist_ok=True)
    tool = os.path.abspath(args.tool)

    def ours(source, out, *options):
        pcx = out + ".pcx"
        run([tool, "convert", "-q", *options, "--colors", "256", source, pcx])
        run([tool, "convert", "-q", pcx, out])

    def magick(source, out, *options):
        run(["convert", source, *options, "-colors", "256", out])

    def pillow(source, out, *options):
        with Image.open(source) as image:
            image.convert("RGB").quantize(256, *options).convert("RGB").save(out)

    def pnmquant(source, out, *options):
        with open(out, "wb") as sink:
            subprocess.run(["pnmquant", *options, "256", source], check=True, stdout=sink,
                           stderr=subprocess.DEVNULL)

    # (tool, how, reducer, options); the first of each tool is its default.
    methods = [
        ("q32pcx", "default (Floyd–Steinberg)", ours, []),
        ("q32pcx", "--dither none", ours, ["--dither", "none"]),
        ("ImageMagick", "-colors 256 (default dither)", magick, []),
        ("ImageMagick", "+dither -colors 256", magick, ["+dither"]),
        ("Pillow", "quantize(256) (median cut)", pillow, []),
        ("netpbm", "pnmquant 256", pnmquant, []),
        ("netpbm", "pnmquant -floyd 256", pnmquant, ["-floyd"]),
    ]
    rows = []
    best_ours, best_peer = {}, {}
    for name, recipe in IMAGES:
        source = os.path.join(work, "image-%d.ppm" % len(rows))
        run(["convert", *recipe, "-depth", "8", "-type", "TrueColor", source])
        original = rgb_bytes(source)
        row = [name, str(colours(source))]
        for index, (who, how, reduce, options) in enumerate(methods):
            out = os.path.join(work, "image-%d-%d.ppm" % (len(rows), index))
            reduce(source, out, *options)
            value = psnr(original, rgb_bytes(out))
            row.append("%.2f" % value)
            table = best_ours if who == "q32pcx" else best_peer
            table[name] = max(table.get(name, 0), value)
        rows.append(row)

    header = ["image", "colours"] + ["%s %s" % (who, how) for who, how, _, _ in methods]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    worse = [name for name, _ in IMAGES if best_ours[name] < best_peer[name]]
    if worse:
        print("q32pcx is below the best peer on: " + ", ".join(worse), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

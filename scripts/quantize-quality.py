#!/usr/bin/python3
"""The quality of `q32pcx convert --colors 256` beside the independent quantizers.

Makes photo-like 24-bit test images with ImageMagick (never with q32pcx), reduces each
to 256 colours with q32pcx, ImageMagick (-colors 256), Pillow (quantize(256)) and
netpbm (pnmquant 256), each as it comes and, where the tool has the switch, the other
way round on dithering, and prints the PSNR of each result against the original as a
Markdown table (docs/colour-reduction.md holds the figures).

    scripts/quantize-quality.py [--tool build/q32pcx] [--work DIR] [--set-only]

The shared-set case: a set of photo-like images of different seeds and sizes (and the
photograph rose:) given one palette of N colours (256 and 16) by each tool's recipe:
q32pcx `--colors N --shared`; ImageMagick `+append -colors N` then `-remap`, dithered and
not; Pillow quantizing a montage then `quantize(palette=...)`; netpbm `pnmcolormap N` of
the montage then `pnmremap`. Mean PSNR over the set, and the time of each recipe; then the
peak memory of q32pcx's run on the set and on four times as many images.

Debian's python3 (/usr/bin/python3), for which python3-pil is installed.

The PSNR is computed here, over the red, green and blue samples of every pixel:
10 log10(255² / mean squared error). Exit status 1 when q32pcx's best is below the
best peer's.
"""
import argparse
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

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


# The shared set: ImageMagick's plasma of fixed seeds at different sizes, and rose:.
SET = [["-seed", str(seed), "-size", size, "plasma:fractal"]
       for seed, size in ((1, "320x240"), (2, "256x256"), (3, "300x200"), (4, "240x320"),
                          (5, "200x200"), (6, "360x240"))] + [["rose:"]]


def timed(step):
    start = time.monotonic()
    step()
    return time.monotonic() - start


def peak_kb(command):
    """The peak resident memory of command, in KB (this process's children's largest)."""
    probe = ("import resource, subprocess, sys\n"
             "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)\n"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *command], check=True,
                         capture_output=True, text=True)
    return int(out.stdout)


def shared_set(tool, work):
    """The shared-set case: its tables, and the (N, dithering) where q32pcx is below the
    best peer."""
    sources = []
    for i, recipe in enumerate(SET):
        sources.append(os.path.join(work, "set-%d.ppm" % i))
        run(["convert", *recipe, "-depth", "8", "-type", "TrueColor", sources[-1]])
    originals = [rgb_bytes(path) for path in sources]
    montage = os.path.join(work, "montage.ppm")
    with Image.open(sources[0]) as first:
        images = [Image.open(path).convert("RGB") for path in sources]
        strip = Image.new("RGB", (sum(i.width for i in images), max(i.height for i in images)))
        x = 0
        for image in images:
            strip.paste(image, (x, 0))
            x += image.width
        strip.save(montage)
        del first

    def mean_psnr(outputs):
        return sum(psnr(o, rgb_bytes(p)) for o, p in zip(originals, outputs)) / len(outputs)

    def outputs_in(directory, ext):
        return [os.path.join(directory, "set-%d.%s" % (i, ext)) for i in range(len(sources))]

    def ours(n, dither):
        out = tempfile.mkdtemp(dir=work)
        options = [] if dither else ["--dither", "none"]
        return lambda: run([tool, "convert", "-q", "-j", "1", *sources, "-o", out, "--to", "png",
                            "--colors", str(n), "--shared", *options]), outputs_in(out, "png")

    def magick(n, dither):
        out = tempfile.mkdtemp(dir=work)
        palette = os.path.join(out, "palette.png")
        options = [] if dither else ["+dither"]

        def recipe():
            run(["convert", *sources, "+append", *options, "-colors", str(n), "-unique-colors",
                 palette])
            for source, target in zip(sources, outputs_in(out, "ppm")):
                run(["convert", source, *options, "-remap", palette, target])
        return recipe, outputs_in(out, "ppm")

    def pillow(n, dither):
        out = tempfile.mkdtemp(dir=work)

        def recipe():
            with Image.open(montage) as strip:
                palette = strip.quantize(n)
            for source, target in zip(sources, outputs_in(out, "ppm")):
                with Image.open(source) as image:
                    image.convert("RGB").quantize(palette=palette, dither=1 if dither else 0) \
                        .convert("RGB").save(target)
        return recipe, outputs_in(out, "ppm")

    def netpbm(n, dither):
        out = tempfile.mkdtemp(dir=work)
        colormap = os.path.join(out, "map.ppm")
        options = ["-floyd"] if dither else ["-nofloyd"]

        def recipe():
            with open(colormap, "wb") as sink:
                subprocess.run(["pnmcolormap", str(n), montage], check=True, stdout=sink,
                               stderr=subprocess.DEVNULL)
            for source, target in zip(sources, outputs_in(out, "ppm")):
                with open(target, "wb") as sink:
                    subprocess.run(["pnmremap", *options, "-mapfile=" + colormap, source],
                                   check=True, stdout=sink, stderr=subprocess.DEVNULL)
        return recipe, outputs_in(out, "ppm")

    recipes = [("q32pcx", "--colors N --shared", ours),
               ("ImageMagick", "+append -colors N, -remap", magick),
               ("Pillow", "montage quantize(N), quantize(palette=)", pillow),
               ("netpbm", "pnmcolormap N of the montage, pnmremap", netpbm)]
    lines, below = [], []
    pixels = sum(len(o) // 3 for o in originals)
    lines.append("Shared set: %d images, %d pixels, %d colours in all (mean PSNR in dB; time in s)"
                 % (len(sources), pixels, colours(montage)))
    lines.append("")
    lines.append("| N | dithering | " + " | ".join("%s %s" % (w, h) for w, h, _ in recipes) + " |")
    lines.append("|" + "---|" * (len(recipes) + 2))
    for n in (256, 16):
        for dither in (True, False):
            cells, ours_value, best_peer = [], 0, 0
            for who, _, make in recipes:
                step, outputs = make(n, dither)
                seconds = timed(step)
                value = mean_psnr(outputs)
                cells.append("%.2f (%.2f s)" % (value, seconds))
                if who == "q32pcx":
                    ours_value = value
                else:
                    best_peer = max(best_peer, value)
            if ours_value < best_peer:
                below.append("N %d %s" % (n, "dithered" if dither else "undithered"))
            lines.append("| %d | %s | " % (n, "Floyd–Steinberg" if dither else "none") +
                         " | ".join(cells) + " |")
    # Memory: the set, and four times as many images (copies under other names).
    many = []
    for k in range(4):
        for i, source in enumerate(sources):
            many.append(os.path.join(work, "copy-%d-%d.ppm" % (k, i)))
            shutil.copy(source, many[-1])
    peaks = []
    for inputs in (sources, many):
        out = tempfile.mkdtemp(dir=work)
        peaks.append(peak_kb([tool, "convert", "-q", "-j", "1", *inputs, "-o", out, "--to", "pcx",
                              "--colors", "256", "--shared"]))
    lines.append("")
    lines.append("Peak memory of q32pcx --colors 256 --shared -j 1: %d images %.1f MB, %d images "
                 "%.1f MB" % (len(sources), peaks[0] / 1024, len(many), peaks[1] / 1024))
    return lines, below


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default="build/q32pcx")
    parser.add_argument("--work")
    parser.add_argument("--set-only", action="store_true", help="only the shared-set case")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="q32pcx-quality-")
    os.makedirs(work, exist_ok=True)
    tool = os.path.abspath(args.tool)
    lines, below = shared_set(tool, work)
    if args.set_only:
        print("\n".join(lines))
        if below:
            print("q32pcx --shared is below the best peer at: " + ", ".join(below), file=sys.stderr)
            return 1
        return 0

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
    print()
    print("\n".join(lines))
    worse = [name for name, _ in IMAGES if best_ours[name] < best_peer[name]]
    if worse:
        print("q32pcx is below the best peer on: " + ", ".join(worse), file=sys.stderr)
    if below:
        print("q32pcx --shared is below the best peer at: " + ", ".join(below), file=sys.stderr)
    return 1 if worse or below else 0


if __name__ == "__main__":
    sys.exit(main())

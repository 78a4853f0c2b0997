#!/usr/bin/python3
"""Decode the PCX files that the module writes with independent readers.

The unit test WriteCrossCheck.WritesTheMatrixForThePeers writes every data type at
widths 1, 2, 7, 8, 9, 15, 16, 17 and 333 and heights 1 and 3, with the pixels the host
supplied as PPM, PGM or PBM beside each file. This script has each file decoded by
ImageMagick (convert), netpbm (pcxtoppm) and Pillow, compares every decoded pixel
with the host's, and writes the results to tests/fixtures/write/cross-check.txt.
The unit test WriteCrossCheck.FilesMatchThoseThePeersChecked compares the files the
writer makes now with the checksums in that table.

Needs the Debian packages imagemagick, netpbm and python3-pil.

usage: scripts/cross-check-write.py [--tests BUILD/q32_unit_tests] [--output FILE]
"""

import argparse
import collections
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONVERT = "/usr/bin/convert"
PCXTOPPM = "/usr/bin/pcxtoppm"


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=60)
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise RuntimeError(message[-1] if message else "exit %d" % done.returncode)
    return done.stdout


def decode_imagemagick(path):
    return Image.open(io.BytesIO(run([CONVERT, path, "-depth", "8", "ppm:-"]))).convert("RGB")


def decode_netpbm(path):
    return Image.open(io.BytesIO(run([PCXTOPPM, path]))).convert("RGB")


def decode_pillow(path):
    with Image.open(path) as image:
        return image.convert("RGB")


# What the disagreements of the table meant when it was last made (ImageMagick 6.9.11,
# netpbm 11.1, Pillow 9.4); this module's own reader agrees on every file.
NOTES = """
What the differences mean:
- gray256-palette: a grey image written with a palette of its own (not the grey ramp).
  Every peer looks the levels up in that palette ("via palette"); this module's reader
  gives the levels themselves (a file with paletteInfo 2 is read as grey).
- blackwhite: ImageMagick shows a 1-bit single-plane file with 1 as black, whatever the
  16-entry header palette holds (tried: all zero, black/white, white/black); netpbm,
  Pillow and this module's reader take 1 as white.
- indexed16 and truecolor24/hicolor16 in Pillow: the files whose plane-lines end in a
  padding byte that no pixel needs (16 colours at widths 1, 2, 7, 8, 17, where
  ceil(width / 8) is odd; 24 bits at width 1) decode with the planes misplaced in Pillow,
  and correctly in ImageMagick and netpbm. bytesPerLine is even as the format asks.
"""

PEERS = [("imagemagick", decode_imagemagick), ("netpbm", decode_netpbm),
         ("pillow", decode_pillow)]


def compare(decoded, expected):
    """'ok', or what differs."""
    if decoded.size != expected.size:
        return "size %dx%d" % decoded.size
    got, want = decoded.tobytes(), expected.tobytes()
    if got == want:
        return "ok"
    width = expected.size[0]
    wrong = [i for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3]]
    first = wrong[0] // 3
    return "%d/%d px differ, first (%d,%d) got %s want %s" % (
        len(wrong), len(want) // 3, first % width, first // width,
        got[wrong[0]:wrong[0] + 3].hex(), want[wrong[0]:wrong[0] + 3].hex())


def tool_versions():
    versions = []
    try:
        versions.append(run([CONVERT, "-version"]).decode().splitlines()[0])
    except (OSError, RuntimeError) as error:
        versions.append("ImageMagick: %s" % error)
    try:
        done = subprocess.run([PCXTOPPM, "-version"], capture_output=True, timeout=60)
        lines = (done.stderr or done.stdout).decode().splitlines()
        versions.append("netpbm pcxtoppm: " + (lines[0] if lines else "?"))
    except OSError as error:
        versions.append("netpbm: %s" % error)
    versions.append("Pillow %s" % Image.__version__)
    return versions


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tests", default=os.path.join(ROOT, "build", "q32_unit_tests"))
    parser.add_argument("--output",
                        default=os.path.join(ROOT, "tests", "fixtures", "write", "cross-check.txt"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="q32-write-") as folder:
        env = dict(os.environ, Q32_WRITE_FIXTURE_DIR=folder)
        subprocess.run([args.tests, "--gtest_filter=WriteCrossCheck.WritesTheMatrixForThePeers"],
                       env=env, check=True, capture_output=True, timeout=300)
        with open(os.path.join(folder, "matrix.txt")) as listing:
            cases = [line.split() for line in listing if line.strip()]

        rows = []
        summary = collections.OrderedDict()
        for name, extension, size, checksum in cases:
            kind = name.rsplit("-", 1)[0]
            pcx = os.path.join(folder, name + ".pcx")
            with Image.open(os.path.join(folder, name + "." + extension)) as image:
                expected = image.convert("RGB")
            # A grey image with a palette of its own: the colours a reader shows when it
            # looks the levels up in that palette.
            through_palette = None
            palette_path = os.path.join(folder, name + ".palette.ppm")
            if os.path.exists(palette_path):
                with Image.open(palette_path) as image:
                    through_palette = image.convert("RGB")
            results = []
            for peer, decode in PEERS:
                try:
                    decoded = decode(pcx)
                    result = compare(decoded, expected)
                    if (result != "ok" and through_palette is not None
                            and compare(decoded, through_palette) == "ok"):
                        result = "via palette"
                except Exception as error:  # a peer that refuses the file
                    result = "error: %s" % str(error).replace("|", "/")[:80]
                results.append(result)
                counts = summary.setdefault(kind, collections.OrderedDict())
                agreed, via_palette, total = counts.get(peer, (0, 0, 0))
                counts[peer] = (agreed + (result == "ok"), via_palette + (result == "via palette"),
                                total + 1)
            rows.append((name, size, checksum, results))

    with open(args.output, "w") as out:
        out.write("Written PCX files decoded by independent readers\n")
        out.write("(made by scripts/cross-check-write.py; every pixel compared with the host's)\n\n")
        for version in tool_versions():
            out.write("  %s\n" % version)
        out.write("\nFiles whose decoded pixels equal the host's, by kind and reader:\n\n")
        out.write("%-18s %-22s %-22s %-22s\n" % ("kind", *[peer for peer, _ in PEERS]))
        for kind, counts in summary.items():
            cells = []
            for peer, _ in PEERS:
                agreed, via_palette, total = counts[peer]
                cell = "%d/%d" % (agreed, total)
                if via_palette:
                    cell += " (%d via palette)" % via_palette
                cells.append(cell)
            out.write("%-18s %-22s %-22s %-22s\n" % (kind, *cells))
        out.write(NOTES)
        out.write("\nEvery file (checksum: FNV-1a 64 of the file's bytes):\n\n")
        out.write("| file | bytes | checksum | %s |\n" % " | ".join(peer for peer, _ in PEERS))
        for name, size, checksum, results in rows:
            out.write("| %s | %s | %s | %s |\n" % (name, size, checksum, " | ".join(results)))

    failures = sum(1 for row in rows for result in row[3] if result not in ("ok", "via palette"))
    print("%d files, %d peer results differ; written %s" % (len(rows), failures, args.output))
    with open(args.output) as written:
        summary_lines = written.read().split("\nEvery file")[0]
    print(summary_lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())

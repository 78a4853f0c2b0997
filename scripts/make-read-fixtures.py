#!/usr/bin/python3
"""Makes the read fixtures: small PCX files from independent writers, and the pixels
independent readers decode from them.

Writers: netpbm (ppmtopcx, pgmtoppm), ImageMagick (convert), Pillow. Readers: pcxtoppm,
convert, Pillow. Every file is decoded by every reader that can; the readers that agree give
the expected pixels (PPM P6, palette applied). A few files are patched copies (a version or a
paletteInfo changed) to reach layouts no writer produces.

Where this module differs from the readers by design, the expected pixels are derived from the
readers' own decoding by the module's rule, and the manifest says so:
  - version 3 and 4 files with 8 or 16 colours: the built-in palettes (the readers use the
    header palette whatever the version), and for 3 planes plane 0 as index bit 2 (the
    readers take plane k as bit k, as this module does with a header palette);
  - black and white files: bit 1 is white, whatever the header palette says.
ImageMagick decodes 1-bit files inverted (bit 1 black); where one reader disagrees with the
others, the majority gives the pixels and the manifest names the odd one out.

Output: tests/fixtures/read/*.pcx, *.ppm and manifest.txt, one line per file:
  file <TAB> outcome (ok, or the report that turns it down: 821/... at identification,
  822/... at reading) <TAB> expected ppm or - <TAB>
  readers that agree <TAB> note
Needs: netpbm, imagemagick, python3-pil (Debian). Run: scripts/make-read-fixtures.py
"""

import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "read")
CONVERT = "/usr/bin/convert"  # ImageMagick itself

BUILT_IN_16 = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
               (128, 128, 0), (128, 128, 128), (192, 192, 192), (0, 0, 255), (0, 255, 0),
               (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
BUILT_IN_8 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
              (0, 255, 255), (255, 255, 255)]
COLOURS = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
           (255, 0, 255), (255, 255, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0),
           (0, 128, 128), (128, 0, 128), (192, 192, 192), (128, 128, 128)]


# ---- source images ---------------------------------------------------------------------
def ppm(width, height, pixel):
    data = bytearray(b"P6\n%d %d\n255\n" % (width, height))
    for y in range(height):
        for x in range(width):
            data += bytes(pixel(x, y))
    return bytes(data)


def pbm(width, height):
    data = bytearray(b"P4\n%d %d\n" % (width, height))
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if (x * 3 + y * 5) % 7 < 3:
                row[x // 8] |= 0x80 >> (x % 8)
        data += row
    return bytes(data)


def pgm(width, height):
    data = bytearray(b"P5\n%d %d\n255\n" % (width, height))
    for y in range(height):
        for x in range(width):
            data.append((x * 23 + y * 41) % 256)
    return bytes(data)


def indexed(count, width, height):
    return ppm(width, height, lambda x, y: COLOURS[(x * 3 + y * 5 + x * y) % count])


def rgb(width, height):
    return ppm(width, height, lambda x, y: ((x * 19 + y * 7) % 256, (x * 5 + y * 31) % 256,
                                            (x * 11 + y * 3) % 256))


# ---- writers ------------------------------------------------------------------------------
def run(command, data):
    return subprocess.run(command, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout


def netpbm(source, *options):
    return run(["ppmtopcx", *options], source)


def netpbm_grey(source):
    return run(["ppmtopcx"], run(["pgmtoppm", "white"], source))


def magick(source, *options):
    return run([CONVERT, "-", *options, "pcx:-"], source)


def pillow(source, mode):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "in.pnm")
        with open(path, "wb") as f:
            f.write(source)
        image = Image.open(path)
        if image.mode != mode:
            image = image.convert(mode)
        out = os.path.join(folder, "out.pcx")
        image.save(out)
        with open(out, "rb") as f:
            return f.read()


def patched(pcx, **fields):
    data = bytearray(pcx)
    if "version" in fields:
        data[1] = fields["version"]
    if "paletteInfo" in fields:
        struct.pack_into("<H", data, 68, fields["paletteInfo"])
    return bytes(data)


# ---- readers ------------------------------------------------------------------------------
def pixels_of_ppm(data):
    """(width, height, rgb bytes) of a P6 image."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + 3 * width * height]


def read_pcxtoppm(path):
    return pixels_of_ppm(run(["pcxtoppm", path], None))


def read_convert(path):
    return pixels_of_ppm(run([CONVERT, path, "-depth", "8", "ppm:-"], None))


def read_pillow(path):
    image = Image.open(path).convert("RGB")
    return image.size[0], image.size[1], image.tobytes()


READERS = [("pcxtoppm", read_pcxtoppm), ("convert", read_convert), ("pillow", read_pillow)]


def decode_all(path):
    results = {}
    for name, reader in READERS:
        try:
            results[name] = reader(path)
        except Exception:  # a reader that cannot read the layout
            pass
    return results


# ---- the module's rules where it differs --------------------------------------------------
def header_palette(pcx, count):
    return [tuple(pcx[16 + 3 * i:19 + 3 * i]) for i in range(count)]


def reversed3(index):
    return ((index & 1) << 2) | (index & 2) | ((index >> 2) & 1)


def remap(pixels, palette, mapping):
    """Each pixel's index in the header palette (as a reader found it), mapped to a colour."""
    out = bytearray()
    for i in range(0, len(pixels), 3):
        index = palette.index(tuple(pixels[i:i + 3]))
        out += bytes(mapping(index))
    return bytes(out)


def black_white(pcx, pixels):
    """Bit 1 white: a pixel of the header palette's second colour is white, else black."""
    palette = header_palette(pcx, 2)
    return remap(pixels, palette, lambda i: (255, 255, 255) if i else (0, 0, 0))


# ---- the fixtures -------------------------------------------------------------------------
def fixtures():
    """(name, pcx bytes, rule, note); rule turns the readers' pixels into the module's."""
    c8 = netpbm(indexed(8, 13, 7))
    c16 = netpbm(indexed(16, 13, 7))
    grey_l = pillow(pgm(13, 7), "L")
    yield "nb-bw-13x7", netpbm(pbm(13, 7)), None, "1 bit, 1 plane"
    yield "nb-bw-1x1", netpbm(pbm(1, 1)), None, "1 bit, 1 plane, one pixel"
    yield "nb-bw-17x5", netpbm(pbm(17, 5)), None, "1 bit, 1 plane, 3 bytes a line"
    yield ("nb-red-13x7", netpbm(indexed(2, 13, 7)), "twocolours",
           "1 bit, 1 plane, black and red in the header palette")
    yield "nb-c8-13x7", c8, None, "3 planes of 1 bit, header palette"
    yield "nb-c16-13x7", c16, None, "4 planes of 1 bit"
    yield "nb-c16-40x3", netpbm(indexed(16, 40, 3)), None, "4 planes of 1 bit, 5 bytes a plane"
    yield "nb-c4-13x7", netpbm(indexed(4, 13, 7)), "821/1/5", "2 planes of 1 bit: not read"
    yield "nb-c4packed-13x7", netpbm(indexed(4, 13, 7), "-packed"), None, "2 bits, 1 plane"
    yield "nb-c4packed-9x2", netpbm(indexed(4, 9, 2), "-packed"), None, "2 bits, 1 plane"
    yield ("nb-c16packed-13x7", netpbm(indexed(16, 13, 7), "-packed"), None,
           "4 bits, odd bytesPerLine")
    yield "nb-c16packed-1x1", netpbm(indexed(16, 1, 1), "-packed"), None, "4 bits, one pixel"
    yield "nb-8bit-13x7", netpbm(indexed(16, 13, 7), "-8bit"), None, "8 bits, end palette"
    yield "nb-256-17x5", netpbm(rgb(17, 5)), None, "8 bits, end palette"
    yield "nb-grey-13x7", netpbm_grey(pgm(13, 7)), None, "8 bits, grey end palette"
    yield "nb-24bit-13x7", netpbm(rgb(13, 7), "-24bit"), None, "24 bits, odd bytesPerLine"
    yield "im-rgb-13x7", magick(rgb(13, 7)), None, "24 bits"
    yield "im-rgb-1x1", magick(rgb(1, 1)), None, "24 bits, one pixel"
    yield "im-grey-17x5", magick(pgm(17, 5)), None, "grey source"
    yield "im-pal-13x7", magick(indexed(16, 13, 7), "-type", "palette"), None, "8 bits, end palette"
    yield "pil-1-13x7", pillow(pbm(13, 7), "1"), "blackwhite", "1 bit, version 2"
    yield "pil-L-13x7", grey_l, None, "8 bits, grey end palette, padded bytesPerLine"
    yield "pil-P-17x5", pillow(indexed(16, 17, 5), "P"), None, "8 bits, padded bytesPerLine"
    yield "pil-rgb-13x7", pillow(rgb(13, 7), "RGB"), None, "24 bits, padded bytesPerLine"
    yield ("pil-rgb-1x1", pillow(rgb(1, 1), "RGB"), "822/6/2",
           "24 bits, one pixel: the writer leaves out the last plane; no reader decodes it")
    # Patched copies: layouts that no writer produces.
    yield ("pil-L-13x7-grey", patched(grey_l, paletteInfo=2), None,
           "paletteInfo 2: read as grey levels; the readers use the end palette, a grey ramp")
    yield "nb-c16-13x7-v3", patched(c16, version=3), "builtin16", "version 3, 4 planes"
    yield "nb-c8-13x7-v4", patched(c8, version=4), "builtin8", "version 4, 3 planes"
    yield ("nb-c4packed-13x7-v2", patched(netpbm(indexed(4, 13, 7), "-packed"), version=2),
           "821/1/4", "2 bits with version 2: refused")


DESIGN_NOTES = {
    "builtin16": "by design: version 3 gets the built-in 16 colours; the readers use the header",
    "builtin8": "by design: version 4 gets the built-in 8 colours, plane 0 as bit 2; the "
                "readers use the header palette and plane 0 as bit 0",
    "blackwhite": "by design: bit 1 is white; the header palette is ignored",
    "twocolours": "by design: bit 1 is white, not the header's second colour; the readers "
                  "use the header palette",
}


def apply_rule(rule, pcx, pixels):
    if rule == "builtin16":
        return remap(pixels, header_palette(pcx, 16), lambda i: BUILT_IN_16[i])
    if rule == "builtin8":
        return remap(pixels, header_palette(pcx, 8), lambda i: BUILT_IN_8[reversed3(i)])
    if rule == "blackwhite":
        return pixels  # the readers already give black and white
    if rule == "twocolours":
        return black_white(pcx, pixels)
    return pixels


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith((".pcx", ".ppm")) or old == "manifest.txt":
            os.remove(os.path.join(OUT, old))
    lines = []
    for name, pcx, rule, note in fixtures():
        path = os.path.join(OUT, name + ".pcx")
        with open(path, "wb") as f:
            f.write(pcx)
        if rule and rule.startswith("82"):
            lines.append("\t".join([name + ".pcx", rule, "-", "-", note]))
            continue
        decoded = decode_all(path)
        # The readers that agree with the first one that could read the file.
        groups = {}
        for reader, result in decoded.items():
            groups.setdefault(result, []).append(reader)
        if not groups:
            sys.exit(name + ": no reader could decode it")
        result, agreeing = max(groups.items(), key=lambda item: len(item[1]))
        disagreeing = [r for r in decoded if r not in agreeing]
        width, height, pixels = result
        expected = apply_rule(rule, pcx, pixels)
        if rule:
            note += "; " + DESIGN_NOTES[rule]
        if disagreeing:
            note += "; " + ",".join(disagreeing) + " decodes it otherwise"
        with open(os.path.join(OUT, name + ".ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + expected)
        lines.append("\t".join([name + ".pcx", "ok", name + ".ppm", ",".join(agreeing), note]))
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("# Made by scripts/make-read-fixtures.py: file, outcome, expected pixels, "
                "readers that agree, note\n")
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()

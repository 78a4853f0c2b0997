#!/bin/sh
# Regenerates samples/: small PCX files of every layout the module reads, written by
# independent tools (netpbm's ppmtopcx, ImageMagick, Pillow) from synthetic source
# images that this script makes first (samples/source/). Nothing is downloaded.
#
# Layouts that none of these tools writes (the built-in 8- and 16-colour palettes of
# versions 3 and 4, and grey images marked as such) are made by patching one header
# field of a file that a tool wrote; samples/SAMPLES says which.
#
# Usage: scripts/make-samples.sh [OUTDIR]      (default: samples/ beside scripts/)
# Needs: netpbm, imagemagick, python3 with PIL (Debian: netpbm imagemagick python3-pil).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/samples}
src=$out/source
mkdir -p "$src"

# ImageMagick 6 is convert-im6.q16 on Debian, convert elsewhere, magick in version 7.
if command -v convert-im6.q16 >/dev/null 2>&1; then im=convert-im6.q16
elif command -v magick >/dev/null 2>&1; then im=magick
else im=convert; fi
# A python3 that has Pillow (Debian's python3-pil lives with /usr/bin/python3).
pil=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' >/dev/null 2>&1; then pil=$candidate; break; fi
done
[ -n "$pil" ] || { echo "make-samples: no python3 with PIL (apt-get install python3-pil)" >&2; exit 1; }
command -v ppmtopcx >/dev/null || { echo "make-samples: ppmtopcx missing (apt-get install netpbm)" >&2; exit 1; }

# ---- the synthetic sources: odd widths, so every layout has padding at the line end ----
"$pil" - "$src" <<'EOF'
import sys
src = sys.argv[1]
W, H = 37, 23

def ppm(name, pixels, w=W, h=H):
    with open(f"{src}/{name}", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(c for p in pixels for c in p))

# The module's built-in tables, in index order (16: bit 0 blue, bit 2 red; 8: bit 0 red).
std16 = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
         (128, 128, 0), (128, 128, 128), (192, 192, 192), (0, 0, 255), (0, 255, 0),
         (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
std8 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
        (0, 255, 255), (255, 255, 255)]
four = [(10, 20, 30), (200, 40, 40), (40, 200, 90), (250, 250, 210)]

def tiles(colours):
    return [colours[(x // 3 + y // 2 + (x * y) % 5) % len(colours)] for y in range(H) for x in range(W)]

ppm("rgb.ppm", [((x * 7) & 255, (y * 11) & 255, (x * y + 3 * x) & 255)
                for y in range(H) for x in range(W)])
# 200 colours: more than 16, at most 256.
ppm("colors200.ppm", [((i * 37) & 255, (i * 91) & 255, (i * 13) & 255)
                      for i in ((x * 5 + y * 7) % 200 for y in range(H) for x in range(W))])
ppm("colors16.ppm", tiles(std16))
ppm("colors8.ppm", tiles(std8))
# With its built-in 8-colour table (versions 3 and 4) the module reads plane 0 of a
# 3-plane file as bit 2 of the index (blue); ppmtopcx writes index bit 0 there: such a
# file reads with index bits 0 and 2 exchanged, red with blue and yellow with cyan. With
# the header palette plane k is bit k, as every writer makes it.
ppm("colors8-read.ppm", [std8[((i & 1) << 2) | (i & 2) | (i >> 2)]
                         for i in (std8.index(c) for c in tiles(std8))])
ppm("colors4.ppm", tiles(four))
ppm("palette16.ppm", std16, len(std16), 1)
ppm("palette8.ppm", std8, len(std8), 1)
with open(f"{src}/gray.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes((x * 7 + y * 3) & 255 for y in range(H) for x in range(W)))
BW = 45
with open(f"{src}/bw.pbm", "wb") as f:
    f.write(b"P4\n%d %d\n" % (BW, H))
    for y in range(H):
        row = bytearray((BW + 7) // 8)
        for x in range(BW):
            if (x // 4 + y // 3) % 2 or x == y:  # PBM: 1 is black
                row[x >> 3] |= 0x80 >> (x & 7)
        f.write(bytes(row))
EOF

# ---- the PCX files ------------------------------------------------------------------------
cd "$out"
rm -f ./*.pcx
q() { "$@" 2>/dev/null; }

q ppmtopcx source/bw.pbm > netpbm-bw-1bit.pcx
q ppmtopcx -palette=source/palette8.ppm -planes=3 source/colors8.ppm > netpbm-8colors-3planes.pcx
q ppmtopcx -palette=source/palette16.ppm source/colors16.ppm > netpbm-16colors-4planes.pcx
q ppmtopcx -packed source/colors4.ppm > netpbm-4colors-2bit.pcx
q ppmtopcx -packed source/colors16.ppm > netpbm-16colors-4bit.pcx
q ppmtopcx -8bit source/colors200.ppm > netpbm-200colors-8bit.pcx
q ppmtopcx -24bit source/rgb.ppm > netpbm-rgb-24bit.pcx

"$im" source/colors200.ppm -type palette PCX:imagemagick-200colors-8bit.pcx
"$im" source/rgb.ppm PCX:imagemagick-rgb-24bit.pcx
"$im" source/gray.pgm PCX:imagemagick-gray-24bit.pcx

"$pil" - <<'EOF'
from PIL import Image
Image.open("source/bw.pbm").save("pillow-bw-1bit.pcx")
Image.open("source/gray.pgm").save("pillow-gray-8bit.pcx")
Image.open("source/colors200.ppm").convert("P", palette=Image.ADAPTIVE, colors=256).save(
    "pillow-200colors-8bit.pcx")
Image.open("source/rgb.ppm").save("pillow-rgb-24bit.pcx")
EOF

# ---- patched layouts -----------------------------------------------------------------------
# patch FILE OUT OFFSET BYTE [COUNT]: a copy of FILE with COUNT header bytes (1 unless
# given) set to BYTE.
patch() {
    "$pil" - "$1" "$2" "$3" "$4" "${5:-1}" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
start, count = int(sys.argv[3]), int(sys.argv[5])
data[start:start + count] = bytes([int(sys.argv[4])]) * count
open(sys.argv[2], "wb").write(data)
EOF
}
# ppmtopcx leaves whatever its memory held in the eight palette entries that an
# 8-colour file does not use: zeroed, so that the samples come out the same each time.
patch netpbm-8colors-3planes.pcx netpbm-8colors-3planes.pcx 40 0 24
# Version 3 and 4 files carry no palette: the reader uses its built-in tables, which
# the sources' colours follow index for index.
patch netpbm-16colors-4planes.pcx patched-16colors-4planes-v3.pcx 1 3
patch netpbm-8colors-3planes.pcx patched-8colors-3planes-v4.pcx 1 4
# Grey: Pillow writes its grey image with the grey ramp as an indexed palette; marked
# grey (palette information 2), or version 3, it is read as a grey image.
patch pillow-gray-8bit.pcx patched-gray-8bit-greyinfo.pcx 68 2
patch pillow-gray-8bit.pcx patched-gray-8bit-v3.pcx 1 3

cat > SAMPLES <<'EOF'
# Each file, the tool that wrote it, its layout, and the image the module reads from it
# (the 3-plane files were written from colors8.ppm; colors8-read.ppm is what the version 4
# copy holds with the built-in 8 colours, which take plane 0 as index bit 2).
# file                              written by                 layout                               source
netpbm-bw-1bit.pcx                  ppmtopcx                   1 bit, 1 plane, v5                   source/bw.pbm
pillow-bw-1bit.pcx                  Pillow                     1 bit, 1 plane, v2                   source/bw.pbm
netpbm-8colors-3planes.pcx          ppmtopcx -planes=3         1 bit, 3 planes, header palette      source/colors8.ppm
patched-8colors-3planes-v4.pcx      ppmtopcx, version set 4    1 bit, 3 planes, built-in 8 colours  source/colors8-read.ppm
netpbm-16colors-4planes.pcx         ppmtopcx                   1 bit, 4 planes, header palette      source/colors16.ppm
patched-16colors-4planes-v3.pcx     ppmtopcx, version set 3    1 bit, 4 planes, built-in 16 colours source/colors16.ppm
netpbm-4colors-2bit.pcx             ppmtopcx -packed           2 bits, 1 plane                      source/colors4.ppm
netpbm-16colors-4bit.pcx            ppmtopcx -packed           4 bits, 1 plane                      source/colors16.ppm
netpbm-200colors-8bit.pcx           ppmtopcx -8bit             8 bits, 1 plane, 256-entry palette   source/colors200.ppm
imagemagick-200colors-8bit.pcx      ImageMagick                8 bits, 1 plane, 256-entry palette   source/colors200.ppm
pillow-200colors-8bit.pcx           Pillow                     8 bits, 1 plane, 256-entry palette   source/colors200.ppm
pillow-gray-8bit.pcx                Pillow                     8 bits, 1 plane, grey ramp palette   source/gray.pgm
patched-gray-8bit-greyinfo.pcx      Pillow, palette info set 2 8 bits, 1 plane, grey                source/gray.pgm
patched-gray-8bit-v3.pcx            Pillow, version set 3      8 bits, 1 plane, grey (version 3)    source/gray.pgm
netpbm-rgb-24bit.pcx                ppmtopcx -24bit            8 bits, 3 planes                     source/rgb.ppm
imagemagick-rgb-24bit.pcx           ImageMagick                8 bits, 3 planes, odd bytes per line source/rgb.ppm
pillow-rgb-24bit.pcx                Pillow                     8 bits, 3 planes                     source/rgb.ppm
imagemagick-gray-24bit.pcx          ImageMagick                8 bits, 3 planes (a grey image)      source/gray.pgm
EOF
echo "make-samples: $(ls ./*.pcx | wc -l) files in $out"

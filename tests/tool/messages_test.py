#!/usr/bin/env python3
"""What a person reads: failures in one form, English first with what to do and the
module's own report after ("q32pcx: FILE: what happened (what to do)", then "q32pcx:
FILE: module: TEXT, 821/1/1"), a file cut short with the lines read and --partial, an
unknown output extension with the known ones; and info --brief, one line a file, checked
against the test's own reading of the PCX header.
Usage: messages_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg=...]
"""
import os
import re
import struct
import subprocess

import tooltest
from tooltest import ToolCase, slurp


def tool(*args):
    done = subprocess.run([*tooltest.TOOL, *args], capture_output=True, timeout=300)
    return done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"), done.stderr.decode("utf-8").replace("\r\n", "\n")


class Messages(ToolCase):
    def setUp(self):
        super().setUp()
        self.sample = os.path.join(tooltest.SAMPLES, "netpbm-rgb-24bit.pcx")
        data = slurp(self.sample)
        self.cut = self.path("cut.pcx")
        with open(self.cut, "wb") as f:
            f.write(data[:1500])
        self.bad = self.path("bad.pcx")
        with open(self.bad, "wb") as f:
            f.write(b"\x0a\x05")

    def test_failures_say_what_happened_and_what_to_do_then_the_module(self):
        cut, bad = self.cut, self.bad
        cases = [  # command line, the English line, the module's line
            (["convert", cut, self.path("x.png")],
             cut + r": the file could not be read: it is cut short or damaged \(15 of 23 lines read; --partial writes them\)",
             cut + r": module: Erreur de lecture de fichier, 822/6/2"),
            (["convert", "--partial", cut, self.path("y.ppm")],
             cut + r": the file could not be read: it is cut short or damaged \(written with the lines read, the rest filled\)",
             cut + r": module: Erreur de lecture de fichier, 822/6/2"),
            (["info", "--check", cut],
             cut + r": the file could not be read: .* \(15 of 23 lines read; convert --partial writes them\)", None),
            (["info", bad], bad + r": not a PCX file \(check that the file is a PCX image\)",
             bad + r": module: Format de fichier inconnu, 821/1/1"),
        ]
        for args, english, module in cases:
            with self.subTest(args=args):
                code, _, err = tool(*args)
                self.assertEqual(code, 1, err)
                lines = err.splitlines()
                first = next(i for i, l in enumerate(lines) if l.startswith("q32pcx: " + args[-2 if args[0] == "convert" else -1]))
                self.assertRegex(lines[first], "^q32pcx: " + english + "$")
                if module:
                    self.assertRegex(lines[first + 1], "^q32pcx: " + module + "$")
        code, _, err = tool("convert", self.sample, self.path("x.xcf"))
        self.assertEqual(code, 2)
        self.assertIn("unknown output format (.pcx, .png, .ppm, .pgm, .pbm, .bmp, .gif, .tif, .tiff, "
                      ".jpg, .jpeg, .webp)", err)

    def test_info_brief_is_one_line_a_file(self):
        paths = [os.path.join(tooltest.SAMPLES, n) for n in
                 ("netpbm-bw-1bit.pcx", "netpbm-16colors-4planes.pcx", "pillow-rgb-24bit.pcx", "pillow-200colors-8bit.pcx")]
        dcx = self.path("two.dcx")
        code, _, err = tool("convert", paths[0], paths[2], "--dcx", dcx)
        self.assertEqual(code, 0, err)
        code, out, err = tool("info", "-b", *paths, dcx, self.bad)
        self.assertEqual(code, 1)
        lines = out.splitlines()
        self.assertEqual([l.split(": ")[0] for l in lines], paths + [dcx + "[1]", dcx + "[2]"])
        types = {(1, 1): "blackwhite", (1, 4): "indexed16", (8, 3): "truecolor24", (8, 1): "indexed256"}
        for path, line in zip(paths, lines):
            with self.subTest(path=path):
                with open(path, "rb") as f:
                    header = f.read(128)
                bits, x0, y0, x1, y1, hdpi, vdpi = struct.unpack("<3xB6H", header[:16])
                planes = header[65]
                dpi = "%d dpi" % hdpi if hdpi == vdpi else "%dx%d dpi" % (hdpi, vdpi)
                self.assertEqual(line, "%s: PCX %dx%d %s %d-bit %d plane%s RLE %s %d bytes" % (
                    path, x1 - x0 + 1, y1 - y0 + 1, types[bits, planes], bits, planes, "s" if planes > 1 else "",
                    dpi, os.path.getsize(path)))
        self.assertRegex(lines[-1], r"\[2\]: PCX 37x23 truecolor24 8-bit 3 planes RLE 100 dpi \d+ bytes$")
        self.assertEqual(err.splitlines()[-1], self.bad + ": error: not a PCX file (821/1/1)")


    def test_info_brief_covers_the_other_formats_and_their_pages(self):
        sample = os.path.join(tooltest.SAMPLES, "netpbm-200colors-8bit.pcx")
        rgb = os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx")
        tiff, ppm, gif = self.path("two.tif"), self.path("one.ppm"), self.path("bad.gif")
        self.assertEqual(tool("convert", sample, rgb, "--tiff", tiff)[0], 0)
        self.assertEqual(tool("convert", rgb, ppm)[0], 0)
        with open(gif, "wb") as f:
            f.write(b"GIF89a")  # no screen descriptor
        code, out, err = tool("info", "-b", tiff, ppm, gif)
        self.assertEqual(code, 1, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 3, out)
        self.assertRegex(lines[0], r"^%s\[1\]: TIFF 37x23 indexed\d+ 8-bit( \S+ dpi)? %d bytes$"
                         % (re.escape(tiff), os.path.getsize(tiff)))
        self.assertRegex(lines[1], r"^%s\[2\]: TIFF 37x23 truecolor24 24-bit" % re.escape(tiff))
        self.assertRegex(lines[2], r"^%s: PNM 37x23 truecolor24 24-bit %d bytes$" % (re.escape(ppm), os.path.getsize(ppm)))
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith(gif + ": error: "), err)


if __name__ == "__main__":
    tooltest.main()

#!/usr/bin/env python3
"""The Pillow plugin (import q32pcx.pillow), as a Python program uses Pillow: every sample
and read fixture opens with the mode, palette and pixels of the PNG the tool writes for
it; a DCX file's pages are frames; hostile files raise OSError in English; a save of each
type reads back through the tool; threads open and save at once.
Usage: pillow_test.py --package BUILD/python --tool BUILD/q32pcx --samples samples
       --fixtures tests/fixtures/read
"""
import argparse
import io
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as support  # noqa: E402

ARGS = WORK = None
Image = None

MODES = {"blackwhite": "1", "gray256": "L", "indexed16": "P", "indexed256": "P", "truecolor24": "RGB"}


def tool_png(path):
    """The PNG the tool writes for a PCX file, opened by Pillow's own PNG reader."""
    out = os.path.join(WORK, os.path.basename(path) + ".png")
    support.run(ARGS.tool, "convert", "--force", path, out)
    image = Image.open(out)
    image.load()
    return image


def sample(name):
    return os.path.join(ARGS.samples, name)


class Opening(unittest.TestCase):
    def test_every_file_gives_the_tools_mode_palette_and_pixels(self):
        for path in support.accepted_pcx_files(ARGS.samples, ARGS.fixtures):
            with self.subTest(os.path.basename(path)):
                expected = tool_png(path)
                info = support.tool_info(ARGS.tool, path)
                image = Image.open(path)
                self.assertEqual(image.format, "PCX")
                self.assertEqual(image.mode, MODES[support.DATA_TYPES[info["dataType"]]])
                self.assertEqual(image.size, expected.size)
                self.assertEqual(image.convert("RGB").tobytes(), expected.convert("RGB").tobytes())
                if image.mode == "P":
                    entries = info["paletteEntries"]
                    self.assertEqual(image.getpalette()[:3 * entries], expected.getpalette()[:3 * entries])
                    self.assertEqual(image.tobytes(), expected.tobytes())
                elif image.mode == expected.mode:
                    self.assertEqual(image.tobytes(), expected.tobytes())

    def test_the_resolution_in_info(self):
        for name in ("pillow-rgb-24bit.pcx", "netpbm-bw-1bit.pcx"):
            with self.subTest(name):
                info = support.tool_info(ARGS.tool, sample(name))
                self.assertEqual(Image.open(sample(name)).info["dpi"], (info["xDpi"], info["yDpi"]))

    def test_registered_over_pillows_own_after_init(self):
        Image.init()
        image = Image.open(sample("netpbm-16colors-4planes.pcx"))
        self.assertEqual(image.format_description, "PCX (Q32PCX module)")
        out = io.BytesIO()
        image.save(out, "PCX")
        self.assertEqual(Image.open(io.BytesIO(out.getvalue())).tobytes(), image.tobytes())

    def test_threads_open_and_save_at_once(self):
        paths = support.accepted_pcx_files(ARGS.samples, ARGS.fixtures)
        expected = {path: Image.open(path).convert("RGB").tobytes() for path in paths}

        def saved_and_read_back(path):
            out = io.BytesIO()
            Image.open(path).save(out, "PCX")
            return Image.open(io.BytesIO(out.getvalue())).convert("RGB").tobytes() == expected[path]

        self.assertEqual(support.failures_at_once(saved_and_read_back, paths), [])


class Dcx(unittest.TestCase):
    def test_pages_as_frames(self):
        pages = [sample("netpbm-bw-1bit.pcx"), sample("pillow-rgb-24bit.pcx"), sample("netpbm-8colors-3planes.pcx")]
        dcx = support.make_dcx(ARGS.tool, pages, os.path.join(WORK, "three.dcx"))
        image = Image.open(dcx)
        self.assertEqual((image.format, image.n_frames, image.is_animated), ("DCX", 3, True))
        for number, page in enumerate(pages):
            with self.subTest(page=number + 1):
                image.seek(number)
                self.assertEqual(image.tell(), number)
                expected = Image.open(page)
                self.assertEqual((image.mode, image.size), (expected.mode, expected.size))
                self.assertEqual(image.tobytes(), expected.tobytes())
        with self.assertRaises(EOFError):
            image.seek(3)


class Hostile(unittest.TestCase):
    def test_hostile_files_raise_in_english(self):
        rgb = open(sample("pillow-rgb-24bit.pcx"), "rb").read()
        indexed = open(sample("netpbm-200colors-8bit.pcx"), "rb").read()
        huge = bytearray(rgb[:128])
        huge[8:12] = struct.pack("<HH", 65000, 65000)
        huge[66:68] = struct.pack("<H", 65002)
        cases = [  # bytes, message; raised by open or by load
            (rgb[:60], "not a PCX file (821/1/1)"),
            (indexed[:300], "cut short or damaged (821/5/4)"),
            (rgb[:300], "cut short or damaged (822/"),
            (bytes(huge), "the image is too large"),
            (struct.pack("<III", support.DCX_ID, 99999, 0) + rgb, "DCX page 1: its offset 99999 lies beyond"),
        ]
        for data, message in cases:
            with self.subTest(message):
                with self.assertRaises(OSError) as caught:
                    Image.open(io.BytesIO(data)).load()
                self.assertIn(message, str(caught.exception))


class Saving(unittest.TestCase):
    def test_each_type_reads_back_through_the_tool(self):
        rgb = Image.open(sample("netpbm-rgb-24bit.pcx"))
        indexed = Image.open(sample("netpbm-200colors-8bit.pcx"))
        sixteen = Image.open(sample("netpbm-16colors-4planes.pcx"))
        grey = Image.open(sample("patched-gray-8bit-v3.pcx"))
        bw = Image.open(sample("netpbm-bw-1bit.pcx"))
        cases = [  # image, type, the type the tool sees, pixels kept exactly
            (rgb, None, "truecolor24", True),
            (rgb, "truecolor24", "truecolor24", True),
            (rgb, "hicolor16", "truecolor24", False),
            (indexed, None, "indexed256", True),
            (indexed, "indexed256", "indexed256", True),
            (sixteen, None, "indexed16", True),
            (sixteen, "indexed16", "indexed16", True),
            (grey, "gray256", "gray256", True),
            (grey, "indexed256", "indexed256", True),
            (bw, "blackwhite", "blackwhite", True),
            (bw, "indexed16", "indexed16", True),
        ]
        for i, (image, type_name, data_type, exact) in enumerate(cases):
            with self.subTest(image=os.path.basename(image.filename), type=type_name):
                path = os.path.join(WORK, "saved-%d.pcx" % i)
                options = {"type": type_name} if type_name else {}
                image.save(path, "PCX", dpi=(150, 75), **options)
                info = support.tool_info(ARGS.tool, path)
                self.assertEqual(support.DATA_TYPES[info["dataType"]], data_type)
                self.assertEqual((info["xDpi"], info["yDpi"]), (150, 75))
                width, height, pixels = support.tool_rgb(ARGS.tool, path, WORK)
                self.assertEqual((width, height), image.size)
                original = image.convert("RGB").tobytes()
                if exact:
                    self.assertEqual(pixels, original)
                else:  # 5-6-5: each channel within its lost bits
                    self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(pixels, original)))

    def test_what_would_lose_pixels_raises(self):
        rgb = Image.open(sample("netpbm-rgb-24bit.pcx"))
        cases = [
            (rgb, {"type": "gray256"}, OSError, "gray256 holds grey levels only"),
            (rgb, {"type": "blackwhite"}, OSError, "blackwhite holds black and white only"),
            (rgb, {"type": "tiff"}, OSError, "unknown PCX type 'tiff'"),
            (rgb.convert("RGBA"), {}, ValueError, "cannot write mode RGBA as PCX"),
        ]
        for image, options, error, message in cases:
            with self.subTest(message):
                with self.assertRaises(error) as caught:
                    image.save(io.BytesIO(), "PCX", **options)
                self.assertIn(message, str(caught.exception))


def main():
    global ARGS, WORK, Image
    parser = argparse.ArgumentParser()
    for option in ("--package", "--tool", "--samples", "--fixtures"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, ARGS.package)
    import q32pcx.pillow  # noqa: F401
    from PIL import Image as image_module
    Image = image_module
    WORK = tempfile.mkdtemp(prefix="q32pcx-pillow-")
    try:
        unittest.main(argv=[sys.argv[0], *rest])
    finally:
        shutil.rmtree(WORK, True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The gdk-pixbuf loader, as gdk-pixbuf's users meet it: loaded through a private
loaders.cache (GDK_PIXBUF_MODULE_FILE) made by gdk-pixbuf-query-loaders, every sample and
read fixture giving the pixels the tool decodes, whole and fed in pieces; DCX pages;
hostile files as errors in English; saving through gdk_pixbuf_save read back by the tool;
a thumbnail made by gdk-pixbuf-thumbnailer.
Usage: pixbuf_test.py --loader BUILD/libpixbufloader-q32pcx.so --tool BUILD/q32pcx
       --samples samples --fixtures tests/fixtures/read --query-loaders PATH
       --mime-xml desktop/share/q32pcx.xml
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_support as support  # noqa: E402

ARGS = None
WORK = None
Pixbuf = GLib = None


def rgb_of(pixbuf):
    """The pixbuf's pixels as packed RGB (no row padding, no alpha)."""
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    channels = pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        rows.append(row if channels == 3 else b"".join(row[x:x + 3] for x in range(0, len(row), channels)))
    return b"".join(rows)


def load_in_pieces(data, piece):
    loader = Pixbuf.PixbufLoader()
    for at in range(0, len(data), piece):
        loader.write(data[at:at + piece])
    loader.close()
    return loader.get_pixbuf()


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


class Loading(unittest.TestCase):
    def test_every_file_gives_the_pixels_the_tool_decodes(self):
        for path in support.accepted_pcx_files(ARGS.samples, ARGS.fixtures):
            with self.subTest(os.path.basename(path)):
                width, height, expected = support.tool_rgb(ARGS.tool, path, WORK)
                pixbuf = Pixbuf.Pixbuf.new_from_file(path)
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (width, height))
                self.assertFalse(pixbuf.get_has_alpha())
                self.assertEqual(rgb_of(pixbuf), expected)

    def test_fed_in_pieces_the_same_pixels(self):
        files = support.accepted_pcx_files(ARGS.samples, ARGS.fixtures)
        # Every layout once: a sample of each kind is enough for the 1-byte pieces.
        for path in files:
            whole = rgb_of(Pixbuf.Pixbuf.new_from_file(path))
            data = slurp(path)
            for piece in (1, 7, 4096):
                with self.subTest(os.path.basename(path), piece=piece):
                    self.assertEqual(rgb_of(load_in_pieces(data, piece)), whole)

    def test_the_format_and_the_resolution_as_options(self):
        path = os.path.join(ARGS.samples, "pillow-rgb-24bit.pcx")
        info = support.tool_info(ARGS.tool, path)
        pixbuf = Pixbuf.Pixbuf.new_from_file(path)
        self.assertEqual(Pixbuf.Pixbuf.get_file_info(path)[0].get_name(), "pcx")
        self.assertIn("image/vnd.zbrush.pcx", Pixbuf.Pixbuf.get_file_info(path)[0].get_mime_types())
        dpi = str(info["xDpi"])
        self.assertEqual(pixbuf.get_option("x-dpi"), dpi)
        self.assertEqual(pixbuf.get_option("y-dpi"), dpi)
        self.assertEqual(pixbuf.get_option("q32pcx::pages"), "1")

    def test_threads_load_at_once(self):
        paths = support.accepted_pcx_files(ARGS.samples, ARGS.fixtures)
        expected = {path: rgb_of(Pixbuf.Pixbuf.new_from_file(path)) for path in paths}

        def loaded(path):
            return rgb_of(load_in_pieces(slurp(path), 512)) == expected[path]

        self.assertEqual(support.failures_at_once(loaded, paths), [])


class Dcx(unittest.TestCase):
    def test_the_first_page_with_the_page_count(self):
        first = os.path.join(ARGS.samples, "netpbm-16colors-4planes.pcx")
        second = os.path.join(ARGS.samples, "pillow-rgb-24bit.pcx")
        dcx = support.make_dcx(ARGS.tool, [first, second, first], os.path.join(WORK, "three.dcx"))
        pixbuf = Pixbuf.Pixbuf.new_from_file(dcx)
        self.assertEqual(rgb_of(pixbuf), support.tool_rgb(ARGS.tool, first, WORK)[2])
        self.assertEqual(pixbuf.get_option("q32pcx::pages"), "3")
        self.assertEqual(rgb_of(load_in_pieces(slurp(dcx), 7)), rgb_of(pixbuf))

    def test_a_first_page_that_the_table_does_not_describe_soundly_is_an_error(self):
        page = slurp(os.path.join(ARGS.samples, "netpbm-bw-1bit.pcx"))
        table = struct.pack("<III", support.DCX_ID, 9999999, 0)
        path = os.path.join(WORK, "beyond.dcx")
        with open(path, "wb") as f:
            f.write(table + page)
        with self.assertRaises(GLib.Error) as caught:
            Pixbuf.Pixbuf.new_from_file(path)
        self.assertIn("DCX page 1: its offset 9999999 lies beyond the end of the file", caught.exception.message)


class Hostile(unittest.TestCase):
    def test_hostile_files_are_errors_in_english(self):
        good = slurp(os.path.join(ARGS.samples, "netpbm-200colors-8bit.pcx"))
        rgb = slurp(os.path.join(ARGS.samples, "pillow-rgb-24bit.pcx"))
        huge = bytearray(rgb[:128])
        huge[8:12] = struct.pack("<HH", 65000, 65000)     # a window of 65001 x 65001
        huge[66:68] = struct.pack("<H", 65002)            # bytes a plane-line
        wrong_version = bytearray(good)
        wrong_version[1] = 1
        cases = [
            ("empty", b"", "too short"),
            ("one byte", b"\x0a", "too short"),
            ("a header cut short", good[:60], "not a PCX file (821/1/1)"),
            ("not a PCX file", b"GIF89a" + bytes(200), "not a PCX or DCX file"),
            ("version 1", bytes(wrong_version), "not a PCX or DCX file"),
            ("8-bit, cut before its palette", good[:300], "cut short or damaged (821/5/4)"),
            ("24-bit, cut in its data", rgb[:300], "cut short or damaged (822/"),
            ("a header of 65001 x 65001 pixels, no data", bytes(huge), "too large"),
            ("a DCX table with no page", struct.pack("<II", support.DCX_ID, 0), "no page"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                loader = Pixbuf.PixbufLoader.new_with_type("pcx")
                with self.assertRaises(GLib.Error) as caught:
                    loader.write(data)
                    loader.close()
                self.assertIn(message, caught.exception.message)


class Saving(unittest.TestCase):
    def saved(self, pixbuf, name, keys=(), values=()):
        path = os.path.join(WORK, name)
        pixbuf.savev(path, "pcx", list(keys), list(values))
        return path

    def test_saves_read_back_through_the_tool(self):
        rgb = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-rgb-24bit.pcx"))
        sixteen = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-16colors-4bit.pcx"))
        many = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-200colors-8bit.pcx"))
        grey = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "pillow-gray-8bit.pcx"))
        bw = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-bw-1bit.pcx"))
        cases = [  # pixbuf, options, data type the tool sees, pixels kept exactly
            (rgb, {}, "truecolor24", True),
            (sixteen, {}, "indexed16", True),
            (many, {}, "indexed256", True),
            (many, {"type": "truecolor24"}, "truecolor24", True),
            (rgb, {"type": "hicolor16"}, "truecolor24", False),
            (grey, {"type": "gray256"}, "gray256", True),
            (bw, {"type": "blackwhite"}, "blackwhite", True),
            (bw, {"type": "indexed256"}, "indexed256", True),
        ]
        for i, (pixbuf, options, data_type, exact) in enumerate(cases):
            with self.subTest(data_type, options=options):
                path = self.saved(pixbuf, "saved-%d.pcx" % i, options.keys(), options.values())
                info = support.tool_info(ARGS.tool, path)
                self.assertEqual(support.DATA_TYPES[info["dataType"]], data_type)
                width, height, pixels = support.tool_rgb(ARGS.tool, path, WORK)
                self.assertEqual((width, height), (pixbuf.get_width(), pixbuf.get_height()))
                if exact:
                    self.assertEqual(pixels, rgb_of(pixbuf))
                else:  # 5-6-5: each channel within its lost bits
                    self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(pixels, rgb_of(pixbuf))))

    def test_the_resolution_option_reaches_the_header(self):
        rgb = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-rgb-24bit.pcx"))
        path = self.saved(rgb, "dpi.pcx", ["x-dpi", "y-dpi"], ["300", "150"])
        saved = slurp(path)
        self.assertEqual(struct.unpack("<HH", saved[12:16]), (300, 150))
        self.assertEqual(Pixbuf.Pixbuf.new_from_file(path).get_option("x-dpi"), "300")

    def test_what_would_lose_pixels_is_refused(self):
        rgb = Pixbuf.Pixbuf.new_from_file(os.path.join(ARGS.samples, "netpbm-rgb-24bit.pcx"))
        translucent = rgb.add_alpha(True, 0, 0, 0)  # black pixels transparent
        cases = [
            (rgb, ["type"], ["gray256"], "gray256 holds grey levels only"),
            (rgb, ["type"], ["indexed16"], "indexed16 holds 16 colours"),
            (rgb, ["type"], ["png"], "PCX option type cannot be 'png'"),
            (rgb, ["x-dpi"], ["0"], "PCX option x-dpi cannot be '0'"),
            (translucent, [], [], "a PCX file holds no transparency"),
        ]
        for pixbuf, keys, values, message in cases:
            with self.subTest(message):
                path = os.path.join(WORK, "refused.pcx")
                with self.assertRaises(GLib.Error) as caught:
                    pixbuf.savev(path, "pcx", keys, values)
                self.assertIn(message, caught.exception.message)


class Thumbnail(unittest.TestCase):
    def test_gdk_pixbuf_thumbnailer_writes_a_thumbnail(self):
        for name in ("netpbm-8colors-3planes.pcx", "pillow-rgb-24bit.pcx"):
            with self.subTest(name):
                out = os.path.join(WORK, name + ".png")
                support.run("gdk-pixbuf-thumbnailer", "-s", "128", os.path.join(ARGS.samples, name), out)
                thumbnail = Pixbuf.Pixbuf.new_from_file(out)
                self.assertEqual(Pixbuf.Pixbuf.get_file_info(out)[0].get_name(), "png")
                self.assertLessEqual(max(thumbnail.get_width(), thumbnail.get_height()), 128)
                self.assertGreater(len(set(rgb_of(thumbnail))), 2)


def main():
    global ARGS, WORK, Pixbuf, GLib
    parser = argparse.ArgumentParser()
    for option in ("--loader", "--tool", "--samples", "--fixtures", "--query-loaders", "--mime-xml"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    WORK = tempfile.mkdtemp(prefix="q32pcx-pixbuf-")
    try:
        cache = os.path.join(WORK, "loaders.cache")
        with open(cache, "wb") as f:
            f.write(support.run(ARGS.query_loaders, os.path.abspath(ARGS.loader)).stdout)
        # Before gdk-pixbuf is loaded: it reads the variables once. gdk-pixbuf finds a file's
        # type through shared-mime-info, so the MIME package is installed privately too.
        os.environ["GDK_PIXBUF_MODULE_FILE"] = cache
        support.private_mime_database(ARGS.mime_xml, os.path.join(WORK, "share"))
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf, GLib as glib
        Pixbuf, GLib = GdkPixbuf, glib
        unittest.main(argv=[sys.argv[0], *rest])
    finally:
        shutil.rmtree(WORK, True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""q32pcx view on a pseudo-terminal: the escapes it sends read back into pixels and
compared with an area-average downscale of the image computed here (each channel
within 8), in 24-bit and 256-colour half blocks, kitty and sixel; the fit to the
terminal, --width, no enlarging unless --upscale, the title line, the refusal off a
terminal, and a tall image drawn in bounded memory. Under Wine (--runner-arg): one
smoke test that the tool draws blocks.
Usage: view_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg=...]
"""
import base64
import fcntl
import os
import pty
import re
import resource
import struct
import subprocess
import termios
import unittest

import tooltest
from tooltest import ToolCase

CELL = re.compile(rb"\x1b\[38;(?:2;(\d+);(\d+);(\d+)|5;(\d+))m(?:\x1b\[48;(?:2;(\d+);(\d+);(\d+)|5;(\d+))m|\x1b\[49m)\xe2\x96\x80")


def palette256(index):
    if index >= 232:
        return (8 + 10 * (index - 232),) * 3
    levels = (0, 95, 135, 175, 215, 255)
    index -= 16
    return levels[index // 36], levels[index // 6 % 6], levels[index % 6]


def area_average(image, width, height):
    """The image (w, h, rgb bytes) at width x height: each pixel the mean of the input
    area it covers, input pixels weighted by their overlap, as a 2-D integral."""
    w, h, rgb = image
    sx, sy = w / width, h / height

    def spans(start, end, limit):
        return [(i, min(end, i + 1) - max(start, i)) for i in range(int(start), min(limit, int(end) + 1))
                if min(end, i + 1) > max(start, i)]
    out = []
    for j in range(height):
        rows = spans(j * sy, (j + 1) * sy, h)
        for i in range(width):
            cols = spans(i * sx, (i + 1) * sx, w)
            total = [0.0, 0.0, 0.0]
            for y, wy in rows:
                for x, wx in cols:
                    for c in range(3):
                        total[c] += rgb[3 * (y * w + x) + c] * wx * wy
            out.append(tuple(round(t / (sx * sy)) for t in total))
    return out


def fit(w, h, max_w, max_h, upscale=False):
    scale = max_w / w
    if max_h and max_h / h < scale:
        scale = max_h / h
    if not upscale:
        scale = min(scale, 1)
    return max(1, min(max_w, int(w * scale + 0.5))), max(1, int(h * scale + 0.5))


def on_pty(args, rows=24, columns=80, env=None, pixels=(0, 0)):
    """The tool on a pseudo-terminal of rows x columns: (status, bytes shown, rusage)."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, *pixels))
            os.execve(tooltest.TOOL[-1], [tooltest.TOOL[-1], *args], env)
        finally:
            os._exit(127)
    shown = tooltest.read_terminal(master)
    _, status, usage = os.wait4(pid, 0)
    return status, shown.replace(b"\r\n", b"\n"), usage


class View(ToolCase):
    def setUp(self):
        super().setUp()
        self.env = {"PATH": os.environ.get("PATH", ""), "TERM": "xterm-256color", "COLORTERM": "truecolor"}

    def pixels(self, path):
        ppm = self.path("ref.ppm")
        done = subprocess.run([*tooltest.TOOL, "convert", path, ppm], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return tooltest.read_pnm(ppm)

    def blocks(self, shown):
        """The title line and the pixels of half blocks: (title, width, rows of RGB)."""
        lines = shown.split(b"\n")
        pixels = []
        for line in lines[1:]:
            cells = CELL.findall(line)
            if not cells:
                continue
            top, bottom = [], []
            for cell in cells:
                top.append(tuple(map(int, cell[0:3])) if cell[0] else palette256(int(cell[3])))
                if cell[4]:
                    bottom.append(tuple(map(int, cell[4:7])))
                elif cell[7]:
                    bottom.append(palette256(int(cell[7])))
            pixels.append(top)
            if bottom:
                pixels.append(bottom)
        return lines[0].decode(), pixels

    def assertNear(self, got, want, tolerance=8):
        self.assertEqual(len(got), len(want))
        worst = max(abs(a - b) for g, w in zip(got, want) for a, b in zip(g, w))
        self.assertLessEqual(worst, tolerance)

    def test_half_blocks_are_an_area_average_that_fits(self):
        rgb = os.path.join(tooltest.SAMPLES, "pillow-rgb-24bit.pcx")      # 37 x 23
        grey = os.path.join(tooltest.SAMPLES, "pillow-gray-8bit.pcx")
        bw = os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")
        cases = [  # args, terminal rows x columns, the bounds the image is fitted in
            ([rgb], (24, 20), (20, 44), False),
            ([rgb], (24, 80), (80, 44), False),          # smaller than the terminal: 1:1
            ([rgb], (12, 80), (80, 20), False),          # low terminal: fitted in its height
            (["--width", "9", rgb], (24, 80), (9, 0), False),
            (["-w13", grey], (24, 80), (13, 0), False),
            (["--upscale", "--width=60", bw], (24, 80), (60, 0), True),
        ]
        for args, (rows, columns), (max_w, max_h), upscale in cases:
            with self.subTest(args=args, terminal=(rows, columns)):
                image = self.pixels(args[-1])
                status, shown, _ = on_pty(["view", *args], rows, columns, self.env)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown)
                title, drawn = self.blocks(shown)
                self.assertTrue(title.startswith(args[-1] + ": PCX %dx%d " % image[:2]), title)
                width, height = fit(image[0], image[1], max_w, max_h, upscale)
                self.assertEqual((len(drawn[0]), len(drawn)), (width, height))
                self.assertNear([p for row in drawn for p in row], area_average(image, width, height))

    def test_256_colour_cells_take_the_nearest_entry(self):
        path = os.path.join(tooltest.SAMPLES, "imagemagick-rgb-24bit.pcx")
        image = self.pixels(path)
        env = dict(self.env)
        del env["COLORTERM"]
        status, shown, _ = on_pty(["view", "-w", "16", path], env=env)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown)
        self.assertNotIn(b"38;2;", shown)
        _, drawn = self.blocks(shown)
        width, height = fit(image[0], image[1], 16, 0)
        want = area_average(image, width, height)
        entries = [palette256(i) for i in range(16, 256)]
        distance = lambda a, b: sum((x - y) ** 2 for x, y in zip(a, b))
        for got, exact in zip([p for row in drawn for p in row], want):
            # The entry drawn is the nearest to some colour within 8 of the exact one.
            best = min(distance(e, exact) for e in entries)
            self.assertLessEqual(distance(got, exact) ** 0.5, best ** 0.5 + 8 * 3 ** 0.5)
        self.assertEqual(len(want), sum(len(r) for r in drawn))

    def test_kitty_and_sixel(self):
        path = os.path.join(tooltest.SAMPLES, "netpbm-16colors-4bit.pcx")
        image = self.pixels(path)
        # kitty: said by the environment; the cells measured in pixels by the terminal.
        for env in (dict(self.env, TERM="xterm-kitty"), dict(self.env, KITTY_WINDOW_ID="1")):
            with self.subTest(env=env):
                status, shown, _ = on_pty(["view", path], 24, 20, env, pixels=(200, 480))
                self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown)
                chunks = re.findall(rb"\x1b_G([^;]*);([A-Za-z0-9+/=]*)\x1b\\", shown)
                keys = dict(kv.split(b"=") for kv in chunks[0][0].split(b","))
                data = base64.b64decode(b"".join(c[1] for c in chunks))
                width, height = fit(image[0], image[1], 200, 22 * 20)
                self.assertEqual((int(keys[b"s"]), int(keys[b"v"]), keys[b"f"]), (width, height, b"24"))
                got = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
                self.assertNear(got, area_average(image, width, height))
        status, shown, _ = on_pty(["view", "--mode", "sixel", "--width", "2", path], env=self.env,
                                  pixels=(800, 480))
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown)
        width, height = fit(image[0], image[1], 2 * 10, 0)
        self.assertRegex(shown, rb'\x1bPq"1;1;%d;%d(#\d+;2;\d+;\d+;\d+)+' % (width, height))
        self.assertEqual(shown.split(b"\x1bPq", 1)[1].count(b"-"), (height + 5) // 6)  # one a band of six rows
        self.assertTrue(shown.rstrip().endswith(b"\x1b\\"))

    def test_pages_titles_and_refusals(self):
        dcx = self.path("two.dcx")
        a = os.path.join(tooltest.SAMPLES, "netpbm-bw-1bit.pcx")
        done = subprocess.run([*tooltest.TOOL, "convert", a, a, "--dcx", dcx], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        status, shown, _ = on_pty(["view", dcx, self.path("missing.pcx")], env=self.env)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        titles = [l for l in shown.decode().split("\n") if l.startswith(dcx)]
        self.assertEqual([t.split(":")[0] for t in titles], [dcx + "[1]", dcx + "[2]"])
        self.assertIn("missing.pcx", shown.decode())
        # Not a terminal: refused, unless --force.
        done = subprocess.run([*tooltest.TOOL, "view", a], capture_output=True)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertIn(b"--force", done.stderr)
        done = subprocess.run([*tooltest.TOOL, "view", "--force", a], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("\u2580".encode(), done.stdout)

    def test_a_tall_image_is_drawn_in_bounded_memory(self):
        width, height = 400, 120000  # 48 MB of grey
        path = self.path("tall.pgm")
        with open(path, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (width, height))
            row = bytes(range(256)) + bytes(range(144))
            for _ in range(height):
                f.write(row)
        status, shown, usage = on_pty(["view", path], env=self.env)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown[-500:])
        _, drawn = self.blocks(shown)
        self.assertEqual(len(drawn), 44)
        # The sanitizers hold freed memory back, so there the peak grows anyway.
        if not os.environ.get("Q32_SANITIZED"):
            self.assertLess(usage.ru_maxrss, 40 * 1024)  # kilobytes: far below the image's 48 MB


class UnderWine(unittest.TestCase):
    def test_view_prints_blocks(self):
        path = os.path.join(tooltest.SAMPLES, "netpbm-16colors-4bit.pcx")
        done = subprocess.run([*tooltest.TOOL, "view", "--force", "--width", "12", "Z:" + path],
                              capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(CELL.findall(done.stdout.splitlines()[1])), 12)
        self.assertIn(b": PCX 37x23 indexed16", done.stdout)


def load_tests(loader, tests, pattern):
    return loader.loadTestsFromTestCase(View if tooltest.NATIVE else UnderWine)


if __name__ == "__main__":
    tooltest.main()

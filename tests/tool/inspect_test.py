#!/usr/bin/env python3
"""End-to-end tests of `q32pcx info` and `q32pcx show`, and of the tool's conventions
(help, version, exit codes, errors on stderr), run against the built tool as a user
runs it.

What a file should give is worked out here from the file's own header bytes, with
this file's own table of the layouts the module reads, never taken from the tool.
Usage: inspect_test.py --tool BUILD/q32pcx --fixtures tests/fixtures/read
                       --samples samples [unittest options]
"""
import argparse
import errno
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

TOOL = None
FIXTURES = None
SAMPLES = None
# No user settings: the default separator "," and inches.
ENV = dict(os.environ, Q32_WININI="/nonexistent/q32pcx-test-win.ini", LC_ALL="C.UTF-8")

LABELS = {
    2: "RVB Couleurs réelles (24 bits)",
    4: "Indexé 256 couleurs (8 bits)",
    8: "Indexé 16 couleurs (4 bits)",
    32: "Niveaux de gris (8 bits)",
    64: "Noir et blanc (1 bit)",
    1024: "RVB 8 couleurs (3 bits)",
}


def read_file(path, size=-1):
    with open(path, "rb") as f:
        return f.read(size)


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(*args, stdin=subprocess.DEVNULL):
    done = subprocess.run([TOOL, *args], stdin=stdin, capture_output=True, env=ENV, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


# ---- what a PCX file should give, from its header ----------------------------------------


def header_fields(path):
    data = read_file(path, 128)
    (manufacturer, version, _, bits, x_min, y_min, x_max, y_max, h_dpi, v_dpi) = struct.unpack(
        "<BBBBHHHHHH", data[:16])
    planes = data[65]
    bytes_per_line, palette_info = struct.unpack("<HH", data[66:70])
    return dict(version=version, bits=bits, planes=planes, bytesPerLine=bytes_per_line,
                paletteInfo=palette_info, width=x_max - x_min + 1,
                height=(y_max - y_min + 1) % 65536, hDpi=h_dpi, vDpi=v_dpi)


def expected_class(h):
    """(pcxType, bitsPerPixel, paletteCount, palettePos) of a layout the module reads."""
    bits, version, planes = h["bits"], h["version"], h["planes"]
    if bits == 1 and version in (0, 2, 3, 4, 5):
        header_palette = version in (0, 2, 5)
        if planes == 1:
            return 64, 1, 2, 0
        if planes == 3:
            return 1024, 8, 8, 16 if header_palette else 0
        if planes == 4:
            return 8, 8, 16, 16 if header_palette else 0
    if bits in (2, 4) and version == 5 and planes == 1:
        return 8, 8, 4 if bits == 2 else 16, 16
    if bits == 8 and planes == 1 and (version == 3 or (version in (0, 2, 5) and h["paletteInfo"] == 2)):
        return 32, 8, 0, 0
    if bits == 8 and planes == 1 and version in (0, 2, 5):
        return 4, 8, 256, -769
    if bits == 8 and planes == 3 and version in (0, 2, 3, 5):
        return 2, 24, 0, 0
    raise ValueError("not a layout the module reads: %r" % h)


def grouped(n):
    return "{:,}".format(n)


def byte_size(n):
    return "%s Ko" % grouped((n + 512) // 1024) if n > 101376 else "%s Octets" % grouped(n)


def expected_json(path):
    h = header_fields(path)
    pcx_type, bpp, palette_count, palette_pos = expected_class(h)
    data_type = 8 if pcx_type == 1024 else pcx_type
    entries = palette_count if data_type in (4, 8) else 0
    return dict(
        width=h["width"], height=h["height"], xResolution=h["hDpi"] * 10000,
        yResolution=h["vDpi"] * 10000, xDpi=h["hDpi"], yDpi=h["vDpi"],
        dataType=data_type, bitsPerPixel=bpp,
        paletteEntries=entries, fileSize=os.path.getsize(path), readable=1,
        layout=dict(version=h["version"], bytesPerLine=h["bytesPerLine"], palettePos=palette_pos,
                    dataOffset=128, paletteCount=palette_count, planes=h["planes"],
                    pcxType=pcx_type, bitsPerPlane=h["bits"]),
        dialog=dict(
            caption="Propriétés", dataType=LABELS[pcx_type], width="%d Pixels" % h["width"],
            height="%d Pixels" % h["height"], resolution="%d Pixels/Pouce" % h["hDpi"],
            imageSize=byte_size((bpp + 7) // 8 * h["width"] * h["height"]),
            format="PC Paintbrush", compression="Compression RLE", preview="Sans",
            fileSize=byte_size(os.path.getsize(path)), readable="Oui"))


def manifest():
    """(file, outcome) of every read fixture."""
    lines = []
    with open(os.path.join(FIXTURES, "manifest.txt"), encoding="utf-8") as listing:
        for text in listing:
            if text.strip() and not text.startswith("#"):
                fields = text.rstrip("\n").split("\t")
                lines.append((os.path.join(FIXTURES, fields[0]), fields[1]))
    return lines


def readable_files():
    """Every fixture and sample that identification accepts."""
    files = [path for path, outcome in manifest() if outcome == "ok" or outcome.startswith("822/")]
    if SAMPLES and os.path.isdir(SAMPLES):
        files += sorted(os.path.join(SAMPLES, name) for name in os.listdir(SAMPLES)
                        if name.endswith(".pcx"))
    return files


def turned_down_files():
    return [(path, outcome) for path, outcome in manifest() if outcome.startswith("821/")]


class Info(unittest.TestCase):
    def test_json_gives_every_layout_as_its_header_says(self):
        files = readable_files()
        self.assertGreaterEqual(len(files), 20)
        layouts = set()
        for path in files:
            with self.subTest(file=os.path.basename(path)):
                code, out, err = run("info", "--json", path)
                self.assertEqual(code, 0, err)
                self.assertEqual(err, "")
                got = json.loads(out)[0]  # an array, one file too
                want = expected_json(path)
                self.assertEqual(got["file"], path)
                for key, value in want.items():
                    if key != "dialog":
                        self.assertEqual(got[key], value, key)
                dialog = dict(got["dialog"])
                name = dialog.pop("fileName")
                self.assertEqual(dialog, want["dialog"])
                # The module's own display of the path the host handed it.
                self.assertTrue(name.startswith("z:\\"), name)
                self.assertTrue(name.endswith("\\" + os.path.basename(path).lower()), name)
                self.assertLessEqual(len(name), max(30, len(os.path.basename(path)) + 7))
                self.assertEqual(got["fileName"], "Z:" + os.path.abspath(path).replace("/", "\\"))
                self.assertNotIn("error", got)
                layouts.add((got["layout"]["pcxType"], got["layout"]["bitsPerPlane"],
                             got["layout"]["planes"], got["layout"]["palettePos"]))
        # Every readable layout was among them.
        self.assertGreaterEqual(len(layouts), 10, layouts)

    def test_a_file_turned_down_gives_the_modules_context_and_exit_1(self):
        cases = turned_down_files()
        self.assertTrue(cases)
        for path, outcome in cases:
            with self.subTest(file=os.path.basename(path)):
                code, out, err = run("info", "--json", path)
                self.assertEqual(code, 1)
                got = json.loads(out)[0]  # an array, one file too
                self.assertEqual(got["file"], path)
                self.assertEqual(got["error"]["context"], outcome)
                self.assertIn(got["error"]["message"], (7120, 7123))
                self.assertTrue(got["error"]["text"].startswith("Format de fichier inconnu"))
                self.assertNotIn("width", got)
                self.assertIn(outcome, err)
                # stderr gives the module's sentence for the record, without its full stop.
                self.assertIn("module: %s, %s" % (got["error"]["text"].rstrip("."), outcome), err)
                self.assertIn(path, err)

    def test_reports_before_the_deciding_one_are_all_given(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "no-mark.pcx")
            header = bytearray(128)
            header[0:4] = bytes([10, 5, 1, 8])
            header[8:12] = struct.pack("<HH", 1, 0)
            header[65] = 1
            header[66:70] = struct.pack("<HH", 2, 1)
            write_file(path, bytes(header) + b"\x01\x02" + bytes(769))
            code, out, err = run("info", "--json", path)
            self.assertEqual(code, 1)
            got = json.loads(out)[0]  # an array, one file too
            self.assertEqual(got["error"]["context"], "821/1/6")
            self.assertEqual([r["context"] for r in got["reports"]], ["821/5/4", "821/1/6"])
            self.assertLess(err.index("821/5/4"), err.index("821/1/6"))

    def test_a_batch_goes_on_after_a_bad_file(self):
        good = readable_files()[:2]
        bad, outcome = turned_down_files()[0]
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing.pcx")
            code, out, err = run("info", "--json", good[0], bad, missing, good[1])
            self.assertEqual(code, 1)
            got = json.loads(out)
            self.assertEqual([entry["file"] for entry in got], [good[0], bad, missing, good[1]])
            self.assertEqual(got[0]["width"], expected_json(good[0])["width"])
            self.assertEqual(got[1]["error"]["context"], outcome)
            self.assertIsNone(got[2]["error"]["context"])
            self.assertIn("No such file", got[2]["error"]["text"])
            self.assertEqual(got[3]["layout"], expected_json(good[1])["layout"])
            self.assertIn(missing, err)

    def test_text_shows_the_dialogs_labels_values_and_the_layout(self):
        path = os.path.join(FIXTURES, "nb-256-17x5.pcx")
        code, out, err = run("info", path)
        self.assertEqual((code, err), (0, ""))
        want = expected_json(path)
        lines = [line.strip() for line in out.splitlines()]
        self.assertEqual(lines[0], path)
        self.assertIn("Attributs", lines)
        self.assertIn("Fichier", lines)
        for label, value in (("Données :", want["dialog"]["dataType"]),
                             ("Larg. :", "17 Pixels"), ("Haut. :", "5 Pixels"),
                             ("Format :", "PC Paintbrush"), ("Lisible :", "Oui")):
            self.assertTrue(any(line.startswith(label) and line.endswith(value) for line in lines),
                            (label, value, out))
        self.assertIn("Nom :", out)
        self.assertIn("paletteCount 256", out)
        self.assertIn("palettePos -769", out)
        self.assertIn("palette entries 256", out)

    def test_json_text_is_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(FIXTURES, "nb-grey-13x7.pcx")
            path = os.path.join(folder, 'a "quoted"\\ été\tname.pcx')
            write_file(path, read_file(source))
            code, out, err = run("info", "--json", path)
            self.assertEqual(code, 0, err)
            got = json.loads(out)[0]  # an array, one file too
            self.assertEqual(got["file"], path)
            self.assertTrue(got["fileName"].endswith("\\" + os.path.basename(path)))

    def test_standard_input_is_inspected_like_the_file(self):
        path = os.path.join(SAMPLES, "netpbm-200colors-8bit.pcx")
        with open(path, "rb") as source:
            done = subprocess.run([TOOL, "info", "--json", "-"], stdin=source, capture_output=True,
                                  env=ENV, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        got = json.loads(done.stdout.decode("utf-8"))[0]
        want = expected_json(path)
        self.assertEqual(got["file"], "-")
        for key in ("width", "height", "xDpi", "yDpi", "dataType", "paletteEntries", "layout", "fileSize"):
            self.assertEqual(got[key], want[key], key)
        # Through a pipe, which cannot be sought in.
        done = subprocess.run([TOOL, "info", "--json", "-"], input=read_file(path), capture_output=True,
                              env=ENV, timeout=60)
        self.assertEqual(json.loads(done.stdout.decode("utf-8"))[0]["layout"], want["layout"])

    def test_json_is_utf8_whatever_bytes_the_file_names_hold(self):
        # Each broken sequence is one U+FFFD, as Python's own "replace" decoding has it.
        names = [b"caf\xe9.pcx", b"\xff\xfe.pcx", "café.pcx".encode(), b"cut\xc3.pcx",
                 b"surrogate\xed\xa0\x80.pcx", b"overlong\xc0\xaf\xe0\x80\xaf.pcx",
                 b"past\xf4\x90\x80\x80.pcx", b"short\xe2\x82.pcx", b"\xf0\x9f\x98\x80.pcx"]
        source = read_file(os.path.join(FIXTURES, "nb-grey-13x7.pcx"))
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(os.fsencode(folder), name) for name in names]
            for path in paths:
                write_file(path, source)
            for path in paths:
                with self.subTest(name=path):
                    done = subprocess.run([TOOL, "info", "--json", path], capture_output=True, env=ENV,
                                          timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    got = json.loads(done.stdout.decode("utf-8"))[0]  # strict: fails on a stray byte
                    self.assertEqual(got["file"], path.decode("utf-8", "replace"))
            # One run over them all, as an array.
            done = subprocess.run([TOOL, "info", "--json", *paths], capture_output=True, env=ENV, timeout=60)
            got = json.loads(done.stdout.decode("utf-8"))
            self.assertEqual([entry["file"] for entry in got], [p.decode("utf-8", "replace") for p in paths])
        code, out, _ = run("info", "--help")
        self.assertIn("U+FFFD", out)


class Usage(unittest.TestCase):
    def test_usage_errors_exit_2_with_a_message_on_stderr(self):
        for args in ([], ["frobnicate"], ["--bogus"], ["info"], ["info", "--bogus", "x.pcx"],
                     ["show"], ["show", "--json", "x.pcx"], ["info", "--module"],
                     ["--module"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertTrue(err.startswith("q32pcx"), err)
                self.assertIn("--help", err)

    def test_help_and_version(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        for command in ("info", "show"):
            self.assertIn(command, out)
            code, text, err = run(command, "--help")
            self.assertEqual((code, err), (0, ""))
            self.assertIn("Usage: q32pcx " + command, text)
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^q32pcx \d+\.\d+.*\nmodule .*Q32PCX\.FIO \d+\.\d+\.\d+\.\d+\n$")

    def test_a_module_that_cannot_be_loaded_fails_every_file(self):
        path = readable_files()[0]
        code, out, err = run("--module", "/nonexistent/Q32PCX.FIO", "info", path)
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertIn("/nonexistent/Q32PCX.FIO", err)
        # The same module given after the command, and the real one given explicitly.
        code, _, _ = run("info", "--module=/nonexistent/Q32PCX.FIO", path)
        self.assertEqual(code, 1)
        module = os.path.join(os.path.dirname(TOOL), "Q32PCX.FIO")
        code, _, err = run("info", "--module", module, path)
        self.assertEqual((code, err), (0, ""))


# ---- show ------------------------------------------------------------------------------------


def dialogs_printed(out):
    """The printed dialogs of `show` without a terminal: (file, lines) for each; each
    dialog follows the line that names its file."""
    shown = []
    for line in out.splitlines():
        if line and not line.startswith(("┌", "│", "└")):
            shown.append((line, []))
        elif shown:
            shown[-1][1].append(line)
    return shown


def buttons(lines):
    text = "\n".join(lines)
    return {name: ("[ %s ]" % name in text, "( %s )" % name in text)
            for name in ("Préc.", "Suiv.", "OK")}


class ShowWithoutTerminal(unittest.TestCase):
    def test_each_file_is_printed_once_with_the_buttons_its_place_allows(self):
        files = readable_files()[:3]
        code, out, err = run("show", *files)
        self.assertEqual((code, err), (0, ""))
        shown = dialogs_printed(out)
        self.assertEqual([name for name, _ in shown], files)
        # (enabled, disabled) of each button: first, middle, last.
        self.assertEqual(buttons(shown[0][1])["Préc."], (False, True))
        self.assertEqual(buttons(shown[0][1])["Suiv."], (True, False))
        self.assertEqual(buttons(shown[1][1])["Préc."], (True, False))
        self.assertEqual(buttons(shown[1][1])["Suiv."], (True, False))
        self.assertEqual(buttons(shown[2][1])["Préc."], (True, False))
        self.assertEqual(buttons(shown[2][1])["Suiv."], (False, True))
        for name, lines in shown:
            text = "\n".join(lines)
            self.assertIn("Attributs", text)
            self.assertIn("Compression RLE", text)
            self.assertIn(expected_json(name)["dialog"]["dataType"], text)
            self.assertEqual(buttons(lines)["OK"], (True, False))

    def test_one_file_hides_both_neighbour_buttons(self):
        path = readable_files()[0]
        code, out, err = run("show", path)
        self.assertEqual((code, err), (0, ""))
        shown = dialogs_printed(out)
        self.assertEqual(len(shown), 1)
        self.assertEqual(buttons(shown[0][1]),
                         {"Préc.": (False, False), "Suiv.": (False, False), "OK": (True, False)})

    def test_a_file_turned_down_is_left_out_of_the_list(self):
        good = readable_files()[:2]
        bad, outcome = turned_down_files()[0]
        code, out, err = run("show", good[0], bad, good[1])
        self.assertEqual(code, 1)
        self.assertIn(outcome, err)
        shown = dialogs_printed(out)
        self.assertEqual([name for name, _ in shown], good)
        self.assertEqual(buttons(shown[1][1])["Suiv."], (False, True))


class ShowOnATerminal(unittest.TestCase):
    """The tool on a pseudo-terminal, driven by keys as a user drives it."""

    # A terminal that takes escapes, whatever the one running the tests is.
    TERMINAL = {k: v for k, v in dict(ENV, TERM="xterm").items() if k not in ("NO_COLOR", "COLUMNS")}

    def spawn(self, *files, columns=None, env=None):
        env = env or self.TERMINAL
        pid, master = pty.fork()
        if pid == 0:
            if columns:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            os.execve(TOOL, [TOOL, "show", *files], env)
        self.addCleanup(self.reap, pid, master)
        self.pid, self.master, self.seen = pid, master, b""
        return pid, master

    def reap(self, pid, master):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.close(master)

    def read_until(self, wanted, seconds=20):
        """Output up to and including the screen that shows wanted."""
        deadline = time.monotonic() + seconds
        while wanted.encode() not in self.seen:
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, "never shown: %r in %r" % (wanted, self.seen[-2000:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError as error:
                    if error.errno != errno.EIO:
                        raise
                    chunk = b""
                if not chunk:
                    self.fail("the tool ended before showing %r" % wanted)
                self.seen += chunk
        screen, self.seen = self.seen, b""
        return screen.decode("utf-8", "replace")

    def screen_settled(self, wanted):
        """The last complete screen, once the key-hint line that ends it has come."""
        screen = self.read_until(wanted)
        if "Esc/q close" not in screen.split(wanted, 1)[1]:
            screen += self.read_until("Esc/q close")
        return screen

    def press(self, key):
        os.write(self.master, key)

    def finish(self):
        rest = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            rest += chunk
        _, status = os.waitpid(self.pid, 0)
        return status, rest.decode("utf-8", "replace")

    def test_keys_step_through_the_list_as_the_buttons_allow(self):
        files = readable_files()[:3]
        self.spawn(*files)
        screen = self.screen_settled("file 1 of 3")
        self.assertIn(files[0], screen)
        self.assertIn("Préc.", screen)  # drawn disabled
        self.assertIn("\x1b[?1049h", screen)  # the terminal's own screen is kept aside
        self.press(b"p")  # disabled: nothing happens but a bell
        self.assertIn("\a", self.screen_settled("file 1 of 3"))
        self.press(b"n")
        self.assertIn(files[1], self.screen_settled("file 2 of 3"))
        self.press(b"\x1b[C")  # right arrow
        self.assertIn(files[2], self.screen_settled("file 3 of 3"))
        self.press(b"n")  # the last file has no next
        self.screen_settled("file 3 of 3")
        self.press(b"p")
        self.screen_settled("file 2 of 3")
        self.press(b"\r")
        status, rest = self.finish()
        self.assertTrue(os.WIFEXITED(status))
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assertIn("\x1b[?1049l", rest)  # back to the terminal's own screen

    def test_q_and_escape_close(self):
        for key in (b"q", b"\x1b"):
            with self.subTest(key=key):
                self.spawn(*readable_files()[:2])
                self.screen_settled("file 1 of 2")
                self.press(key)
                status, _ = self.finish()
                self.assertEqual(os.WEXITSTATUS(status), 0)

    def test_without_escapes_the_keys_still_step(self):
        for name, env in (("NO_COLOR", dict(self.TERMINAL, NO_COLOR="1")), ("dumb", dict(self.TERMINAL, TERM="dumb"))):
            with self.subTest(terminal=name):
                files = readable_files()[:2]
                self.spawn(*files, env=env)
                screen = self.screen_settled("file 1 of 2")
                self.press(b"n")
                screen += self.screen_settled("file 2 of 2")
                self.assertIn(files[1], screen)
                self.press(b"q")
                status, rest = self.finish()
                self.assertEqual(os.WEXITSTATUS(status), 0)
                self.assertNotIn("\x1b", screen + rest)  # no attributes, no screen of its own
                self.assertIn("[ Suiv. ]", screen)

    def test_a_terminal_narrower_than_the_dialog_gets_the_listing(self):
        files = readable_files()[:2]
        for columns, env, says in ((40, None, "40 columns wide and the dialog needs"),
                                   (None, dict(self.TERMINAL, COLUMNS="30"), "30 columns wide and the dialog needs"),
                                   (None, dict(self.TERMINAL, LINES="10"), "10 rows high and the dialog needs")):
            with self.subTest(columns=columns, env=env):
                self.spawn(*files, columns=columns, env=env)
                status, rest = self.finish()  # no key needed: nothing waits for one
                self.assertEqual(os.WEXITSTATUS(status), 0, rest)
                self.assertIn(says, rest)
                self.assertNotIn("\x1b[?1049h", rest)
                self.assertEqual([name for name, _ in dialogs_printed(rest.replace("\r\n", "\n"))][-2:], files)

    def test_the_terminal_is_restored_when_the_tool_is_killed(self):
        self.spawn(*readable_files()[:2])
        self.screen_settled("file 1 of 2")
        raw = termios.tcgetattr(self.master)
        self.assertFalse(raw[3] & termios.ECHO)
        self.assertFalse(raw[3] & termios.ICANON)
        os.kill(self.pid, signal.SIGTERM)
        status, rest = self.finish()
        self.assertTrue(os.WIFSIGNALED(status))
        self.assertEqual(os.WTERMSIG(status), signal.SIGTERM)
        self.assertIn("\x1b[?1049l", rest)
        # A new pseudo-terminal starts cooked; that is what the tool leaves.
        after = termios.tcgetattr(self.master)
        self.assertTrue(after[3] & termios.ECHO)
        self.assertTrue(after[3] & termios.ICANON)


def main():
    global TOOL, FIXTURES, SAMPLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--samples")
    args, rest = parser.parse_known_args()
    TOOL, FIXTURES, SAMPLES = os.path.abspath(args.tool), args.fixtures, args.samples
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()

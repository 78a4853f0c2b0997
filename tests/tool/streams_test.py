#!/usr/bin/env python3
"""The standard streams of q32pcx, run as a user runs it: what every command writes on
standard output reaches it or the command fails with the system's reason; a standard
stream that is closed stays closed for the tool's own files (no file the tool opens
takes its number) and is named as closed when used. Both lanes run them; under Wine
(--runner-arg ...) the tool is the windows lane's.
Usage: streams_test.py --tool BUILD/q32pcx --samples SAMPLES_DIR [--runner-arg ARG]...
"""
import argparse
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tooltest  # noqa: E402  (its test folders)

TOOL = None     # [runner..., q32pcx]
SAMPLES = None
WINDOWS = False

SAMPLE_NAMES = ["netpbm-bw-1bit.pcx", "netpbm-200colors-8bit.pcx", "pillow-rgb-24bit.pcx",
                "imagemagick-gray-24bit.pcx"]


def sample(name):
    return os.path.join(SAMPLES, name)


def disk_full():
    """The system's reason for a full disk in each lane's words, as a pattern: on Windows
    the system's own text, or the C runtime's where a buffered write was cut short at the
    end without a reason given."""
    return "(Disk full|No space left on device)" if WINDOWS else "No space left on device"


def close_fds(*fds):
    """A preexec_fn that starts the tool with these standard streams closed."""
    def closing():
        for fd in fds:
            os.close(fd)
    return closing


def run(args, stdout=subprocess.PIPE, closed=(), cwd=None):
    """Standard input an empty pipe unless closed: a character device there (/dev/null)
    makes show under Wine take it for a console and open its dialog for a user."""
    return subprocess.run([*TOOL, *args], input=None if 0 in closed else b"", stdout=stdout,
                          stderr=subprocess.PIPE, preexec_fn=close_fds(*closed) if closed else None,
                          cwd=cwd, timeout=300)


class Case(tooltest.ToolCase):
    prefix = "streams-test-"

    def commands(self):
        """Every way of the tool to print on standard output, with enough to fill more than
        one buffer where it can."""
        samples = [sample(n) for n in SAMPLE_NAMES] * 2  # more than a buffer of text, of JSON
        return [["info", "--json", *samples], ["info", *samples], ["info", "--check", samples[0]],
                ["show", samples[0], samples[1]], ["--help"], ["--version"], ["info", "--help"],
                ["show", "--help"], ["convert", "--help"],
                ["convert", samples[0], "-", "--to", "ppm"], ["convert", samples[0], "-", "--to", "pcx"],
                ["convert", samples[0], "--dcx", "-"]]


class FailedWrites(Case):
    def test_every_command_into_a_full_disk_fails_with_the_reason(self):
        for args in self.commands():
            with self.subTest(args=args[:2]):
                with open("/dev/full", "wb") as full:
                    done = run(args, stdout=full)
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, 1, stderr)
                self.assertRegex(stderr, "write error: " + disk_full())
                self.assertEqual(stderr.count("write error"), 1, stderr)  # told once
                if args[0] != "convert":
                    self.assertRegex(stderr, r"write error: %s \(standard output\)" % disk_full())

    def test_a_usage_error_keeps_its_status(self):
        with open("/dev/full", "wb") as full:
            done = run(["info", "--bogus"], stdout=full)
        self.assertEqual(done.returncode, 2)

    def test_what_reaches_standard_output_whole_still_succeeds(self):
        done = run(["info", "--json", *[sample(n) for n in SAMPLE_NAMES]])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(json.loads(done.stdout.decode("utf-8"))), len(SAMPLE_NAMES))


class ClosedStreams(Case):
    def setUp(self):
        if WINDOWS:
            # Wine's own start opens its files on the numbers left free: the program gets
            # one of them, never a stream that is closed.
            self.skipTest("under Wine a stream closed here reaches the program as one of Wine's files")
        super().setUp()

    def test_every_command_into_a_closed_standard_output_fails(self):
        for args in self.commands():
            with self.subTest(args=args[:2]):
                done = run(args, stdout=None, closed=(1,))
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, 1, stderr)
                self.assertIn("standard output is closed", stderr)

    def test_a_closed_standard_input_is_named_as_closed(self):
        out = self.path("out.ppm")
        for args in (["convert", "-", out], ["info", "-"], ["convert", "-", "--dcx", self.path("x.dcx")]):
            with self.subTest(args=args):
                closed = run(args, closed=(0,))
                self.assertEqual(closed.returncode, 1)
                self.assertIn(b"standard input is closed", closed.stderr)
                empty = run(args)
                self.assertEqual(empty.returncode, 1)
                self.assertIn(b"standard input is empty", empty.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), [])


def main():
    global TOOL, SAMPLES, WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--runner-arg", action="append", default=[])
    args, rest = parser.parse_known_args()
    TOOL = [*args.runner_arg, os.path.abspath(args.tool)]
    SAMPLES = os.path.abspath(args.samples)
    WINDOWS = bool(args.runner_arg)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Differential check of two builds of the module: the same q32pcx tool loads each
Q32PCX.FIO in turn (--module) and converts the same files; everything the module does
that can be seen from outside must be the same: the exit status, the reports on stderr,
every byte written, and (with strace) every read, seek and write the module makes on the
PCX file it reads or writes.

Inputs: the samples, the read fixtures, the fuzz seeds, and seeded mutations of them
(bytes of the header and the data changed, files cut short); writes of every data type
from the samples' sources and from random PPM/PGM/PBM images of odd sizes.

usage: scripts/diff-modules.py OLD.FIO NEW.FIO [--tool build/q32pcx] [--random N] [--seed S]
Exit status 0 when every run agrees; the first differences are printed.
"""

import argparse
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def inputs(rng, count):
    files = sorted(glob.glob(os.path.join(ROOT, "samples", "*.pcx")) +
                   glob.glob(os.path.join(ROOT, "tests", "fixtures", "read", "*.pcx")) +
                   glob.glob(os.path.join(ROOT, "tests", "fuzz", "seeds", "fuzz_read", "*.pcx")))
    named = [(os.path.basename(f), open(f, "rb").read()) for f in files]
    yield from named
    for n in range(count):
        name, data = rng.choice(named)
        data = bytearray(data)
        for _ in range(rng.randint(1, 6)):
            kind = rng.random()
            if kind < 0.4:  # a header byte
                data[rng.randrange(min(128, len(data)))] = rng.randrange(256)
            elif kind < 0.8 and len(data) > 128:  # a data byte: runs and literals
                data[rng.randrange(128, len(data))] = rng.choice(
                    [rng.randrange(256), 0xC0 | rng.randrange(64), 0xFF, 0xC1])
            elif len(data) > 1:  # cut short
                del data[rng.randrange(1, len(data)):]
        yield "mutated-%04d-%s" % (n, name), bytes(data)


LAYOUTS = [(1, 1, 5), (1, 3, 5), (1, 3, 4), (1, 4, 5), (1, 4, 3), (2, 1, 5), (4, 1, 5),
           (8, 1, 5), (8, 1, 3), (8, 3, 5)]


def token_streams(rng, count):
    """Headers of every layout over long random token streams: runs of any count (0 to 63,
    values of either kind) crossing planes, lines and the 8 KB reads, files cut inside the
    data, with and without an end palette."""
    for n in range(count):
        bits, planes, version = rng.choice(LAYOUTS)
        width = rng.randint(1, 700)
        per_line = planes * ((width * bits + 7) // 8 + rng.choice([0, 0, 1, 2]))
        height = rng.randint(1, 40000 // per_line + 2)
        header = bytearray(128)
        header[0:4] = bytes([10, version, 1, bits])
        header[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
        header[65] = planes
        header[66:68] = (per_line // planes).to_bytes(2, "little")
        header[68] = rng.choice([1, 2])
        for i in range(16, 64):
            header[i] = rng.randrange(256)
        data = bytearray()
        want = per_line * height * rng.choice([1, 1, 1.2])
        literal_share = rng.random()
        while len(data) < want:
            if rng.random() < literal_share:
                data += bytes(rng.randrange(0xC0) for _ in range(rng.randint(1, 40)))
            else:
                data += bytes([0xC0 | rng.randrange(64), rng.choice([rng.randrange(256), 0x41, 0xE0])])
        if rng.random() < 0.2:
            del data[rng.randrange(len(data)):]
        tail = b""
        if bits == 8 and planes == 1 and rng.random() < 0.8:
            tail = b"\x0c" + bytes(rng.randrange(256) for _ in range(768))
        yield "tokens-%04d-%dbit-%dplanes-v%d" % (n, bits, planes, version), bytes(header + data) + tail


def images(rng, count):
    sources = sorted(glob.glob(os.path.join(ROOT, "samples", "source", "*.p?m")))
    for path in sources:
        yield os.path.basename(path), open(path, "rb").read()
    for n in range(count):
        w, h = rng.choice([1, 2, 7, 8, 9, 15, 16, 17, 333]), rng.choice([1, 2, 3, 5])
        kind = rng.choice(["P4", "P5", "P6"])
        if kind == "P4":
            body = bytes(rng.randrange(256) for _ in range((w + 7) // 8 * h))
            yield "random-%03d.pbm" % n, b"P4\n%d %d\n" % (w, h) + body
        else:
            per = 1 if kind == "P5" else 3
            levels = rng.choice([2, 8, 16, 256])
            body = bytes(rng.randrange(levels) * (255 // (levels - 1)) for _ in range(w * h * per))
            yield "random-%03d.%s" % (n, "pgm" if kind == "P5" else "ppm"), \
                b"%s\n%d %d\n255\n" % (kind.encode(), w, h) + body


def run(tool, module, work, args, trace):
    """(exit status, stderr, the module's file syscalls or None)."""
    command = [tool, "--module", module, *args]
    log = os.path.join(work, "strace.log")
    if trace:
        command = ["strace", "-f", "-qq", "-y", "-s", "64", "-e", "trace=read,write,lseek",
                   "-o", log] + command
    result = subprocess.run(command, capture_output=True, cwd=work)
    calls = None
    if trace:
        calls = []
        for line in open(log, errors="replace"):
            line = re.sub(r"^\d+ +", "", line.strip())
            if work in line and ".pcx" in line:  # a call on the PCX file read or written
                line = line.replace(work, "W")
                calls.append(re.sub(r"\.[A-Za-z0-9_.-]*tmp[A-Za-z0-9_.-]*", ".TMP", line))
    return result.returncode, result.stderr.decode(errors="replace").replace(work, "W"), calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "q32pcx"))
    parser.add_argument("--random", type=int, default=400)
    parser.add_argument("--seed", type=int, default=12)
    args = parser.parse_args()
    trace = shutil.which("strace") is not None
    rng = random.Random(args.seed)
    runs, differences = 0, []

    def compare(label, setup, argv, outputs):
        nonlocal runs
        seen = []
        for module in (os.path.abspath(args.old), os.path.abspath(args.new)):
            with tempfile.TemporaryDirectory() as work:
                setup(work)
                status, stderr, calls = run(args.tool, module, work, argv, trace)
                written = {}
                for name in outputs:
                    path = os.path.join(work, name)
                    written[name] = open(path, "rb").read() if os.path.exists(path) else None
                seen.append((status, stderr, calls, written))
        runs += 1
        if seen[0] != seen[1]:
            what = [k for k, a, b in zip(("status", "stderr", "calls", "files"), *seen) if a != b]
            differences.append("%s: %s differ" % (label, ", ".join(what)))

    for name, data in list(inputs(rng, args.random)) + list(token_streams(rng, args.random)):
        def setup(work, data=data):
            with open(os.path.join(work, "in.pcx"), "wb") as f:
                f.write(data)
        compare("read " + name, setup, ["convert", "in.pcx", "out.ppm"], ["out.ppm"])
        compare("info " + name, setup, ["info", "--json", "in.pcx"], [])
    for name, data in images(rng, max(1, args.random // 8)):
        ext = name.rsplit(".", 1)[1]
        for kind in ("auto", "truecolor24", "hicolor16", "indexed256", "gray256", "indexed16",
                     "blackwhite"):
            def setup(work, data=data, ext=ext):
                with open(os.path.join(work, "in." + ext), "wb") as f:
                    f.write(data)
            argv = ["convert", "in." + ext, "out.pcx"] + ([] if kind == "auto" else ["--type", kind])
            compare("write %s as %s" % (name, kind), setup, argv, ["out.pcx"])

    print("diff-modules: %d runs, %d differences%s" % (runs, len(differences),
          "" if trace else " (no strace: file calls not compared)"))
    for line in differences[:20]:
        print("  " + line)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())

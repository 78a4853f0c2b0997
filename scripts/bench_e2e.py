#!/usr/bin/env python3
"""End-to-end comparison: `q32pcx convert` against netpbm, ImageMagick and Pillow.

PCX -> PPM on large files of every layout the module reads, PPM/PGM/PBM -> PCX on the
data types it writes from them, and a batch of many small files each way. The floor of
each case is a plain copy (cat, cp) of as many bytes as the case writes. The commands of
a case are timed in rounds with hyperfine, one run of each per round and the order turned
round from one round to the next, so that a slow moment of the shared machine falls on
every command alike; the medians over the rounds are reported. Peak memory (maximum
resident set size, /usr/bin/time -v) is taken once per command, on the full image and on
one an eighth as tall, to show whether it grows with the height.

Writes the results as JSON (--out), read by scripts/bench_report.py. Inputs and outputs
live in a work folder in tmpfs that is removed at the end. A tool that is missing is
skipped and said so in the results.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PCX_LAYOUTS = [
    # name, how the input is made (from which picture), which tool makes it
    ("bw-1bit", "bw", ["ppmtopcx"]),
    ("2bit", "pal4", ["ppmtopcx", "-packed"]),
    ("4bit", "pal16", ["ppmtopcx", "-packed"]),
    ("8color-3planes", "pal8", ["ppmtopcx"]),
    ("16color-4planes", "pal16", ["ppmtopcx"]),
    ("indexed256", "pal256", ["ppmtopcx", "-8bit"]),
    ("gray256", "gray", ["q32pcx"]),
    ("truecolor24", "rgb", ["ppmtopcx", "-24bit"]),
]
PNM_INPUTS = [
    # case name, picture, extension, q32pcx data type, ppmtopcx options
    ("truecolor24", "rgb", "ppm", "truecolor24", ["-24bit"]),
    ("gray256", "gray", "pgm", "gray256", ["-8bit"]),
    ("blackwhite", "bw", "pbm", "blackwhite", []),
]
PICTURE_EXT = {"rgb": "ppm", "gray": "pgm", "bw": "pbm"}

IM_POLICY = """<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="8GP"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
"""

PIL_TO_PPM = ("import sys; from PIL import Image\n"
              "for src, dst in zip(sys.argv[1::2], sys.argv[2::2]):\n"
              "    Image.open(src).convert('RGB').save(dst, 'PPM')")
PIL_TO_PCX = ("import sys; from PIL import Image\n"
              "for src, dst in zip(sys.argv[1::2], sys.argv[2::2]):\n"
              "    Image.open(src).save(dst, 'PCX')")
# In one process, as a Python program converting a folder would: one "SRC<tab>DST" a line.
PIL_BATCH_TO_PPM = ("import sys; from PIL import Image\n"
                    "for line in open(sys.argv[1]):\n"
                    "    src, dst = line.rstrip('\\n').split('\\t')\n"
                    "    Image.open(src).convert('RGB').save(dst, 'PPM')")
PIL_BATCH_TO_PCX = PIL_BATCH_TO_PPM.replace(".convert('RGB').save(dst, 'PPM')",
                                            ".save(dst, 'PCX')")


def q(path):
    return "'" + path.replace("'", "'\\''") + "'"


def log(*parts):
    print("bench-e2e:", *parts, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, shell=isinstance(cmd, str), check=True, **kw)


class Tools:
    def __init__(self, build):
        self.notes = []
        self.q32pcx = os.path.join(build, "q32pcx")
        self.image = os.path.join(build, "q32_bench_image")
        self.have_q32 = os.access(self.q32pcx, os.X_OK) and subprocess.run(
            [self.q32pcx, "convert", "--help"], capture_output=True).returncode == 0
        if not self.have_q32:
            self.notes.append("q32pcx convert is not built: its rows are missing")
        self.have_netpbm = bool(shutil.which("pcxtoppm") and shutil.which("ppmtopcx"))
        if not self.have_netpbm:
            self.notes.append("netpbm (pcxtoppm, ppmtopcx) is not installed")
        # The real ImageMagick, not a wrapper that may stand in front of it as `convert`.
        self.im = next((shutil.which(n) for n in ("convert-im6.q16", "convert-im6", "magick")
                        if shutil.which(n)), None)
        self.mogrify = next((shutil.which(n) for n in ("mogrify-im6.q16", "mogrify-im6")
                             if shutil.which(n)), None)
        if not self.im:
            self.notes.append("ImageMagick (convert-im6.q16) is not installed")
        self.python = None
        for candidate in ("/usr/bin/python3", shutil.which("python3")):
            if candidate and subprocess.run([candidate, "-c", "import PIL"],
                                            capture_output=True).returncode == 0:
                self.python = candidate
                break
        if not self.python:
            self.notes.append("Pillow (python3-pil) is not installed")
        self.have_hyperfine = bool(shutil.which("hyperfine"))
        if not self.have_hyperfine:
            self.notes.append("hyperfine is not installed: each command timed once, by Python")
        self.have_time = os.access("/usr/bin/time", os.X_OK)
        if not self.have_time:
            self.notes.append("/usr/bin/time is not installed: no peak memory")


def time_rounds(commands, rounds, scratch):
    """commands: {name: shell command}. Returns {name: [seconds, ...]}."""
    names = list(commands)
    times = {n: [] for n in names}
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        if shutil.which("hyperfine"):
            out = os.path.join(scratch, "round.json")
            cmd = ["hyperfine", "--runs", "1", "--style", "none", "--export-json", out]
            for n in order:
                cmd += ["-n", n, commands[n]]
            run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out) as f:
                for result in json.load(f)["results"]:
                    times[result["command"]].extend(result["times"])
        else:
            import time
            for n in order:
                start = time.perf_counter()
                run(commands[n], stdout=subprocess.DEVNULL)
                times[n].append(time.perf_counter() - start)
    return times


def peak_rss_kb(command):
    result = subprocess.run(["/usr/bin/time", "-v", "sh", "-c", command],
                            capture_output=True, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return int(m.group(1)) if m else None


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


class Bench:
    def __init__(self, args, tools, work):
        self.args, self.tools, self.work = args, tools, work
        self.env = dict(os.environ, MAGICK_CONFIGURE_PATH=os.path.join(work, "im"))
        os.environ["MAGICK_CONFIGURE_PATH"] = self.env["MAGICK_CONFIGURE_PATH"]
        os.makedirs(self.env["MAGICK_CONFIGURE_PATH"])
        with open(os.path.join(self.env["MAGICK_CONFIGURE_PATH"], "policy.xml"), "w") as f:
            f.write(IM_POLICY)
        self.cases = []

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    # ---- inputs --------------------------------------------------------------------------
    def picture(self, kind, width, height, folder):
        ext = PICTURE_EXT.get(kind, "ppm")
        out = self.path(folder, f"{kind}.{ext}")
        if not os.path.exists(out):
            os.makedirs(self.path(folder), exist_ok=True)
            run([self.tools.image, kind, str(width), str(height), out])
        return out

    def pcx_input(self, layout, kind, maker, width, height, folder):
        out = self.path(folder, f"{layout}.pcx")
        src = self.picture(kind, width, height, folder)
        if maker[0] == "q32pcx":
            if not self.tools.have_q32:
                return None
            run([self.tools.q32pcx, "convert", "-q", src, out])
        else:
            if not self.tools.have_netpbm:
                return None
            with open(out, "wb") as f:
                run(maker + [src], stdout=f, stderr=subprocess.DEVNULL)
        return out

    # ---- commands ------------------------------------------------------------------------
    def to_ppm_commands(self, src, outdir):
        t, c = self.tools, {}
        if t.have_q32:
            c["q32pcx"] = f"{q(t.q32pcx)} convert -q {q(src)} {q(outdir + '/q32pcx.ppm')}"
        if t.have_netpbm:
            c["netpbm"] = f"pcxtoppm {q(src)} > {q(outdir + '/netpbm.ppm')}"
        if t.im:
            c["imagemagick"] = f"{q(t.im)} {q(src)} ppm:{q(outdir + '/imagemagick.ppm')}"
        if t.python:
            c["pillow"] = (f"{q(t.python)} -c {q(PIL_TO_PPM)} {q(src)} "
                           f"{q(outdir + '/pillow.ppm')}")
        return c

    def to_pcx_commands(self, src, qtype, netpbm_options, outdir):
        t, c = self.tools, {}
        if t.have_q32:
            c["q32pcx"] = (f"{q(t.q32pcx)} convert -q --type {qtype} {q(src)} "
                           f"{q(outdir + '/q32pcx.pcx')}")
        if t.have_netpbm:
            c["netpbm"] = (f"ppmtopcx {' '.join(netpbm_options)} {q(src)} "
                           f"> {q(outdir + '/netpbm.pcx')} 2>/dev/null")
        if t.im:
            c["imagemagick"] = f"{q(t.im)} {q(src)} pcx:{q(outdir + '/imagemagick.pcx')}"
        if t.python:
            c["pillow"] = (f"{q(t.python)} -c {q(PIL_TO_PCX)} {q(src)} "
                           f"{q(outdir + '/pillow.pcx')}")
        return c

    # ---- one case ------------------------------------------------------------------------
    def measure(self, group, name, commands, outdir, output_of, memory_commands=None):
        """output_of: the file whose size the floor copies (q32pcx's output, else any)."""
        case = {"group": group, "name": name, "commands": {}, "failed": {}}
        # A first, untimed run of each: warms the cache, and a tool that cannot do the
        # case drops out of it.
        for n, cmd in list(commands.items()):
            r = subprocess.run(cmd, shell=True, capture_output=True, text=True, env=self.env)
            if r.returncode != 0:
                case["failed"][n] = (r.stderr.strip().splitlines() or ["exit status %d" %
                                                                        r.returncode])[-1][:200]
                del commands[n]
        ref = next((output_of[n] for n in ("q32pcx", "netpbm", "pillow", "imagemagick")
                    if n in commands), None)
        if ref is None:
            log(f"{group} {name}: no tool could do it")
            self.cases.append(case)
            return case
        floor_src = self.path("floor-source")
        if os.path.isdir(floor_src):
            shutil.rmtree(floor_src)
        elif os.path.exists(floor_src):
            os.remove(floor_src)
        if os.path.isdir(ref):
            shutil.copytree(ref, floor_src)
            os.makedirs(outdir + "/floor", exist_ok=True)
            commands["copy"] = f"cp -r {q(floor_src)}/. {q(outdir + '/floor')}/"
            case["output_bytes"] = sum(os.path.getsize(os.path.join(ref, f))
                                       for f in os.listdir(ref))
        else:
            shutil.copyfile(ref, floor_src)
            commands["copy"] = f"cat {q(floor_src)} > {q(outdir + '/floor.out')}"
            case["output_bytes"] = os.path.getsize(ref)
        case["output_by"] = next(n for n in ("q32pcx", "netpbm", "pillow", "imagemagick")
                                 if n in commands)
        times = time_rounds(commands, self.args.rounds, self.work)
        for n, ts in times.items():
            case["commands"][n] = {"command": commands[n], "times": ts, "median": median(ts)}
        if self.tools.have_time and memory_commands:
            for n, per_height in memory_commands.items():
                if n in case["commands"]:
                    case["commands"][n]["peak_rss_kb"] = {
                        str(h): peak_rss_kb(cmd) for h, cmd in per_height.items()}
        self.cases.append(case)
        log(f"{group} {name}: " + ", ".join(
            f"{n} {c['median'] * 1000:.0f} ms" for n, c in case["commands"].items()))
        return case

    def same_pixels(self, case, a, b):
        try:
            case["same_as_netpbm"] = open(a, "rb").read() == open(b, "rb").read()
        except OSError:
            pass

    # ---- the cases -----------------------------------------------------------------------
    def large(self):
        w, h = self.args.width, self.args.height
        short = max(1, h // 8)
        for layout, kind, maker in PCX_LAYOUTS:
            if self.args.only and layout not in self.args.only:
                continue
            src = self.pcx_input(layout, kind, maker, w, h, "large")
            if not src:
                continue
            src_short = self.pcx_input(layout, kind, maker, w, short, "short")
            outdir = self.path("out", "to-ppm", layout)
            os.makedirs(outdir, exist_ok=True)
            commands = self.to_ppm_commands(src, outdir)
            memory = {n: {h: cmd} for n, cmd in commands.items()}
            for n, cmd in self.to_ppm_commands(src_short, outdir).items():
                memory[n][short] = cmd
            outputs = {n: f"{outdir}/{n}.ppm" for n in commands}
            case = self.measure("pcx-to-ppm", layout, commands, outdir, outputs, memory)
            case["size"] = [w, h]
            if "q32pcx" in case["commands"] and "netpbm" in case["commands"]:
                self.same_pixels(case, outputs["q32pcx"], outputs["netpbm"])
        for name, kind, ext, qtype, options in PNM_INPUTS:
            if self.args.only and name not in self.args.only:
                continue
            src = self.picture(kind, w, h, "large")
            src_short = self.picture(kind, w, short, "short")
            outdir = self.path("out", "to-pcx", name)
            os.makedirs(outdir, exist_ok=True)
            commands = self.to_pcx_commands(src, qtype, options, outdir)
            memory = {n: {h: cmd} for n, cmd in commands.items()}
            for n, cmd in self.to_pcx_commands(src_short, qtype, options, outdir).items():
                memory[n][short] = cmd
            outputs = {n: f"{outdir}/{n}.pcx" for n in commands}
            case = self.measure("pnm-to-pcx", name, commands, outdir, outputs, memory)
            case["size"] = [w, h]

    def batch(self):
        count, (w, h) = self.args.small_count, self.args.small_size
        if count <= 0:
            return
        t = self.tools
        folder = self.path("small")
        os.makedirs(folder, exist_ok=True)
        one = self.picture("rgb", w, h, "small-picture")
        ppms, pcxs = [], []
        one_pcx = self.path("small-picture", "one.pcx")
        if t.have_netpbm:
            with open(one_pcx, "wb") as f:
                run(["ppmtopcx", "-24bit", one], stdout=f, stderr=subprocess.DEVNULL)
        elif t.have_q32:
            run([t.q32pcx, "convert", "-q", one, one_pcx])
        else:
            return
        for i in range(count):
            ppms.append(os.path.join(folder, f"img{i:05d}.ppm"))
            pcxs.append(os.path.join(folder, f"img{i:05d}.pcx"))
            shutil.copyfile(one, ppms[-1])
            shutil.copyfile(one_pcx, pcxs[-1])
        for direction, inputs, ext in (("pcx-to-ppm", pcxs, "ppm"), ("pnm-to-pcx", ppms, "pcx")):
            outdir = self.path("out", "batch-" + ext)
            dirs = {n: os.path.join(outdir, n) for n in ("q32pcx", "q32pcx-j", "netpbm",
                                                          "imagemagick", "pillow")}
            for d in dirs.values():
                os.makedirs(d, exist_ok=True)
            glob = q(folder) + "/*." + ("pcx" if ext == "ppm" else "ppm")
            c = {}
            if t.have_q32:
                # One process (-j 1), against Pillow's one; and the worker processes of -j
                # on every core.
                c["q32pcx"] = (f"{q(t.q32pcx)} convert -q -j 1 {glob} -o {q(dirs['q32pcx'])} "
                               f"--to {ext}")
                c["q32pcx-j"] = f"{q(t.q32pcx)} convert -q {glob} -o {q(dirs['q32pcx-j'])} --to {ext}"
            if t.have_netpbm:
                tool = "pcxtoppm" if ext == "ppm" else "ppmtopcx -24bit"
                c["netpbm"] = (f"for f in {glob}; do b=${{f##*/}}; {tool} \"$f\" > "
                               f"{q(dirs['netpbm'])}/${{b%.*}}.{ext} 2>/dev/null; done")
            if t.mogrify:
                c["imagemagick"] = (f"{q(t.mogrify)} -path {q(dirs['imagemagick'])} "
                                    f"-format {ext} {glob}")
            if t.python:
                script = PIL_BATCH_TO_PPM if ext == "ppm" else PIL_BATCH_TO_PCX
                list_file = self.path(f"pillow-{ext}.list")
                with open(list_file, "w") as f:
                    for src in inputs:
                        dst = os.path.join(dirs["pillow"], os.path.basename(src)[:-3] + ext)
                        f.write(f"{src}\t{dst}\n")
                c["pillow"] = f"{q(t.python)} -c {q(script)} {q(list_file)}"
            case = self.measure("batch-" + direction, f"{count} x {w}x{h} truecolor24", c,
                                outdir, dirs)
            case["size"] = [w, h]
            case["count"] = count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--out", required=True)
    parser.add_argument("--width", type=int, default=8000)
    parser.add_argument("--height", type=int, default=8000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--small-count", type=int, default=1000)
    parser.add_argument("--small-size", default="96x64")
    parser.add_argument("--only", nargs="*", help="cases by name, and batch (default: all)")
    parser.add_argument("--work", default="/dev/shm")
    args = parser.parse_args()
    args.small_size = tuple(int(v) for v in args.small_size.split("x"))

    tools = Tools(args.build)
    for note in tools.notes:
        log(note)
    if not os.access(tools.image, os.X_OK):
        log(f"{tools.image} is missing: build the benchmarks first")
        return 1
    work = tempfile.mkdtemp(prefix="q32bench-e2e-", dir=args.work)
    try:
        bench = Bench(args, tools, work)
        bench.large()
        if not args.only or "batch" in args.only:
            bench.batch()
        result = {"width": args.width, "height": args.height, "rounds": args.rounds,
                  "notes": tools.notes, "cases": bench.cases,
                  "tools": {"q32pcx": tools.have_q32, "netpbm": tools.have_netpbm,
                            "imagemagick": tools.im, "pillow": tools.python}}
        with open(args.out, "w") as f:
            json.dump(result, f, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

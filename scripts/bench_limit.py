#!/usr/bin/env python3
"""q32pcx and the module against the yardsticks of the practical limit (bench/limit/) and
the peers, on pictures made by independent tools (scripts/bench_images.py).

Cases (each timed in alternating hyperfine rounds, as in bench_e2e.py):
  pcx-to-ppm  photo and screen, 24-bit / 256 colours / 16 colours (4 planes) / 1 bit:
              q32pcx, the decoder yardstick (limit_pcx2ppm), the plain write of the output
              (limit_writefloor), netpbm, ImageMagick, Pillow
  ppm-to-pcx  photo and screen to 24-bit PCX: q32pcx, the encoder yardstick
              (limit_ppm2pcx), the plain write, netpbm, ImageMagick, Pillow
  pcx-to-png  photo (24-bit, 256 colours) and screen (24-bit) at a smaller size: q32pcx
              (on every core, and held to one with taskset: the strategy chosen per band
              alone), its --compression 1 and 9, and Pillow's default save; times and sizes
  module      the module through its exports (q32_bench_files, BM_ReadFile) against
              Pillow's in-process decode (Image.open + load) of the same files
Every output of a yardstick is compared byte for byte with q32pcx's and netpbm's.
Writes JSON (--out) for scripts/bench_report.py.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_e2e  # noqa: E402  (the shared timing and tool discovery)
from bench_e2e import median, q, time_rounds  # noqa: E402

KINDS = ("photo", "screen")
LAYOUTS = (("rgb", "24-bit"), ("256", "256 colours"), ("16", "16 colours, 4 planes"),
           ("bw", "1 bit"))
PNG_CASES = (("photo", "rgb"), ("photo", "256"), ("screen", "rgb"))

# Pillow's default save: zlib level 6, its own choice of filters.
PIL_TO_PNG = ("import sys; from PIL import Image\n"
              "Image.open(sys.argv[1]).save(sys.argv[2], 'PNG')")

PIL_DECODE = r'''
import json, sys, time
from PIL import Image
rounds, paths = int(sys.argv[1]), sys.argv[2:]
with Image.open(paths[0]) as im:  # untimed: loads the plugin
    im.load()
out = {}
for path in paths:
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        with Image.open(path) as im:
            im.load()
        times.append(time.perf_counter() - start)
    out[path] = times
print(json.dumps(out))
'''


def log(*parts):
    print("bench-limit:", *parts, file=sys.stderr, flush=True)


def same(a, b):
    try:
        with open(a, "rb") as fa, open(b, "rb") as fb:
            while True:
                x, y = fa.read(1 << 20), fb.read(1 << 20)
                if x != y:
                    return False
                if not x:
                    return True
    except OSError:
        return None


class Limit(bench_e2e.Bench):
    """The e2e benchmark's peers' commands and ImageMagick policy, with the yardsticks."""

    def __init__(self, args, tools, work):
        super().__init__(args, tools, work)
        self.t = tools
        self.build = args.build
        self.pcx2ppm = os.path.join(self.build, "limit_pcx2ppm")
        self.ppm2pcx = os.path.join(self.build, "limit_ppm2pcx")
        self.floor = os.path.join(self.build, "limit_writefloor")

    def images(self, folder, width, height):
        d = self.path(folder)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "bench_images.py"),
                        d, str(width), str(height)], check=True)
        return d

    def first_runs(self, commands, case):
        """One untimed run of each: warms the cache; a tool that fails drops out."""
        for n, cmd in list(commands.items()):
            r = subprocess.run(cmd, shell=True, capture_output=True, text=True, env=self.env)
            if r.returncode != 0:
                case["failed"][n] = (r.stderr.strip().splitlines() or
                                     [f"exit status {r.returncode}"])[-1][:200]
                del commands[n]

    def with_floor(self, case, c, out, ext):
        """The first runs, then the plain write of as many bytes as the yardstick wrote;
        False (the case kept as failed) when the yardstick could not do it."""
        self.first_runs(c, case)
        if "yardstick" not in c:
            log(f"{case['group']} {case['name']}: the yardstick failed")
            self.cases.append(case)
            return False
        size = os.path.getsize(f"{out}/yardstick.{ext}")
        case["output_bytes"] = size
        c["floor"] = f"{q(self.floor)} {size} {q(out + '/floor.' + ext)}"
        return True

    def timed(self, case, commands):
        times = time_rounds(commands, self.args.rounds, self.work)
        for n, ts in times.items():
            case["commands"][n] = {"command": commands[n], "times": ts, "median": median(ts)}
        log(f"{case['group']} {case['name']}: " + ", ".join(
            f"{n} {c['median'] * 1000:.0f} ms" for n, c in case["commands"].items()))
        self.cases.append(case)

    # ---- PCX -> PPM -----------------------------------------------------------------------
    def to_ppm(self, images):
        for kind in KINDS:
            for layout, title in LAYOUTS:
                src = os.path.join(images, f"{kind}-{layout}.pcx")
                out = self.path("out", f"{kind}-{layout}")
                os.makedirs(out, exist_ok=True)
                c = self.to_ppm_commands(src, out)
                c["yardstick"] = f"{q(self.pcx2ppm)} {q(src)} {q(out + '/yardstick.ppm')}"
                case = {"group": "pcx-to-ppm", "name": f"{kind} {title}", "kind": kind,
                        "layout": layout, "commands": {}, "failed": {}, "checks": {}}
                if not self.with_floor(case, c, out, "ppm"):
                    continue
                for n in ("q32pcx", "netpbm"):
                    if n in c:
                        case["checks"][f"yardstick = {n}"] = same(f"{out}/yardstick.ppm",
                                                                  f"{out}/{n}.ppm")
                self.timed(case, c)

    # ---- PPM -> 24-bit PCX ----------------------------------------------------------------
    def to_pcx(self, images):
        t = self.t
        for kind in KINDS:
            src = os.path.join(images, f"{kind}.ppm")
            out = self.path("out", f"{kind}-pcx")
            os.makedirs(out, exist_ok=True)
            c = self.to_pcx_commands(src, "truecolor24", ["-24bit"], out)
            c["yardstick"] = f"{q(self.ppm2pcx)} {q(src)} {q(out + '/yardstick.pcx')}"
            case = {"group": "ppm-to-pcx", "name": f"{kind} 24-bit", "kind": kind,
                    "commands": {}, "failed": {}, "checks": {}}
            if not self.with_floor(case, c, out, "pcx"):
                continue
            o = {n: f"{out}/{n}.pcx" for n in ("q32pcx", "yardstick")}
            if "q32pcx" in c:
                case["checks"]["yardstick = q32pcx"] = same(o["yardstick"], o["q32pcx"])
            if t.have_netpbm:
                back = self.path("out", f"{kind}-back.ppm")
                with open(back, "wb") as f:
                    subprocess.run(["pcxtoppm", o["yardstick"]], stdout=f,
                                   stderr=subprocess.DEVNULL)
                case["checks"]["pcxtoppm(yardstick) = input"] = same(back, src)
                os.remove(back)
            self.timed(case, c)

    # ---- PCX -> PNG -----------------------------------------------------------------------
    def to_png(self, images):
        t = self.t
        if not t.python or not t.have_q32:
            return
        for kind, layout in PNG_CASES:
            src = os.path.join(images, f"{kind}-{layout}.pcx")
            out = self.path("out", f"{kind}-{layout}-png")
            os.makedirs(out, exist_ok=True)
            names = ("q32pcx", "q32pcx-1core", "q32pcx-c1", "q32pcx-c9", "pillow")
            o = {n: f"{out}/{n}.png" for n in names}
            c = {"q32pcx": f"{q(t.q32pcx)} convert -q {q(src)} {q(o['q32pcx'])}",
                 "q32pcx-c1": f"{q(t.q32pcx)} convert -q --compression 1 {q(src)} {q(o['q32pcx-c1'])}",
                 "q32pcx-c9": f"{q(t.q32pcx)} convert -q --compression 9 {q(src)} {q(o['q32pcx-c9'])}",
                 "pillow": f"{q(t.python)} -c {q(PIL_TO_PNG)} {q(src)} {q(o['pillow'])}"}
            if shutil.which("taskset"):
                cpu = min(os.sched_getaffinity(0))
                c["q32pcx-1core"] = (f"taskset -c {cpu} {q(t.q32pcx)} convert -q {q(src)} "
                                     f"{q(o['q32pcx-1core'])}")
            case = {"group": "pcx-to-png", "name": f"{kind} {dict(LAYOUTS)[layout]}",
                    "kind": kind, "layout": layout, "commands": {}, "failed": {},
                    "checks": {}, "sizes": {}}
            self.first_runs(c, case)
            for n in c:
                case["sizes"][n] = os.path.getsize(o[n])
            if "q32pcx" in c and "pillow" in c:
                # The same pixels: both PNGs decoded by Pillow to RGB.
                r = subprocess.run([t.python, "-c",
                                    "import sys; from PIL import Image\n"
                                    "a, b = (Image.open(p).convert('RGB').tobytes() "
                                    "for p in sys.argv[1:])\nprint(a == b)",
                                    o["q32pcx"], o["pillow"]], capture_output=True, text=True)
                case["checks"]["q32pcx's pixels = Pillow's"] = r.stdout.strip() == "True"
            if "q32pcx-1core" in c:
                # The bands make the same bytes on one core as on many.
                case["checks"]["one core's file = every core's"] = same(o["q32pcx"], o["q32pcx-1core"])
            self.timed(case, c)

    # ---- the module in process ------------------------------------------------------------
    def module(self, images):
        t = self.t
        files = [os.path.join(images, f"{k}-{l}.pcx") for k in KINDS for l, _ in LAYOUTS]
        program = os.path.join(self.build, "q32_bench_files")
        if not os.access(program, os.X_OK):
            return
        env = dict(os.environ, Q32_BENCH_READ=":".join(files), Q32_BENCH_DIR=self.work,
                   Q32_BENCH_WIDTH="64", Q32_BENCH_HEIGHT="8")
        samples = {f: {"module": [], "pillow": []} for f in files}
        host_bytes = {}
        for r in range(self.args.rounds):
            out = self.path("module.json")
            subprocess.run([program, "--benchmark_filter=BM_ReadFile",
                            f"--benchmark_min_time={self.args.min_time}",
                            f"--benchmark_out={out}", "--benchmark_out_format=json"],
                           env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            with open(out) as f:
                for b in json.load(f)["benchmarks"]:
                    name = b["name"].split("/", 1)[1]
                    path = os.path.join(images, name)
                    seconds = b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}[b["time_unit"]]
                    samples[path]["module"].append(seconds)
                    host_bytes[path] = b["bytes_per_second"] * seconds
            if t.python:
                r = subprocess.run([t.python, "-c", PIL_DECODE, "1"] + files,
                                   capture_output=True, text=True)
                if r.returncode == 0:
                    for path, ts in json.loads(r.stdout).items():
                        samples[path]["pillow"].extend(ts)
        for path in files:
            name = os.path.basename(path)[:-4]
            kind, layout = name.split("-", 1)
            case = {"group": "module", "name": f"{kind} {dict(LAYOUTS)[layout]}", "kind": kind,
                    "layout": layout, "host_bytes": host_bytes.get(path, 0), "commands": {}}
            for n, ts in samples[path].items():
                if ts:
                    case["commands"][n] = {"times": ts, "median": median(ts)}
            self.cases.append(case)
            log(f"module {name}: " + ", ".join(
                f"{n} {c['median'] * 1000:.1f} ms" for n, c in case["commands"].items()))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build-bench")
    p.add_argument("--out", required=True)
    p.add_argument("--width", type=int, default=8000)
    p.add_argument("--height", type=int, default=8000)
    p.add_argument("--png-size", default="4000x4000")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--min-time", default="0.5")
    p.add_argument("--work", default="/dev/shm")
    p.add_argument("--images", help="a folder of pictures to keep between runs")
    p.add_argument("--only", nargs="*", help="pcx-to-ppm ppm-to-pcx pcx-to-png module")
    a = p.parse_args()
    pw, ph = (int(v) for v in a.png_size.split("x"))
    tools = bench_e2e.Tools(a.build)
    for note in tools.notes:
        log(note)
    work = tempfile.mkdtemp(prefix="q32bench-limit-", dir=a.work)
    try:
        bench = Limit(a, tools, work)
        base = a.images or work
        large = bench.images(os.path.join(base, f"pictures-{a.width}x{a.height}"),
                             a.width, a.height)
        want = set(a.only or ("pcx-to-ppm", "ppm-to-pcx", "pcx-to-png", "module"))
        if "pcx-to-ppm" in want:
            bench.to_ppm(large)
        if "ppm-to-pcx" in want:
            bench.to_pcx(large)
        if "module" in want:
            bench.module(large)
        if "pcx-to-png" in want:
            bench.to_png(bench.images(os.path.join(base, f"pictures-{pw}x{ph}"), pw, ph))
        with open(a.out, "w") as f:
            json.dump({"width": a.width, "height": a.height, "png_size": [pw, ph],
                       "rounds": a.rounds, "notes": tools.notes, "cases": bench.cases}, f,
                      indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

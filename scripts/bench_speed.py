#!/usr/bin/env python3
"""q32pcx where PNG is involved and where files are small, beside Pillow (a loop in one
process and a pool over every core), ImageMagick and libvips.

Cases (alternating hyperfine rounds, as in bench_e2e.py; wall and CPU time, output sizes):
  batch       SMALL_COUNT 256-colour PCX files of 320 x 200 (crops of the photo and the
              screen, written by Pillow) to PNG: q32pcx -j 1 and with -j on every core,
              Pillow's loop and pool, ImageMagick's mogrify; libvips (`vips copy`, one
              process a file) on a share of the files, its time scaled to all of them
  png-to-pcx  the 24-bit photo and screen, PNG (Pillow's default save) to 24-bit PCX:
              q32pcx, Pillow, ImageMagick, libvips (magicksave)
  pcx-to-png  the 24-bit photo, its 256-colour form and the 24-bit screen, PCX (netpbm's
              ppmtopcx) to PNG: q32pcx, Pillow, ImageMagick, libvips (`vips copy`)
Writes JSON (--out); tables() renders it for scripts/bench_report.py.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_e2e  # noqa: E402
from bench_e2e import median, q  # noqa: E402

SMALL = (320, 200)
VIPS_SHARE = 20  # files libvips converts, one process each (its start is slow)

PIL_CROPS = r'''
import os, random, sys
from PIL import Image
folder, out, count, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(5)
sources = [Image.open(os.path.join(folder, n)) for n in ("photo-256.pcx", "screen-256.pcx")]
for s in sources:
    s.load()
os.makedirs(out, exist_ok=True)
for i in range(count):
    s = sources[i % 2]
    x, y = rng.randrange(0, s.width - w + 1), rng.randrange(0, s.height - h + 1)
    s.crop((x, y, x + w, y + h)).save(os.path.join(out, "f%04d.pcx" % i))
'''

PIL_LOOP = r'''
import os, sys
from PIL import Image
src, dst, ext = sys.argv[1], sys.argv[2], sys.argv[3]
for n in sorted(os.listdir(src)):
    Image.open(os.path.join(src, n)).save(os.path.join(dst, n[:-4] + ext))
'''

PIL_POOL = r'''
import os, sys
from multiprocessing import Pool
from PIL import Image
def one(job):
    Image.open(job[0]).save(job[1])
if __name__ == "__main__":
    src, dst, ext = sys.argv[1], sys.argv[2], sys.argv[3]
    jobs = [(os.path.join(src, n), os.path.join(dst, n[:-4] + ext)) for n in sorted(os.listdir(src))]
    with Pool(os.cpu_count()) as pool:
        pool.map(one, jobs, chunksize=max(1, len(jobs) // (4 * os.cpu_count())))
'''

PIL_ONE = "import sys; from PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2])"


def log(*parts):
    print("bench-speed:", *parts, file=sys.stderr, flush=True)


def versions(tools):
    def first(cmd):
        try:
            r = subprocess.run(cmd, capture_output=True, text=True)
            return (r.stdout or r.stderr).strip().splitlines()[0]
        except (OSError, IndexError):
            return None
    out = {}
    if tools.python:
        out["Pillow"] = first([tools.python, "-c", "import PIL; print(PIL.__version__)"])
    if tools.im:
        line = first([tools.im, "-version"]) or ""
        out["ImageMagick"] = " ".join(line.replace("Version: ImageMagick", "").split()[:2])
    if shutil.which("vips"):
        out["libvips"] = (first(["vips", "--version"]) or "").replace("vips-", "")
    if shutil.which("pcxtoppm"):
        line = first(["pcxtoppm", "--version"]) or ""
        out["netpbm"] = line.split("Version:")[-1].strip() if "Version:" in line else None
    return {k: v for k, v in out.items() if v}


def rounds_with_cpu(commands, rounds, scratch):
    """{name: command} -> {name: {"wall": [...], "cpu": [...]}}, alternating the order."""
    names = list(commands)
    res = {n: {"wall": [], "cpu": []} for n in names}
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        out = os.path.join(scratch, "round.json")
        cmd = ["hyperfine", "--runs", "1", "--style", "none", "--export-json", out]
        for n in order:
            cmd += ["-n", n, commands[n]]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            for result in json.load(f)["results"]:
                res[result["command"]]["wall"].extend(result["times"])
                res[result["command"]]["cpu"].append(result["user"] + result["system"])
    return res


def folder_bytes(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path))


class Speed(bench_e2e.Bench):
    def __init__(self, args, tools, work):
        super().__init__(args, tools, work)
        self.t = tools

    def run_case(self, case, commands, outputs, scale=None):
        """First runs (a tool that fails drops out), then the timed rounds."""
        for n, cmd in list(commands.items()):
            r = subprocess.run(cmd, shell=True, capture_output=True, text=True, env=self.env)
            if r.returncode != 0:
                case["failed"][n] = (r.stderr.strip().splitlines() or
                                     [f"exit status {r.returncode}"])[-1][:200]
                del commands[n]
        times = rounds_with_cpu(commands, self.args.rounds, self.work)
        for n, t in times.items():
            k = (scale or {}).get(n, 1.0)
            case["commands"][n] = {"command": commands[n], "wall": median(t["wall"]) * k,
                                   "cpu": median(t["cpu"]) * k,
                                   "bytes": folder_bytes(outputs[n]) * k,
                                   "spread": [min(t["wall"]) * k, max(t["wall"]) * k]}
        log(f"{case['group']} {case['name']}: " + ", ".join(
            f"{n} {c['wall'] * 1000:.0f} ms ({c['cpu'] * 1000:.0f} ms CPU)"
            for n, c in case["commands"].items()))
        self.cases.append(case)

    def batch(self, pictures, count):
        t = self.t
        src = self.path("small")
        subprocess.run([t.python, "-c", PIL_CROPS, pictures, src, str(count), str(SMALL[0]),
                        str(SMALL[1])], check=True)
        share = self.path("small-share")
        os.makedirs(share)
        names = sorted(os.listdir(src))
        for n in names[:VIPS_SHARE]:
            shutil.copy(os.path.join(src, n), share)
        o = {n: self.path("out-" + n) for n in ("q32pcx-j1", "q32pcx", "pillow-loop", "pillow-pool",
                                                "imagemagick", "libvips")}
        for d in o.values():
            os.makedirs(d)
        c = {}
        if t.have_q32:
            c["q32pcx-j1"] = f"{q(t.q32pcx)} convert -q -j 1 {q(src)}/*.pcx -o {q(o['q32pcx-j1'])} --to png"
            c["q32pcx"] = f"{q(t.q32pcx)} convert -q {q(src)}/*.pcx -o {q(o['q32pcx'])} --to png"
        if t.python:
            c["pillow-loop"] = f"{q(t.python)} -c {q(PIL_LOOP)} {q(src)} {q(o['pillow-loop'])} .png"
            c["pillow-pool"] = f"{q(t.python)} -c {q(PIL_POOL)} {q(src)} {q(o['pillow-pool'])} .png"
        if t.mogrify:
            c["imagemagick"] = f"{q(t.mogrify)} -path {q(o['imagemagick'])} -format png {q(src)}/*.pcx"
        scale = {}
        if shutil.which("vips"):
            c["libvips"] = (f"for f in {q(share)}/*.pcx; do vips copy \"$f\" "
                            f"{q(o['libvips'])}/\"$(basename \"$f\" .pcx)\".png || exit 1; done")
            scale["libvips"] = count / min(count, VIPS_SHARE)
        case = {"group": "batch", "name": f"{count} x {SMALL[0]}x{SMALL[1]} 256 colours",
                "count": count, "commands": {}, "failed": {}}
        self.run_case(case, c, o, scale)

    def big(self, pictures, group, cases):
        t = self.t
        for name, src, ext in cases:
            base = self.path(f"{group}-{os.path.basename(src)}")
            os.makedirs(base)
            o = {n: f"{base}/{n}.{ext}" for n in ("q32pcx", "pillow", "imagemagick", "libvips")}
            c = {}
            if t.have_q32:
                c["q32pcx"] = f"{q(t.q32pcx)} convert -q {q(src)} {q(o['q32pcx'])}"
            if t.python:
                c["pillow"] = f"{q(t.python)} -c {q(PIL_ONE)} {q(src)} {q(o['pillow'])}"
            if t.im:
                c["imagemagick"] = f"{q(t.im)} {q(src)} {q(o['imagemagick'])}"
            if shutil.which("vips"):
                c["libvips"] = (f"vips magicksave {q(src)} {q(o['libvips'])} --format=PCX"
                                if ext == "pcx" else f"vips copy {q(src)} {q(o['libvips'])}")
            case = {"group": group, "name": name, "commands": {}, "failed": {}}
            self.run_case(case, c, o)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build-bench")
    p.add_argument("--out", required=True)
    p.add_argument("--size", default="4000x4000")
    p.add_argument("--small-count", type=int, default=1000)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--work", default="/dev/shm")
    a = p.parse_args()
    w, h = (int(v) for v in a.size.split("x"))
    tools = bench_e2e.Tools(a.build)
    if not shutil.which("hyperfine") or not tools.python:
        log("needs hyperfine and Pillow: nothing measured")
        return 1
    work = tempfile.mkdtemp(prefix="q32bench-speed-", dir=a.work)
    try:
        bench = Speed(a, tools, work)
        pictures = bench.path("pictures")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "bench_images.py"),
                        pictures, str(w), str(h)], check=True)
        for kind in ("photo", "screen"):
            subprocess.run([tools.python, "-c", PIL_ONE, os.path.join(pictures, kind + ".ppm"),
                            os.path.join(pictures, kind + ".png")], check=True)
        global SMALL
        SMALL = (min(SMALL[0], w), min(SMALL[1], h))
        bench.batch(pictures, a.small_count)
        bench.big(pictures, "png-to-pcx",
                  [(f"{k} 24-bit", os.path.join(pictures, k + ".png"), "pcx") for k in ("photo", "screen")])
        bench.big(pictures, "pcx-to-png",
                  [("photo 24-bit", os.path.join(pictures, "photo-rgb.pcx"), "png"),
                   ("photo 256 colours", os.path.join(pictures, "photo-256.pcx"), "png"),
                   ("screen 24-bit", os.path.join(pictures, "screen-rgb.pcx"), "png")])
        with open(a.out, "w") as f:
            json.dump({"size": [w, h], "rounds": a.rounds, "cores": os.cpu_count(),
                       "versions": versions(tools), "notes": tools.notes, "cases": bench.cases},
                      f, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


# ---- the tables ---------------------------------------------------------------------------

PEERS = ("pillow-loop", "pillow-pool", "pillow", "imagemagick", "libvips")


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds >= 0.0095 else f"{seconds * 1000:.1f} ms"


def mb(n):
    return f"{n / 1e6:.2f} MB"


def ratio(a, b, goal=None):
    if not a or not b:
        return "–"
    r = a / b
    return f"{r:.2f}×" + ("" if goal is None else (" ✓" if r <= goal else " ✗"))


def tables(data):
    if not data:
        return []
    w, h = data["size"]
    out = ["", "### PNG and small files beside Pillow, ImageMagick and libvips (scripts/bench_speed.py)",
           "", f"{data['cores']} cores; " + "; ".join(f"{k} {v}" for k, v in data["versions"].items()) +
           f". Medians of {data['rounds']} alternating rounds; *CPU*: user + system time of the "
           "command and its children."]
    goals = []
    groups = {"batch": "A batch of small files, PCX → PNG",
              "png-to-pcx": f"PNG → PCX, {w} × {h}", "pcx-to-png": f"PCX → PNG, {w} × {h}"}
    for group, title in groups.items():
        cases = [c for c in data["cases"] if c["group"] == group]
        if not cases:
            continue
        out += ["", f"#### {title}", "",
                "| case | tool | wall | range | CPU | output |", "|---|---|---:|---:|---:|---:|"]
        for c in cases:
            for n, r in c["commands"].items():
                note = " (scaled from %d files)" % VIPS_SHARE if group == "batch" and n == "libvips" else ""
                out.append(f"| {c['name']} | {n}{note} | {ms(r['wall'])} | {ms(r['spread'][0])}–"
                           f"{ms(r['spread'][1])} | {ms(r['cpu'])} | {mb(r['bytes'])} |")
            for n, why in c.get("failed", {}).items():
                out.append(f"| {c['name']} | {n} | fails: {why} | | | |")
            cm = c["commands"]
            q32 = cm.get("q32pcx", {})
            if group == "batch":
                j1 = cm.get("q32pcx-j1", {})
                goals.append(f"- {c['name']}: `-j 1` ÷ Pillow's loop {ratio(j1.get('wall'), cm.get('pillow-loop', {}).get('wall'), 0.5)} "
                             f"(goal ≤ 0.5×); `-j` ÷ Pillow's pool {ratio(q32.get('wall'), cm.get('pillow-pool', {}).get('wall'), 0.4)} (goal ≤ 0.4×).")
            elif group == "png-to-pcx":
                goal = 0.3 if c["name"].startswith("photo") else None
                goals.append(f"- PNG → PCX {c['name']}: ÷ Pillow's time {ratio(q32.get('wall'), cm.get('pillow', {}).get('wall'), goal)}"
                             + (" (goal ≤ 0.3×)." if goal else "."))
            else:
                pil = cm.get("pillow", {})
                if c["name"].startswith("screen"):
                    goals.append(f"- PCX → PNG {c['name']}: CPU ÷ Pillow's {ratio(q32.get('cpu'), pil.get('cpu'), 0.5)} (goal ≤ 0.5×), "
                                 f"file ÷ Pillow's {ratio(q32.get('bytes'), pil.get('bytes'), 1.0)} (goal ≤ 1×).")
                else:
                    goals.append(f"- PCX → PNG {c['name']}: CPU ÷ Pillow's {ratio(q32.get('cpu'), pil.get('cpu'))}, "
                                 f"file ÷ Pillow's {ratio(q32.get('bytes'), pil.get('bytes'))}.")
    if goals:
        out += ["", "#### These goals", ""] + goals
    return out


if __name__ == "__main__":
    sys.exit(main())

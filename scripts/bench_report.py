#!/usr/bin/env python3
"""Writes the measured tables of docs/benchmarks.md from the benchmarks' JSON results.

Only the part between the two markers below is replaced; the rest of the file (the
profiles, the changes and their before/after figures) is written by hand.

  bench_report.py --micro micro.json --files files.json --e2e e2e.json --doc docs/benchmarks.md
"""
import argparse
import datetime
import json
import os
import platform
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_speed  # noqa: E402  (its own tables)

BEGIN = "<!-- bench:begin (written by scripts/bench_report.py; edit outside) -->"
END = "<!-- bench:end -->"
PEERS = ("netpbm", "imagemagick", "pillow")
# PCX -> PPM at least 3x the fastest peer, PPM -> PCX at least 2x, within 3x of the floor.
SPEEDUP_TARGET = {"pcx-to-ppm": 3.0, "pnm-to-pcx": 2.0, "batch-pcx-to-ppm": 3.0,
                  "batch-pnm-to-pcx": 2.0}
FLOOR_TARGET = 3.0


def load(path):
    if not path or not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def rate(bytes_per_second):
    if bytes_per_second >= 1e9:
        return f"{bytes_per_second / 1e9:.2f} GB/s"
    return f"{bytes_per_second / 1e6:.0f} MB/s"


def medians(gbench):
    """name -> the median aggregate (or the only run) of a Google Benchmark JSON."""
    rows = {}
    for b in gbench.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            rows[name] = {"error": b.get("error_message", "error")}
            continue
        if name not in rows or b.get("aggregate_name") == "median":
            rows[name] = b
    return rows


def duration(value, unit):
    seconds = value * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}.get(unit, 1e-9)
    for scale, name in ((1.0, "s"), (1e-3, "ms"), (1e-6, "µs")):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {name}"
    return f"{seconds / 1e-9:.3g} ns"


def micro_table(gbench):
    out = ["| benchmark | throughput | time per iteration |", "|---|---:|---:|"]
    for name, b in medians(gbench).items():
        if "error" in b:
            out.append(f"| `{name}` | failed: {b['error']} | |")
            continue
        t = duration(b["real_time"], b["time_unit"])
        out.append(f"| `{name}` | {rate(b.get('bytes_per_second', 0))} | {t} |")
    return out


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds >= 0.0095 else f"{seconds * 1000:.1f} ms"


def e2e_tables(e2e):
    out = []
    size = f"{e2e['width']} × {e2e['height']}"
    groups = [("pcx-to-ppm", f"PCX → PPM, {size} pixels"),
              ("pnm-to-pcx", f"PPM / PGM / PBM → PCX, {size} pixels"),
              ("batch-pcx-to-ppm", "PCX → PPM, a batch of small files"),
              ("batch-pnm-to-pcx", "PPM → PCX, a batch of small files")]
    verdicts = []
    for group, title in groups:
        cases = [c for c in e2e["cases"] if c["group"] == group]
        if not cases:
            continue
        out += ["", f"#### {title}", "",
                "Medians of %d alternating rounds. *speed-up*: the fastest peer's time over "
                "q32pcx's (target ≥ %g×); *÷ floor*: q32pcx's time over the plain copy of as "
                "many bytes (target ≤ %g×)." % (e2e["rounds"], SPEEDUP_TARGET[group], FLOOR_TARGET),
                "",
                "| case | output | q32pcx | netpbm | ImageMagick | Pillow | copy (floor) | "
                "speed-up | ÷ floor |",
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for c in cases:
            cmds = c["commands"]
            cell = {}
            for n in ("q32pcx",) + PEERS + ("copy",):
                if n in cmds:
                    cell[n] = ms(cmds[n]["median"])
                elif n in c.get("failed", {}):
                    cell[n] = "fails"
                else:
                    cell[n] = "–"
            speed = floor = "–"
            if "q32pcx" in cmds:
                mine = cmds["q32pcx"]["median"]
                peers = [cmds[p]["median"] for p in PEERS if p in cmds]
                # A tiny smoke input can time at 0: no ratio is honest then.
                if peers and mine > 0:
                    s = min(peers) / mine
                    ok = s >= SPEEDUP_TARGET[group]
                    speed = f"{s:.2f}× {'✓' if ok else '✗'}"
                    verdicts.append((group, c["name"], "speed-up", s, ok))
                if "copy" in cmds and cmds["copy"]["median"] > 0:
                    f = mine / cmds["copy"]["median"]
                    ok = f <= FLOOR_TARGET
                    floor = f"{f:.2f}× {'✓' if ok else '✗'}"
                    verdicts.append((group, c["name"], "floor", f, ok))
            mb = c.get("output_bytes", 0) / 1e6
            out.append(f"| {c['name']} | {mb:.1f} MB | {cell['q32pcx']} | {cell['netpbm']} | "
                       f"{cell['imagemagick']} | {cell['pillow']} | {cell['copy']} | {speed} | "
                       f"{floor} |")
        for c in cases:
            jobs = c["commands"].get("q32pcx-j")
            if jobs and group.startswith("batch-"):
                out += ["", f"{c['name']}: q32pcx in one process (`-j 1`, the column above); "
                        f"with `-j` (worker processes on every core) {ms(jobs['median'])}."]
        fails = [(c["name"], n, why) for c in cases for n, why in c.get("failed", {}).items()]
        if fails:
            out += ["", "Cases a tool could not do: " + "; ".join(
                f"{name}: {n} ({why})" for name, n, why in fails) + "."]
        same = [c for c in cases if "same_as_netpbm" in c]
        if same:
            good = [c["name"] for c in same if c["same_as_netpbm"]]
            bad = [c["name"] for c in same if not c["same_as_netpbm"]]
            out += ["", "q32pcx's PPM output is byte for byte netpbm's for: " +
                    (", ".join(good) or "none") + (". Differs: " + ", ".join(bad) if bad else "") +
                    "."]
    return out, verdicts


def memory_table(e2e):
    rows = []
    for c in e2e["cases"]:
        if not c["group"].startswith(("pcx-to-ppm", "pnm-to-pcx")):
            continue
        for n, cmd in c["commands"].items():
            rss = cmd.get("peak_rss_kb")
            if rss:
                rows.append((c["group"], c["name"], n, rss))
    if not rows:
        return [], []
    heights = sorted({int(h) for _, _, _, rss in rows for h in rss})
    out = ["", "#### Peak memory (maximum resident set size)", "",
           "One run of each command on the image and on one of the same width and "
           + " / ".join(str(h) for h in heights) + " lines. *growth*: the tall image's "
           "peak over the short one's.", "",
           "| direction | case | tool | " + " | ".join(f"{e2e['width']} × {h}" for h in heights)
           + " | growth |", "|---|---|---|" + "---:|" * (len(heights) + 1)]
    flat = []
    for group, name, tool, rss in rows:
        vals = [rss.get(str(h)) for h in heights]
        cells = [f"{v / 1024:.1f} MB" if v else "–" for v in vals]
        growth = "–"
        if vals[0] and vals[-1]:
            g = vals[-1] / vals[0]
            growth = f"{g:.2f}×"
            if tool == "q32pcx":
                flat.append((group, name, g))
        out.append(f"| {group} | {name} | {tool} | " + " | ".join(cells) + f" | {growth} |")
    return out, flat


# The goals against the yardsticks of the practical limit (scripts/bench_limit.py).
LIMIT_DECODE = 1.2      # PCX -> PPM: q32pcx's time over the decoder yardstick's
LIMIT_DECODE_INDEXED = 1.1  # ... for the 8-bit palette files
INDEXED_LAYOUTS = ("256",)
LIMIT_WRITE = 1.15      # ... over the plain write, where the write dominates
WRITE_LAYOUTS = ("bw",)  # where the write dominates: 1-bit files (24 output bytes a byte)
LIMIT_ENCODE = 1.3      # PPM -> 24-bit PCX: over the encoder yardstick's
PNG_SPEED = 1.5         # PCX -> PNG: Pillow's default save over q32pcx's time, at least
PNG_SIZE = 1.02         # ... q32pcx's file over Pillow's, at most
BATCH_SPEED = 2.0       # batches: Pillow in one process over q32pcx's time, at least
BATCH_JOBS_SPEED = 4.0  # ... over the time of q32pcx's worker processes (-j), at least
MODULE_RATE = 1e9       # the module through its exports, screen-like: host bytes a second
MODULE_PILLOW = 1.5     # ... photo-like: Pillow's in-process decode over the module's time


def mark(ok):
    return "✓" if ok else "✗"


def judge(goals, goal, name, value, ok, digits=2):
    """Notes value against goal for the summary; the table cell that shows it."""
    goals.append((goal, name, value, ok))
    return f"{value:.{digits}f}× {mark(ok)}"


def over(a, b):
    """a / b, or None when b timed at 0 (a tiny smoke input): no ratio is honest then."""
    return a / b if b > 0 else None


def limit_tables(limit, e2e):
    out, goals = [], []
    cases = limit["cases"]

    def cell(c, n):
        if n in c["commands"]:
            return ms(c["commands"][n]["median"])
        return "fails" if n in c.get("failed", {}) else "–"

    def checks(c):
        bad = [k for k, v in c.get("checks", {}).items() if v is False]
        return "✓" if c.get("checks") and not bad else ("✗ " + ", ".join(bad) if bad else "–")

    size = f"{limit['width']} × {limit['height']}"
    rows = [c for c in cases if c["group"] == "pcx-to-ppm"]
    if rows:
        out += ["", f"#### PCX → PPM, {size} pixels", "",
                f"Medians of {limit['rounds']} alternating rounds. *yardstick*: bench/limit/pcx2ppm.c; "
                "*write*: the plain write of as many bytes from memory (bench/limit/writefloor.c). "
                f"Goals: q32pcx ≤ {LIMIT_DECODE}× the yardstick ({LIMIT_DECODE_INDEXED}× for the "
                f"256-colour files); ≤ {LIMIT_WRITE}× the write where "
                "the write dominates (the 1-bit files, whose output is 24 bytes for each byte decoded). "
                "*same*: the "
                "yardstick's output is byte for byte q32pcx's and netpbm's.", "",
                "| picture | q32pcx | yardstick | write | netpbm | ImageMagick | Pillow | "
                "÷ yardstick | ÷ write | same |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
        for c in rows:
            cm = c["commands"]
            by = bw = "–"
            r = (over(cm["q32pcx"]["median"], cm["yardstick"]["median"])
                 if "q32pcx" in cm and "yardstick" in cm else None)
            if r is not None:
                if c.get("layout") in INDEXED_LAYOUTS:
                    by = judge(goals, f"8-bit palette PCX → PPM within {LIMIT_DECODE_INDEXED}× of the "
                               "yardstick", c["name"], r, r <= LIMIT_DECODE_INDEXED)
                else:
                    by = judge(goals, f"PCX → PPM within {LIMIT_DECODE}× of the yardstick", c["name"],
                               r, r <= LIMIT_DECODE)
                if "floor" in cm and cm["floor"]["median"] > 0:
                    f = cm["q32pcx"]["median"] / cm["floor"]["median"]
                    if c.get("layout") in WRITE_LAYOUTS:
                        bw = judge(goals, "PCX → PPM within 1.15× of the write where it dominates",
                                   c["name"], f, f <= LIMIT_WRITE)
                    else:
                        bw = f"{f:.2f}×"
            out.append(f"| {c['name']} | {cell(c, 'q32pcx')} | {cell(c, 'yardstick')} | "
                       f"{cell(c, 'floor')} | {cell(c, 'netpbm')} | {cell(c, 'imagemagick')} | "
                       f"{cell(c, 'pillow')} | {by} | {bw} | {checks(c)} |")
    rows = [c for c in cases if c["group"] == "ppm-to-pcx"]
    if rows:
        out += ["", f"#### PPM → 24-bit PCX, {size} pixels", "",
                "*yardstick*: bench/limit/ppm2pcx.c, whose output is q32pcx's byte for byte (and "
                f"reads back to the input with netpbm). Goal: q32pcx ≤ {LIMIT_ENCODE}× the yardstick.",
                "", "| picture | output | q32pcx | yardstick | write | netpbm | ImageMagick | "
                "Pillow | ÷ yardstick | same |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
        for c in rows:
            cm = c["commands"]
            by = "–"
            r = (over(cm["q32pcx"]["median"], cm["yardstick"]["median"])
                 if "q32pcx" in cm and "yardstick" in cm else None)
            if r is not None:
                by = judge(goals, "PPM → 24-bit PCX within 1.3× of the yardstick", c["name"], r,
                           r <= LIMIT_ENCODE)
            out.append(f"| {c['name']} | {c.get('output_bytes', 0) / 1e6:.1f} MB | "
                       f"{cell(c, 'q32pcx')} | {cell(c, 'yardstick')} | {cell(c, 'floor')} | "
                       f"{cell(c, 'netpbm')} | {cell(c, 'imagemagick')} | {cell(c, 'pillow')} | "
                       f"{by} | {checks(c)} |")
    rows = [c for c in cases if c["group"] == "pcx-to-png"]
    if rows:
        pw, ph = limit["png_size"]
        out += ["", f"#### PCX → PNG, {pw} × {ph} pixels", "",
                f"Against Pillow's default save (`Image.save(path, 'PNG')`). Goals: ≥ {PNG_SPEED}× "
                f"faster, files ≤ {PNG_SIZE}× Pillow's. *one core*: q32pcx held to one processor "
                "(taskset), the same file: what the choice of zlib's strategy per band gives "
                "alone, the rest is the bands deflated on up to 8 cores. *-1*, *-9*: "
                "`--compression 1` and `9` (time, file). *same*: both PNGs hold the same pixels, "
                "and the file of one core is the file of all.", "",
                "| picture | q32pcx | one core | Pillow | speed-up | q32pcx's file | Pillow's file "
                "| size | -1 | -9 | same |",
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
        for c in rows:
            cm, sz = c["commands"], c.get("sizes", {})
            sp = ratio = "–"
            v = (over(cm["pillow"]["median"], cm["q32pcx"]["median"])
                 if "q32pcx" in cm and "pillow" in cm else None)
            if v is not None:
                sp = judge(goals, "PCX → PNG ≥ 1.5× Pillow's default save", c["name"], v,
                           v >= PNG_SPEED)
            if sz.get("q32pcx") and sz.get("pillow"):
                v = sz["q32pcx"] / sz["pillow"]
                ratio = judge(goals, "PCX → PNG files ≤ 1.02× Pillow's", c["name"], v,
                              v <= PNG_SIZE, 3)
            levels = {n: (f"{cell(c, n)}, {sz[n] / 1e6:.2f} MB" if sz.get(n) else cell(c, n))
                      for n in ("q32pcx-c1", "q32pcx-c9")}
            out.append(f"| {c['name']} | {cell(c, 'q32pcx')} | {cell(c, 'q32pcx-1core')} | "
                       f"{cell(c, 'pillow')} | {sp} | "
                       f"{sz.get('q32pcx', 0) / 1e6:.2f} MB | {sz.get('pillow', 0) / 1e6:.2f} MB | "
                       f"{ratio} | {levels['q32pcx-c1']} | {levels['q32pcx-c9']} | {checks(c)} |")
    rows = [c for c in cases if c["group"] == "module"]
    if rows:
        out += ["", "#### The module through its exports, in process", "",
                "q32_bench_files (BM_ReadFile: Q32PCX.FIO loaded by the reference host, the lines "
                "handed to a callback) against Pillow's `Image.open(path).load()` in one Python "
                "process, on the same files; medians of the rounds. *host bytes*: what the lines "
                f"give the host. Goals: ≥ {MODULE_RATE / 1e9:g} GB/s on the screen, ≥ "
                f"{MODULE_PILLOW}× Pillow on the photo.", "",
                "| picture | host bytes | module | rate | Pillow | module ÷ Pillow |",
                "|---|---:|---:|---:|---:|---:|"]
        for c in rows:
            cm = c["commands"]
            rate_cell = sp = "–"
            if "module" in cm and cm["module"]["median"] > 0:
                v = c["host_bytes"] / cm["module"]["median"]
                rate_cell = rate(v)
                if c["kind"] == "screen":
                    rate_cell += f" {mark(v >= MODULE_RATE)}"
                    goals.append(("module ≥ 1 GB/s of host bytes on the screen", c["name"],
                                  v / 1e9, v >= MODULE_RATE))
                if "pillow" in cm:
                    s_ = cm["pillow"]["median"] / cm["module"]["median"]
                    sp = f"{s_:.2f}×"
                    if c["kind"] == "photo":
                        sp += f" {mark(s_ >= MODULE_PILLOW)}"
                        goals.append(("module ≥ 1.5× Pillow's decode on the photo", c["name"],
                                      s_, s_ >= MODULE_PILLOW))
            out.append(f"| {c['name']} | {c['host_bytes'] / 1e6:.1f} MB | "
                       f"{ms(cm['module']['median']) if 'module' in cm else '–'} | {rate_cell} | "
                       f"{ms(cm['pillow']['median']) if 'pillow' in cm else '–'} | {sp} |")
    for c in (e2e or {}).get("cases", []):
        if c["group"].startswith("batch-") and "q32pcx" in c["commands"] \
                and "pillow" in c["commands"] and c["commands"]["q32pcx"]["median"] > 0:
            v = c["commands"]["pillow"]["median"] / c["commands"]["q32pcx"]["median"]
            goals.append((f"batch {c['group'][6:]} ≥ 2× Pillow in one process", c["name"], v,
                          v >= BATCH_SPEED))
            jobs = c["commands"].get("q32pcx-j", {}).get("median", 0)
            if jobs > 0:
                v = c["commands"]["pillow"]["median"] / jobs
                goals.append((f"batch {c['group'][6:]} with -j ≥ 4× Pillow", c["name"], v,
                              v >= BATCH_JOBS_SPEED))
    if goals:
        out += ["", "#### The goals", ""]
        seen = []
        for g, *_ in goals:
            if g not in seen:
                seen.append(g)
        for g in seen:
            mine = [(n, v, ok) for gg, n, v, ok in goals if gg == g]
            met = [n for n, _, ok in mine if ok]
            missed = [f"{n} ({v:.2f})" for n, v, ok in mine if not ok]
            out.append(f"- {g}: met for {len(met)} of {len(mine)}" +
                       (("; not met: " + ", ".join(missed)) if missed else "") + ".")
    return out


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        compiler = subprocess.run(["c++", "--version"], capture_output=True,
                                  text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        compiler = "c++"
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; {compiler}"


def load_note(start):
    """The load averages at the start and at the end of the run, and what they mean here."""
    end = " ".join(f"{v:.2f}" for v in os.getloadavg())
    busiest = max(float(v) for v in start.split() + end.split())
    cores = os.cpu_count() or 1
    note = (f"Load average (1, 5, 15 minutes) at the start of the run {start}, at its end {end}, "
            f"on {cores} cores.")
    if busiest > cores / 4:
        note += (" The machine was busy with other work during the run: every wall time below is "
                 "noisy (tens of per cent from run to run) and a ratio near its goal is neither met "
                 "nor missed for good; these are not final figures.")
    return note


def build(args):
    micro, files, e2e = load(args.micro), load(args.files), load(args.e2e)
    limit = load(args.limit)
    when = f"{datetime.datetime.now():%Y-%m-%d %H:%M}"
    if micro and micro.get("context", {}).get("date"):
        when = micro["context"]["date"][:16].replace("T", " ")
    out = [BEGIN, "", f"Measured {when} on {machine()}; "
           "build-bench/ (Release, -O2). The machine is shared: figures move by some "
           "per cent from run to run.", ""]
    if args.load_start:
        out[-1:] = [load_note(args.load_start), ""]
    if micro:
        out += ["### Hot routines (q32_bench_micro)", "",
                "Bytes per second of the data each routine produces (decoder, unpackers, "
                "PlanarToChunky, ReadImageLines: bytes the host receives) or consumes "
                "(encoder, ChunkyToPlanar). Median of the repetitions.", ""] + micro_table(micro)
    if files:
        out += ["", "### Whole reads and writes through the exports (q32_bench_files)", "",
                "Q32PCX.FIO loaded by the reference host, files in /dev/shm; bytes per second "
                "of the pixel bytes that cross the line callbacks.", ""] + micro_table(files)
    verdicts, flat = [], []
    if e2e:
        out += ["", "### End to end: q32pcx convert against the usual tools"]
        if e2e.get("notes"):
            out += ["", "Left out: " + "; ".join(e2e["notes"]) + "."]
        tables, verdicts = e2e_tables(e2e)
        mem, flat = memory_table(e2e)
        out += tables + mem
        out += ["", "#### The former targets (the peers and the copy; the goals now are the ones "
                "against the yardsticks below)", ""]
        for kind, label in (("speed-up", "faster than the fastest peer"),
                            ("floor", "within 3× of the plain copy")):
            met = [f"{g} {n}" for g, n, k, _, ok in verdicts if k == kind and ok]
            missed = [f"{g} {n} ({v:.2f}×)" for g, n, k, v, ok in verdicts if k == kind and not ok]
            out.append(f"- {label}: met for {len(met)} of {len(met) + len(missed)} cases" +
                       (("; not met: " + ", ".join(missed)) if missed else "") + ".")
        if flat:
            worst = max(g for _, _, g in flat)
            out.append(f"- peak memory independent of the height: q32pcx's tall/short ratio "
                       f"is at most {worst:.2f}× over {len(flat)} cases "
                       f"({'met' if worst < 1.25 else 'not met'}).")
    if limit:
        out += ["", "### Against the yardsticks of the practical limit (scripts/bench_limit.py)",
                "", "Pictures made by independent tools (scripts/bench_images.py): *photo*, "
                "ImageMagick's plasma fractal, and *screen*, windows, text and thumbnails drawn by "
                "Pillow; the 256- and 16-colour and 1-bit forms by Pillow's quantizer, the PCX "
                "files by netpbm's ppmtopcx; in /dev/shm."]
        if limit.get("notes"):
            out += ["", "Left out: " + "; ".join(limit["notes"]) + "."]
        out += limit_tables(limit, e2e)
    out += bench_speed.tables(load(args.speed))
    out += ["", END]
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--micro")
    p.add_argument("--files")
    p.add_argument("--e2e")
    p.add_argument("--limit")
    p.add_argument("--speed")
    p.add_argument("--load-start", help="the load averages when the run began (/proc/loadavg's first three)")
    p.add_argument("--doc", required=True)
    args = p.parse_args()
    section = "\n".join(build(args)) + "\n"
    text = open(args.doc).read() if os.path.exists(args.doc) else ""
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + section + ("\n" + tail if tail else "")
    else:
        text = (text.rstrip("\n") + "\n\n" if text else "# Benchmarks\n\n") + section
    with open(args.doc, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

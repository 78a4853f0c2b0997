#!/usr/bin/env python3
"""Before and after: runs the same Google Benchmark program of two builds in turns.

  bench_compare.py BEFORE_BUILD AFTER_BUILD [--program q32_bench_micro] [--rounds 5]
                   [--filter REGEX] [--min-time 0.2]

Each round runs the before program, then the after one (each benchmark once per round), so
that a busy moment of a shared machine falls on both; prints a Markdown table of the
medians over the rounds and the ratio after / before.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(program, args, out):
    subprocess.run([program, f"--benchmark_out={out}", "--benchmark_out_format=json"] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return {b["name"]: b.get("bytes_per_second", 0.0) for b in json.load(f)["benchmarks"]
                if not b.get("error_occurred")}


def rate(v):
    return f"{v / 1e9:.2f} GB/s" if v >= 1e9 else f"{v / 1e6:.0f} MB/s"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("before")
    p.add_argument("after")
    p.add_argument("--program", default="q32_bench_micro")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--filter", default="")
    p.add_argument("--min-time", default="0.2")
    a = p.parse_args()
    args = [f"--benchmark_min_time={a.min_time}"]
    if a.filter:
        args.append(f"--benchmark_filter={a.filter}")
    samples = {"before": {}, "after": {}}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "run.json")
        for _ in range(a.rounds):
            for side in ("before", "after"):
                program = os.path.join(getattr(a, side), a.program)
                for name, v in run(program, args, out).items():
                    samples[side].setdefault(name, []).append(v)
    print("| benchmark | before | after | after / before |")
    print("|---|---:|---:|---:|")
    for name, before in samples["before"].items():
        after = samples["after"].get(name)
        if not after:
            continue
        b, f = statistics.median(before), statistics.median(after)
        print(f"| `{name}` | {rate(b)} | {rate(f)} | {f / b:.2f}× |")
    return 0


if __name__ == "__main__":
    sys.exit(main())

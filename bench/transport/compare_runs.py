#!/usr/bin/env python3
"""Runs two builds of bench_transport alternately and prints the medians of their ratios.

    compare_runs.py BEFORE AFTER [--rounds 3] [--cores 2,3] [--min-time 0.5] [--filter REGEX]

Each round runs BEFORE, then AFTER (the order swapped every other round), pinned with
taskset to the given cores. Every ratio is taken within one run (a path against bare
AES-GCM measured in the same process), then the median over the rounds is printed for
each build, with the time each path adds to bare AES-GCM (median ns). Times are CPU times (the benchmark thread's), which a loaded machine inflates less than wall time.
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile

PATHS = [("receive full", "ReceiveFull", "BareOpen"), ("receive core", "ReceiveCore", "BareOpen"),
         ("send full", "SendFull", "BareSeal"), ("send core", "SendCore", "BareSeal")]


def run(binary, cores, min_time, bench_filter):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    try:
        subprocess.run(["taskset", "-c", cores, binary, f"--benchmark_min_time={min_time}",
                        f"--benchmark_filter={bench_filter}", f"--benchmark_out={path}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path) as f:
            data = json.load(f)
    finally:
        os.unlink(path)
    ns = {}
    for b in data["benchmarks"]:
        if not b.get("error_occurred"):
            ns[b["name"]] = b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    return ns


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--cores", default="2,3")
    ap.add_argument("--min-time", default="0.5")
    ap.add_argument("--filter", default=".")
    a = ap.parse_args()
    runs = {"before": [], "after": []}
    for r in range(a.rounds):
        order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
        for which in order:
            runs[which].append(run(getattr(a, which), a.cores, a.min_time, a.filter))
    sizes = sorted({int(k.split("/")[1]) for k in runs["before"][0] if "/" in k})
    print(f"medians of {a.rounds} alternating rounds, pinned to cores {a.cores}")
    for n in sizes:
        print(f"{n:5d} B")
        for label, path, bare in PATHS:
            cells = []
            for which in ("before", "after"):
                ratios, added = [], []
                for ns in runs[which]:
                    p, b = ns.get(f"{path}/{n}"), ns.get(f"{bare}/{n}")
                    if p and b:
                        ratios.append(p / b)
                        added.append(p - b)
                if ratios:
                    cells.append(f"{which} {statistics.median(ratios):.2f}x (+{statistics.median(added):.0f} ns)")
            if cells:
                print(f"  {label:12s}  " + "   ".join(cells))


if __name__ == "__main__":
    main()

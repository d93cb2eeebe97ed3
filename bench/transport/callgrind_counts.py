#!/usr/bin/env python3
"""Counts the instructions a datagram costs on the link's whole receive path, with callgrind.

    callgrind_counts.py BINARY [BINARY...] [--sizes 64,1200] [--min-time 0.5] [--cores 2,3]

For each build and size, bench_transport's ReceiveFull row runs under callgrind; the
count is the inclusive cost of the router's socket event (the socket's read event to the
data event) divided by its calls, and beside it the same for bare AES-GCM open (the four
EVP calls of the BareOpen row). Instruction counts do not depend on the machine's load,
so they show a gain that the timed ratios, which move by about 5 % between runs of one
binary, cannot tell from noise.
"""
import argparse
import os
import re
import subprocess
import tempfile

RECEIVE = re.compile(r"UDPRouter::onSocketEvent\(")
BARE_CALLER = re.compile(r"BareOpen\(")
BARE_CALLEES = re.compile(r"^(EVP_DecryptInit_ex|EVP_DecryptUpdate|EVP_CIPHER_CTX_ctrl|EVP_DecryptFinal_ex)$")


def arcs(path):
    """(caller, callee) -> [calls, inclusive Ir] from a callgrind output file."""
    names, out = {}, {}
    fn = cfn = None
    pending_calls = None

    def name(spec):
        m = re.match(r"\((\d+)\)(?: (.*))?", spec)
        if not m:
            return spec
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), spec)

    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if pending_calls is not None:
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                entry = out.setdefault((fn, cfn), [0, 0])
                entry[0] += pending_calls
                entry[1] += cost
                pending_calls = None
            elif line.startswith("fn="):
                fn = name(line[3:])
            elif line.startswith("cfn="):
                cfn = name(line[4:])
            elif line.startswith("calls="):
                pending_calls = int(line[6:].split()[0])
    return out


def per_call(path, caller_re, callee_re, count_callee=None):
    calls = cost = 0
    for (caller, callee), (n, ir) in arcs(path).items():
        if caller is None or callee is None:
            continue
        if caller_re and not caller_re.search(caller):
            continue
        if not callee_re.search(callee):
            continue
        cost += ir
        if count_callee is None or count_callee in callee:
            calls += n
    return cost / calls if calls else float("nan"), calls


def profile(binary, row, min_time, cores):
    fd, out = tempfile.mkstemp(suffix=".callgrind")
    os.close(fd)
    subprocess.run(["taskset", "-c", cores, "valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", binary,
                    f"--benchmark_filter={row}$", f"--benchmark_min_time={min_time}", "--steady_state=false"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--sizes", default="64,1200")
    ap.add_argument("--min-time", default="0.5")
    ap.add_argument("--cores", default="2,3")
    a = ap.parse_args()
    print("instructions a datagram (callgrind), whole receive path and bare AES-GCM open")
    for binary in a.binaries:
        print(binary)
        for n in a.sizes.split(","):
            full = profile(binary, f"ReceiveFull/{n}", a.min_time, a.cores)
            bare = profile(binary, f"BareOpen/{n}", a.min_time, a.cores)
            try:
                rx, rx_calls = per_call(full, None, RECEIVE)
                op, _ = per_call(bare, BARE_CALLER, BARE_CALLEES, "EVP_DecryptFinal_ex")
            finally:
                os.unlink(full)
                os.unlink(bare)
            print(f"  {int(n):5d} B: whole path {rx:8.0f}, bare open {op:6.0f}, added {rx - op:6.0f}, "
                  f"ratio {rx / op:.2f}x ({rx_calls} datagrams)")


if __name__ == "__main__":
    main()

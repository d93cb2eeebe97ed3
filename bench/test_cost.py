#!/usr/bin/env python3
"""Where the CPU time of a clean `./test` goes: the same steps as ./test, one after the
other, in a fresh clone of a commit, each timed by the CPU time (user and system) of all
the processes it ran (getrusage of the children, which the steps wait for).

  bench/test_cost.py [--repo .] [--commit HEAD] [--jobs 3] [--clone /tmp/test-cost-XXXX] [--keep]

Steps: the package check, the fuzz targets' build and their runs (as scripts/run-fuzzers.sh
does them), the configure, the build, the layer check and the tests (ctest). Prints one
row per step and the total; nothing of the clone is kept unless --keep.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime, u.ru_stime


def timed(rows, name, argv, cwd, env, check=True):
    u0, s0 = children_cpu()
    t0 = time.monotonic()
    done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    u1, s1 = children_cpu()
    rows.append((name, u1 - u0, s1 - s0, time.monotonic() - t0, done.returncode))
    if check and done.returncode != 0:
        raise RuntimeError("%s failed (%d)" % (name, done.returncode))
    return done.returncode


def fuzz_runs(clone, env, rows):
    """The runs of scripts/run-fuzzers.sh, from the fuzz build's list."""
    u0, s0 = children_cpu()
    t0 = time.monotonic()
    status = 0
    with open(os.path.join(clone, "build-fuzz", "fuzzers.txt")) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 4:
                continue
            _name, binary, corpus, runs = parts
            work = tempfile.mkdtemp(prefix="fuzz-")
            if os.path.isdir(corpus):
                shutil.copytree(corpus, work, dirs_exist_ok=True)
            done = subprocess.run([binary, "-runs=" + runs, "-max_len=4096", "-timeout=10", "-rss_limit_mb=2048", work],
                                  cwd=clone, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            status = status or done.returncode
            shutil.rmtree(work, ignore_errors=True)
    u1, s1 = children_cpu()
    rows.append(("fuzz runs", u1 - u0, s1 - s0, time.monotonic() - t0, status))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repo", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--commit", default="HEAD")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--clone")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    clone = args.clone or tempfile.mkdtemp(prefix="test-cost-")
    subprocess.run(["git", "clone", "-q", args.repo, clone], check=True)
    subprocess.run(["git", "-C", clone, "checkout", "-q", args.commit], check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", JOBS=str(args.jobs))
    env.pop("CMAKE_CXX_COMPILER_LAUNCHER", None)
    jobs = str(args.jobs)
    rows = []
    try:
        timed(rows, "package check", ["./scripts/install-deps.sh"], clone, env)
        timed(rows, "fuzz configure", ["cmake", "-S", ".", "-B", "build-fuzz", "-G", "Ninja",
                                       "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_C_COMPILER=clang-14",
                                       "-DCMAKE_CXX_COMPILER=clang++-14", "-DSTATION_BUILD_FUZZ=ON"], clone, env)
        timed(rows, "fuzz build", ["cmake", "--build", "build-fuzz", "--parallel", jobs, "--target", "fuzzers"],
              clone, env)
        fuzz_runs(clone, env, rows)
        timed(rows, "configure", ["cmake", "-S", ".", "-B", "build", "-G", "Ninja",
                                  "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], clone, env)
        timed(rows, "build", ["cmake", "--build", "build", "--parallel", jobs], clone, env)
        timed(rows, "layer check", ["python3", "scripts/check-layers.py", "build"], clone, env)
        timed(rows, "tests", ["ctest", "--test-dir", "build", "--parallel", jobs, "--timeout", "300"], clone, env,
              check=False)
    finally:
        total_u = sum(r[1] for r in rows)
        total_s = sum(r[2] for r in rows)
        print("clean ./test of %s at %s, %s jobs:" % (args.repo, args.commit, jobs))
        print("%-16s %10s %10s %10s %10s" % ("step", "user s", "system s", "CPU s", "wall s"))
        for name, u, s, wall, code in rows:
            print("%-16s %10.0f %10.0f %10.0f %10.0f%s" % (name, u, s, u + s, wall,
                                                          "" if code == 0 else "   (exit %d)" % code))
        print("%-16s %10.0f %10.0f %10.0f" % ("total", total_u, total_s, total_u + total_s))
        if not args.keep:
            shutil.rmtree(clone, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What the real station executable costs while nothing happens: the share of one core
its process uses on the main flight screen with no aircraft, once its window is up and
its first seconds are over.

The station starts on a fresh application folder (no aircraft paired, so nothing
arrives), its window shows the main flight screen with the video as the main view; after
a settling time the process's CPU time (every thread, from /proc) is read over the
measured time. Runs headless (QT_QPA_PLATFORM=offscreen) unless --display is given, then
on that X display (for example a virtual one: Xvfb :16).

  bench/window/idle_cost.py build/kelvane/app/shell/kelvane [--runs 3] [--seconds 10] [--display :16]

Prints the median and every run, in per cent of one core.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_time import WITHOUT_NETWORK, environment, find_log, shown_time, stop  # noqa: E402

import contextlib  # noqa: E402
import subprocess  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line (11 and 12 after the name).
    return (int(fields[11]) + int(fields[12])) / TICKS


@contextlib.contextmanager
def shown_station(command, home, display, limit_s=60):
    """The station run by `command` (its executable, or a command that runs it) on the fresh
    folder `home`, from its first frame on; stopped with SIGTERM at the end."""
    process = subprocess.Popen(WITHOUT_NETWORK + list(command), env=environment(home, display), cwd=home,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + limit_s
        while time.time() < deadline:
            log = find_log(home)
            if log and shown_time(log) is not None:
                break
            if process.poll() is not None:
                raise RuntimeError("the station ended before its first frame")
            time.sleep(0.02)
        else:
            raise RuntimeError("no first frame within %d s" % limit_s)
        yield process
    finally:
        stop(process)


def idle_share(executable, display, settle_s, seconds):
    with tempfile.TemporaryDirectory(prefix="idle-") as home:
        with shown_station([os.path.abspath(executable)], home, display) as process:
            time.sleep(settle_s)
            cpu0, t0 = cpu_seconds(process.pid), time.monotonic()
            time.sleep(seconds)
            cpu1, t1 = cpu_seconds(process.pid), time.monotonic()
            return 100.0 * (cpu1 - cpu0) / (t1 - t0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("executable")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--display")
    args = parser.parse_args()
    shares = [idle_share(args.executable, args.display, args.settle, args.seconds) for _ in range(args.runs)]
    where = "X display %s" % args.display if args.display else "offscreen"
    print("idle flight screen (%s)   median %.1f %% of a core   runs %s" %
          (where, statistics.median(shares), " ".join("%.1f" % s for s in shares)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

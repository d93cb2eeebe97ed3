#!/usr/bin/env python3
"""Start-up time of the real station executable: from process start to the first frame of
the main flight screen, on a fresh application folder and on a second start over the
folder the first start left.

The executable writes "Station window shown" to its application log when its window has
swapped its first frame; the time of that line (its own timestamp, local time, in
microseconds) less the moment just before the process was started is the figure. Each
start is stopped with SIGTERM once the line is there, as the operating system asks the
station to close. Runs headless (QT_QPA_PLATFORM=offscreen) unless --display is given,
then on that X display (for example a virtual one: Xvfb :16).

  bench/window/startup_time.py build/kelvane/app/shell/kelvane [--runs 3] [--display :16]
      [--bare build/bench/window/bare_quick_window] [--baseline /tmp/kelvane-before]

With --bare, a bare Qt Quick window (the floor to compare with) is timed in the same run,
on a fresh folder and a second start as the station is (each start's HOME and XDG folders,
and with them every cache, are its own temporary folder);
with --baseline, another build of the station (the one before a change), its starts
alternating with the executable's so that both see the same machine.
Prints one row per kind of start with the median and every run, in seconds.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SHOWN = "Station window shown"
# Every start runs in a network namespace of its own with no interface up (unshare execs
# the program in place, so the process is the started one): the station's default tile
# servers are on the internet, which a benchmark never reaches.
WITHOUT_NETWORK = ["unshare", "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
LINE_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+)\]")

def environment(home, display):
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    if display:
        env["DISPLAY"] = display
        env["QT_QPA_PLATFORM"] = "xcb"
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def find_log(home):
    for root, _dirs, files in os.walk(home):
        if "app.log" in files:
            return os.path.join(root, "app.log")
    return None


def shown_time(log):
    """The local time of the first "window shown" line, or None."""
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                if SHOWN in line:
                    m = LINE_TIME.match(line)
                    if m:
                        return datetime.datetime.fromisoformat(m.group(1)).timestamp()
    except OSError:
        pass
    return None


def start_station(executable, home, display, limit_s=30.0):
    """Seconds from process start to the station's first frame."""
    env = environment(home, display)
    started = time.time()
    process = subprocess.Popen(WITHOUT_NETWORK + [os.path.abspath(executable)], env=env, cwd=home, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = started + limit_s
        while time.time() < deadline:
            log = find_log(home)
            shown = shown_time(log) if log else None
            if shown is not None:
                return shown - started
            if process.poll() is not None:
                raise RuntimeError("the station ended (status %d) before its first frame" % process.returncode)
            time.sleep(0.005)
        raise RuntimeError("no first frame within %.0f s" % limit_s)
    finally:
        stop(process)


def stop(process):
    """Asks the station to exit as the operating system does (SIGTERM); kills it if it has
    not ended 20 s later."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_bare(executable, home, display, limit_s=30.0):
    """Seconds from process start to the exit of the bare window, which ends right after
    its first frame: the closest mark seen from outside."""
    started = time.time()
    subprocess.run(WITHOUT_NETWORK + [os.path.abspath(executable)], env=environment(home, display), cwd=home, timeout=limit_s,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.time() - started


def row(name, values):
    print("%-38s median %.3f s   runs %s" % (name, statistics.median(values), " ".join("%.3f" % v for v in values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("executable", help="the station executable")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--display", help="an X display instead of the offscreen platform")
    parser.add_argument("--bare", help="the bare window (bare_quick_window) to time beside it")
    parser.add_argument("--baseline", help="another build of the station, timed alternately with it")
    args = parser.parse_args()
    where = "X display %s" % args.display if args.display else "offscreen"

    stations = [("", args.executable)] + ([("baseline, ", args.baseline)] if args.baseline else [])
    fresh = {name: [] for name, _ in stations}
    second = {name: [] for name, _ in stations}
    bare = []
    bare_second = []
    for _ in range(args.runs):
        for name, executable in stations:
            with tempfile.TemporaryDirectory(prefix="startup-") as home:
                fresh[name].append(start_station(executable, home, args.display))
                # The second start reads the folder (database, settings, caches) the first
                # one left; its own line is looked for in a log started anew.
                os.remove(find_log(home))
                second[name].append(start_station(executable, home, args.display))
        if args.bare:
            # The same two starts as the station's: over a new folder (mesa's shader cache
            # and Qt's pipeline cache empty), then over the one it left.
            with tempfile.TemporaryDirectory(prefix="startup-bare-") as home:
                bare.append(start_bare(args.bare, home, args.display))
                bare_second.append(start_bare(args.bare, home, args.display))
    for name, _ in stations:
        row("%sfresh folder (%s)" % (name, where), fresh[name])
        row("%ssecond start (%s)" % (name, where), second[name])
    if bare:
        row("bare window, fresh folder (%s)" % where, bare)
        row("bare window, second start (%s)" % where, bare_second)
    return 0


if __name__ == "__main__":
    sys.exit(main())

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
and with them every cache, are its own temporary folder): to its exit right after its
first frame, and again (--stay) to its own word that the frame is swapped, the station's
mark, without the bare window's exit;
with --baseline, another build of the station (the one before a change), its starts
alternating with the executable's so that both see the same machine.
Prints one row per kind of start with the median and every run, in seconds; with --phases,
also where each start went, from the station's own log lines: process start to its first
line, the services' start, the window's load up to its first exposure, and that first frame.

With --mapped, the starts are read rather than timed (fresh folders only): the shared
libraries mapped into the process (distinct files in /proc/PID/maps) and its resident set
(VmRSS), at its first frame and again --settle seconds later, for each executable given
(the bare window started with --stay, which says when its first frame is swapped).
The station loads SDL (for the gamepads) right after its first frame, so the first
reading, taken once the line is in the log, may already hold part of SDL's libraries.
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
    return line_times(log).get(SHOWN)


# The lines that end each phase of a start, in order: the first line of all, the services'
# last start-up line, the window's first exposure, its first frame.
PHASES = [("to the first log line", None), ("services", "All services started"),
          ("window load", "Application resumed"), ("first frame", SHOWN)]


def line_times(log):
    """The local time of the first line holding each phase's text (None: the first line)."""
    found = {}
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = LINE_TIME.match(line)
                if not m:
                    continue
                for _, text in PHASES:
                    if text not in found and (text is None or text in line):
                        found[text] = datetime.datetime.fromisoformat(m.group(1)).timestamp()
    except OSError:
        pass
    return found


def phases_of(log, started):
    """Seconds each phase of the start took, in the order of PHASES. A phase whose line is
    not there (on X the window is not made active, so "resumed" may come after the first
    frame) is None, and its time is counted in the next phase."""
    times = line_times(log)
    out, last = [], started
    for _, text in PHASES:
        if text in times and (text == SHOWN or times[text] <= times.get(SHOWN, times[text])):
            out.append(times[text] - last)
            last = times[text]
        else:
            out.append(None)
    return out


def median_ms(values):
    values = [v for v in values if v is not None]
    return "%.1f" % (1e3 * statistics.median(values)) if values else "n/a"


def start_station(executable, home, display, limit_s=30.0, phases=None):
    """Seconds from process start to the station's first frame; each phase's seconds are
    appended to phases when given."""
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
                if phases is not None:
                    phases.append(phases_of(log, started))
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


def mapped(pid):
    """The shared libraries mapped into the process and its resident set in MB."""
    libs = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and ".so" in os.path.basename(parts[5]):
                libs.add(parts[5].strip())
    rss = 0.0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024.0
    return libs, rss


def read_start(executable, home, display, bare, settle_s, limit_s=30.0):
    """(libraries, RSS MB) at the first frame and settle_s later, one fresh start."""
    env = environment(home, display)
    argv = WITHOUT_NETWORK + [os.path.abspath(executable)] + (["--stay"] if bare else [])
    process = subprocess.Popen(argv, env=env, cwd=home, stdout=subprocess.PIPE if bare else subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        deadline = time.time() + limit_s
        if bare:
            if process.stdout.readline().strip() != "shown":
                raise RuntimeError("the bare window ended before its first frame")
        else:
            while find_log(home) is None or shown_time(find_log(home)) is None:
                if process.poll() is not None:
                    raise RuntimeError("the station ended (status %d) before its first frame" % process.returncode)
                if time.time() > deadline:
                    raise RuntimeError("no first frame within %.0f s" % limit_s)
                time.sleep(0.002)
        first = mapped(process.pid)
        time.sleep(settle_s)
        return first, mapped(process.pid)
    finally:
        stop(process)


def mapped_rows(args, where):
    kinds = [("station", args.executable, False)]
    if args.baseline:
        kinds.append(("baseline", args.baseline, False))
    if args.bare:
        kinds.append(("bare window", args.bare, True))
    seen = {name: [] for name, _, _ in kinds}
    for _ in range(args.runs):
        for name, executable, bare in kinds:
            with tempfile.TemporaryDirectory(prefix="mapped-") as home:
                seen[name].append(read_start(executable, home, args.display, bare, args.settle))
    for name, _, _ in kinds:
        runs = seen[name]
        for moment, index in (("first frame", 0), ("%.0f s later" % args.settle, 1)):
            libs = [len(r[index][0]) for r in runs]
            rss = [r[index][1] for r in runs]
            print("%-12s %-12s (%s)  libraries median %3d (%s)   RSS median %6.1f MB (%s)" % (
                name, moment, where, statistics.median(libs), " ".join(str(v) for v in libs),
                statistics.median(rss), " ".join("%.1f" % v for v in rss)))
    if args.list:
        for name, _, _ in kinds:
            print("== %s, first frame" % name)
            for lib in sorted(seen[name][0][0][0]):
                print("   " + lib)


def start_bare_shown(executable, home, display, limit_s=30.0):
    """Seconds from process start to the bare window's own word (--stay) that its first
    frame is swapped: the same mark as the station's, without the exit that
    start_bare's figure includes."""
    started = time.time()
    process = subprocess.Popen(WITHOUT_NETWORK + [os.path.abspath(executable), "--stay"], env=environment(home, display),
                               cwd=home, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if process.stdout.readline().strip() != "shown":
            raise RuntimeError("the bare window ended before its first frame")
        return time.time() - started
    finally:
        stop(process)


def row(name, values):
    print("%-38s median %.3f s   runs %s" % (name, statistics.median(values), " ".join("%.3f" % v for v in values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("executable", help="the station executable")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--display", help="an X display instead of the offscreen platform")
    parser.add_argument("--bare", help="the bare window (bare_quick_window) to time beside it")
    parser.add_argument("--baseline", help="another build of the station, timed alternately with it")
    parser.add_argument("--mapped", action="store_true", help="libraries mapped and RSS instead of times")
    parser.add_argument("--settle", type=float, default=3.0, help="with --mapped: the second reading's delay, s")
    parser.add_argument("--list", action="store_true", help="with --mapped: list each one's libraries")
    parser.add_argument("--phases", action="store_true", help="also the median of each phase of the station's starts")
    args = parser.parse_args()
    where = "X display %s" % args.display if args.display else "offscreen"
    if args.mapped:
        mapped_rows(args, where)
        return 0

    stations = [("", args.executable)] + ([("baseline, ", args.baseline)] if args.baseline else [])
    fresh = {name: [] for name, _ in stations}
    second = {name: [] for name, _ in stations}
    fresh_phases = {name: [] for name, _ in stations}
    second_phases = {name: [] for name, _ in stations}
    bare = []
    bare_second = []
    bare_shown = []
    bare_shown_second = []
    for _ in range(args.runs):
        for name, executable in stations:
            with tempfile.TemporaryDirectory(prefix="startup-") as home:
                fresh[name].append(start_station(executable, home, args.display, phases=fresh_phases[name]))
                # The second start reads the folder (database, settings, caches) the first
                # one left; its own line is looked for in a log started anew.
                os.remove(find_log(home))
                second[name].append(start_station(executable, home, args.display, phases=second_phases[name]))
        if args.bare:
            # The same two starts as the station's: over a new folder (mesa's shader cache
            # and Qt's pipeline cache empty), then over the one it left.
            with tempfile.TemporaryDirectory(prefix="startup-bare-") as home:
                bare.append(start_bare(args.bare, home, args.display))
                bare_second.append(start_bare(args.bare, home, args.display))
            with tempfile.TemporaryDirectory(prefix="startup-bare-") as home:
                bare_shown.append(start_bare_shown(args.bare, home, args.display))
                bare_shown_second.append(start_bare_shown(args.bare, home, args.display))
    for name, _ in stations:
        row("%sfresh folder (%s)" % (name, where), fresh[name])
        row("%ssecond start (%s)" % (name, where), second[name])
        if args.phases:
            for kind, runs in (("fresh", fresh_phases[name]), ("second", second_phases[name])):
                print("  %s%s, phases (median ms): %s" % (name, kind, ", ".join(
                    "%s %s" % (label, median_ms([r[i] for r in runs])) for i, (label, _) in enumerate(PHASES))))
    if bare:
        row("bare window, fresh folder (%s)" % where, bare)
        row("bare window, second start (%s)" % where, bare_second)
        row("bare, to its first frame, fresh (%s)" % where, bare_shown)
        row("bare, to its first frame, second (%s)" % where, bare_shown_second)
    return 0


if __name__ == "__main__":
    sys.exit(main())

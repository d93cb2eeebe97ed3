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
Prints one row per kind of start with the median and every run, in seconds, and for each
station the second starts' time to the log's first line (its shared libraries loaded, the
application and the logger made: where a library linked for nothing costs).

With --loader, each start gives the dynamic loader's own time before main (LD_DEBUG=statistics,
in cycles): what mapping and relocating the linked libraries costs, apart from the rest.
With --phases, also where each start went, from the station's own log lines: process
start to its first line, the services' start, the window's load up to its first exposure,
and that first frame.

With --mapped, the starts are read rather than timed (fresh folders only): the shared
libraries mapped into the process (distinct files in /proc/PID/maps) and its resident set
(VmRSS), at its first frame and again --settle seconds later, for each executable given
(the bare window started with --stay, which says when its first frame is swapped).
The station loads SDL (for the gamepads) right after its first frame, so the first
reading, taken once the line is in the log, may already hold part of SDL's libraries; the
row "first frame, SDL apart" leaves out the libraries that only SDL's loading brings (those
its NEEDED closure names and neither the executable's nor, with --bare, the bare window's
first frame maps), which makes that reading the same whether SDL came before it or not. Each row gives its ratio to the bare window's.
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


def shown_time(log, text=SHOWN):
    """The local time of the first line holding the text ("window shown"; "": the log's
    first line), or None."""
    return line_times(log, [text]).get(text)


# The lines that end each phase of a start, in order: the first line of all, the services'
# last start-up line, the window's first exposure, its first frame.
PHASES = [("to the first log line", ""), ("services", "All services started"),
          ("window load", "Application resumed"), ("first frame", SHOWN)]


def line_times(log, texts=None):
    """The local time of the first line holding each text ("": the first line); the
    phases' texts when none are given."""
    texts = [text for _, text in PHASES] if texts is None else texts
    found = {}
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = LINE_TIME.match(line)
                if not m:
                    continue
                for text in texts:
                    if text not in found and text in line:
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
    """Seconds from process start to the station's first frame, and to its log's first
    line (the libraries loaded, the application and the logger made); each phase's
    seconds are appended to phases when given."""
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
                return shown - started, shown_time(log, "") - started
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


def needed_closure(path):
    """The real paths of the shared libraries the dynamic loader maps for the file, by ldd."""
    out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    return {os.path.realpath(m.group(1)) for m in re.finditer(r"=> (/\S+)", out)}


def sdl_only(executable):
    """The libraries that SDL's loading maps into the executable and its own links do not."""
    sdl = [p for p in ("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0")
           if os.path.exists(p)]
    if not sdl:
        return set()
    return ({os.path.realpath(sdl[0])} | needed_closure(sdl[0])) - needed_closure(os.path.abspath(executable))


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


def started_kinds(args):
    """(name, executable, is the bare window) of each program the starts alternate over."""
    kinds = [("station", args.executable, False)]
    if args.baseline:
        kinds.append(("baseline", args.baseline, False))
    if args.bare:
        kinds.append(("bare window", args.bare, True))
    return kinds


LOADER_TIME = re.compile(r"total startup time in dynamic loader: (\d+) cycles")


def loader_cycles(executable, home, display, bare, limit_s=30.0):
    """The dynamic loader's own time (LD_DEBUG=statistics) for the executable, in cycles:
    mapping and relocating its shared libraries before main. unshare execs the program in
    place, so the last such line of the process is the program's."""
    env = environment(home, display)
    env["LD_DEBUG"] = "statistics"
    with tempfile.TemporaryFile(mode="w+") as err:
        process = subprocess.Popen(WITHOUT_NETWORK + [os.path.abspath(executable)], env=env, cwd=home,
                                   stdout=subprocess.DEVNULL, stderr=err, text=True)
        try:
            deadline = time.time() + limit_s
            while time.time() < deadline and process.poll() is None:
                if not bare and find_log(home) and shown_time(find_log(home)) is not None:
                    break
                time.sleep(0.005)
        finally:
            stop(process)
        err.seek(0)
        found = LOADER_TIME.findall(err.read())
    if not found:
        raise RuntimeError("no loader statistics from %s" % executable)
    return int(found[-1])


def alternate(args, kinds, read):
    """read(executable, fresh home, display, is bare) for each kind, args.runs rounds of
    them in turn; the readings by kind's name."""
    seen = {name: [] for name, _, _ in kinds}
    for _ in range(args.runs):
        for name, executable, bare in kinds:
            with tempfile.TemporaryDirectory(prefix="start-") as home:
                seen[name].append(read(executable, home, args.display, bare))
    return seen


def loader_rows(args, where):
    kinds = started_kinds(args)
    cycles = alternate(args, kinds, loader_cycles)
    for name, _, _ in kinds:
        print("%-12s dynamic loader (%s)  median %.2f M cycles   runs %s" % (
            name, where, statistics.median(cycles[name]) / 1e6, " ".join("%.2f" % (v / 1e6) for v in cycles[name])))


def mapped_rows(args, where):
    kinds = started_kinds(args)
    seen = alternate(args, kinds, lambda executable, home, display, bare:
                     read_start(executable, home, display, bare, args.settle))
    # What the platform maps for any window (the xcb plugin's X11 libraries, which SDL's
    # closure names too) is no part of SDL's loading; the bare window never loads SDL.
    platform = set().union(*(r[0][0] for r in seen["bare window"])) if args.bare else set()
    apart = {name: set() if bare else sdl_only(executable) - platform for name, executable, bare in kinds}
    moments = (("first frame", 0, False), ("first frame, SDL apart", 0, True), ("%g s later" % args.settle, 1, False))
    readings = {}  # (name, moment): (libraries of each run, RSS of each run)
    for name, _, _ in kinds:
        for moment, index, sdl_apart in moments:
            runs = seen[name]
            readings[(name, moment)] = ([len(r[index][0] - apart[name]) if sdl_apart else len(r[index][0]) for r in runs],
                                        [r[index][1] for r in runs])
    for name, _, _ in kinds:
        for moment, _, _ in moments:
            libs, rss = readings[(name, moment)]
            lib_median, rss_median = statistics.median(libs), statistics.median(rss)
            ratio = ""
            if args.bare and name != "bare window":
                bare_libs, bare_rss = readings[("bare window", moment)]
                ratio = "   to the bare window %.2fx libraries, %.2fx RSS" % (
                    lib_median / statistics.median(bare_libs), rss_median / statistics.median(bare_rss))
            print("%-12s %-23s (%s)  libraries median %3d (%s)   RSS median %6.1f MB (%s)%s" % (
                name, moment, where, lib_median, " ".join(str(v) for v in libs),
                rss_median, " ".join("%.1f" % v for v in rss), ratio))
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
    parser.add_argument("--loader", action="store_true", help="the dynamic loader's own time instead of start times")
    parser.add_argument("--phases", action="store_true", help="also the median of each phase of the station's starts")
    args = parser.parse_args()
    where = "X display %s" % args.display if args.display else "offscreen"
    if args.mapped:
        mapped_rows(args, where)
        return 0
    if args.loader:
        loader_rows(args, where)
        return 0

    stations = [("", args.executable)] + ([("baseline, ", args.baseline)] if args.baseline else [])
    fresh = {name: [] for name, _ in stations}
    second = {name: [] for name, _ in stations}
    first_line = {name: [] for name, _ in stations}
    fresh_phases = {name: [] for name, _ in stations}
    second_phases = {name: [] for name, _ in stations}
    bare = []
    bare_second = []
    bare_shown = []
    bare_shown_second = []
    for _ in range(args.runs):
        for name, executable in stations:
            with tempfile.TemporaryDirectory(prefix="startup-") as home:
                fresh[name].append(start_station(executable, home, args.display,
                                                 phases=fresh_phases[name])[0])
                # The second start reads the folder (database, settings, caches) the first
                # one left; its own line is looked for in a log started anew.
                os.remove(find_log(home))
                shown, line = start_station(executable, home, args.display, phases=second_phases[name])
                second[name].append(shown)
                first_line[name].append(line)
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
        row("%ssecond, to the log's first line" % name, first_line[name])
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

#!/usr/bin/env python3
"""What the real station costs while it stands still, where the field puts it: a default
route but no tile server (or name server) answering. Run as root.

The script makes a network namespace whose only way out is a default route to a veth peer
in a second namespace that forwards nothing and answers nothing (every packet to an outside
address is dropped there, silently: no reset, no unreachable), with a name server address
behind that route; it removes both namespaces when done. Nothing leaves the machine.

Each run starts the station (and, with --bare, the bare Qt Quick window) in that namespace
on a fresh application folder, headless (QT_QPA_PLATFORM=offscreen) or, with --xvfb :N,
on a virtual X screen it starts itself, and reads from /proc:
- loop gap: the longest time the main thread spent between two returns to its event
  loop's poll over the first --gap-seconds after the first frame (strace of poll/ppoll,
  its own overhead included: an upper bound), in a start of its own;
- gst: the shared libraries of GStreamer mapped, and all shared libraries mapped;
- cpu: the process's CPU time over --seconds of stillness after --settle seconds, in per
  cent of one core; wake-ups: the main thread's and the whole process's voluntary
  context switches per second over the same time (a thread that sleeps and is woken
  switches once), and each thread's by its name (a pool's threads together; a thread
  that ends meanwhile is left out);
- frames: the frames the window showed per second over the same time, when the frame
  counter (--frame-shim, the bench target frame_count_shim, preloaded) is given; a
  still screen shows none;
- rss: the resident set after --idle seconds.

  sudo bench/window/quiet_station.py build/kelvane/app/shell/kelvane \\
      [--bare build/bench/window/bare_quick_window] [--xvfb :61] [--runs 1] [--netns speed-quiet] \\
      [--frame-shim build/bench/window/libframe_count_shim.so]
"""

import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_time import environment, find_log, shown_time  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
STRACE_LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s")
DURATION = re.compile(r"<(\d+\.\d+)>\s*$")


def sh(*args, check=True):
    return subprocess.run(list(args), check=check, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class DeadEndNetwork:
    """A namespace whose default route leads to a peer that drops everything (or, with
    route=False, a namespace with a loopback only, where every outside address fails at
    once: the station's figures without what its requests to a silent server cost)."""

    def __init__(self, name, route=True):
        self.route = route
        self.name = name
        self.sink = name + "-sink"
        self.resolv_dir = "/etc/netns/" + name

    def __enter__(self):
        self.__exit__()
        sh("ip", "netns", "add", self.name)
        sh("ip", "netns", "add", self.sink)
        sh("ip", "-n", self.name, "link", "set", "lo", "up")
        if not self.route:
            return self
        sh("ip", "-n", self.name, "link", "add", "out0", "type", "veth", "peer", "name", "in0", "netns", self.sink)
        sh("ip", "-n", self.name, "addr", "add", "10.253.0.2/30", "dev", "out0")
        sh("ip", "-n", self.name, "link", "set", "out0", "up")
        sh("ip", "-n", self.name, "route", "add", "default", "via", "10.253.0.1")
        sh("ip", "-n", self.sink, "addr", "add", "10.253.0.1/30", "dev", "in0")
        sh("ip", "-n", self.sink, "link", "set", "in0", "up")
        # A new namespace forwards nothing and, not forwarding, sends no unreachable back.
        sh("ip", "netns", "exec", self.sink, "sysctl", "-q", "-w", "net.ipv4.ip_forward=0")
        os.makedirs(self.resolv_dir, exist_ok=True)
        with open(os.path.join(self.resolv_dir, "resolv.conf"), "w") as f:
            f.write("nameserver 192.0.2.53\n")  # behind the dead end too
        return self

    def __exit__(self, *exc):
        sh("ip", "netns", "del", self.name, check=False)
        sh("ip", "netns", "del", self.sink, check=False)
        shutil.rmtree(self.resolv_dir, ignore_errors=True)

    def command(self, argv):
        return ["ip", "netns", "exec", self.name] + argv


def stat_fields(path):
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    fields = stat_fields("/proc/%d/stat" % pid)
    return (int(fields[11]) + int(fields[12])) / TICKS


def voluntary_switches(status_path):
    with open(status_path) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def thread_switches(pid):
    """Voluntary switches by thread id, with each thread's name (the main thread's as
    "(main)")."""
    counts = {}
    for task in glob.glob("/proc/%d/task/*" % pid):
        tid = os.path.basename(task)
        try:
            with open(os.path.join(task, "comm")) as f:
                name = f.read().strip()
            counts[tid] = ("(main)" if tid == str(pid) else name, voluntary_switches(os.path.join(task, "status")))
        except OSError:
            continue  # a thread that ended meanwhile
    return counts


def switches_between(before, after):
    """The main thread's, the process's and each thread name's switches from one
    thread_switches() to the next (threads of one name, such as a pool's, summed). A
    thread that started in between counts from zero; one that ended in between is left
    out (its last switches are lost: a pool's thread that expires)."""
    by_name = {}
    for tid, (name, n) in after.items():
        by_name[name] = by_name.get(name, 0) + n - (before[tid][1] if tid in before else 0)
    return by_name.get("(main)", 0), sum(by_name.values()), by_name


def mapped_libraries(pid):
    libs = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and ".so" in parts[5]:
                libs.add(parts[5].strip())
    return libs


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def longest_loop_gap(trace_path, main_tid, start, end):
    """Longest time from a poll's return to the main thread's next poll, within [start, end]."""
    longest = 0.0
    returned = None

    def entered(t):
        nonlocal longest, returned
        if returned is not None and start <= returned <= end:
            longest = max(longest, t - returned)
        returned = None

    with open(trace_path, errors="replace") as f:
        for line in f:
            m = STRACE_LINE.match(line)
            if not m or int(m.group(1)) != main_tid:
                continue
            t = float(m.group(2))
            if "<unfinished" in line:
                entered(t)
            elif "resumed>" in line:
                returned = t
            else:
                entered(t)
                d = DURATION.search(line)
                returned = t + (float(d.group(1)) if d else 0.0)
    return longest


def measure(net, executable, display, args, station):
    row = run(net, executable, display, args, station, traced=False)
    if station:
        row["gap_ms"] = run(net, executable, display, args, station, traced=True)["gap_ms"]
    return row


def run(net, executable, display, args, station, traced):
    """One start on a fresh folder: the still figures, or (traced) the longest loop gap
    alone, strace slowing the process and waking it at every poll."""
    home = tempfile.mkdtemp(prefix="quiet-")
    trace = os.path.join(home, "poll.trace")
    env = environment(home, display)
    frames = os.path.join(home, "frames")
    if args.frame_shim and not traced:
        env["LD_PRELOAD"] = os.path.abspath(args.frame_shim)
        env["KELVANE_FRAME_COUNT_FILE"] = frames
    argv = [os.path.abspath(executable)] + ([] if station else ["--stay"])
    if traced:
        argv = ["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=poll,ppoll", "-ttt", "-T", "-o", trace] + argv
    process = subprocess.Popen(net.command(["env"] + ["%s=%s" % kv for kv in env.items()] + argv), cwd=home,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = None
    try:
        deadline = time.time() + 30
        shown = None
        while time.time() < deadline and shown is None:
            if process.poll() is not None:
                raise RuntimeError("%s ended before its first frame" % executable)
            if pid is None:
                pid = find_pid(process.pid, os.path.basename(executable))
            if station:
                log = find_log(home)
                shown = shown_time(log) if log else None
            elif pid is not None:
                time.sleep(2.0)  # the bare window has no log: its first frame is long shown
                shown = time.time()
            time.sleep(0.02)
        if shown is None or pid is None:
            raise RuntimeError("no first frame within 30 s")
        if traced:
            time.sleep(max(0.0, shown + args.gap_seconds + 0.5 - time.time()))
            return {"gap_ms": 1000.0 * longest_loop_gap(trace, pid, shown, shown + args.gap_seconds)}
        time.sleep(max(0.0, shown + args.settle - time.time()))
        cpu0, threads0, t0, f0 = cpu_seconds(pid), thread_switches(pid), time.monotonic(), frame_count(frames)
        time.sleep(args.seconds)
        cpu1, threads1, t1, f1 = cpu_seconds(pid), thread_switches(pid), time.monotonic(), frame_count(frames)
        main, total, by_name = switches_between(threads0, threads1)
        time.sleep(max(0.0, shown + args.idle - time.time()))
        libs = mapped_libraries(pid)
        row = {
            "cpu": 100.0 * (cpu1 - cpu0) / (t1 - t0),
            "main_wakeups": main / (t1 - t0),
            "all_wakeups": total / (t1 - t0),
            "rss": rss_mb(pid),
            "libs": len(libs),
            "gst": len([l for l in libs if "gst" in os.path.basename(l)]),
            "threads": {name: n / (t1 - t0) for name, n in by_name.items()},
        }
        if args.frame_shim:
            row["frames"] = (f1 - f0) / (t1 - t0)
        return row
    finally:
        # The station itself (strace, when it is asked to end, leaves its tracee running),
        # then what started it.
        if pid is not None:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            if pid is not None:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)


def frame_count(path):
    """The frames the preloaded counter has seen: one byte of its file each."""
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def find_pid(parent, name):
    """The pid of the executable started under ip netns exec and env (which exec it), or
    strace (which forks it)."""
    try:
        with open("/proc/%d/comm" % parent) as f:
            if f.read().strip() == name[:15]:
                return parent
    except OSError:
        pass
    for _ in range(3):
        out = subprocess.run(["pgrep", "-P", str(parent)], capture_output=True, text=True).stdout.split()
        for child in out:
            try:
                with open("/proc/%s/comm" % child) as f:
                    if f.read().strip() == name[:15]:
                        return int(child)
            except OSError:
                continue
        for child in out:
            found = find_pid(int(child), name)
            if found:
                return found
        return None
    return None


def report(label, rows):
    def med(key):
        values = [r[key] for r in rows if key in r]
        return statistics.median(values) if values else float("nan")

    text = ("%-28s cpu %5.2f %% of a core   wake-ups/s main %5.1f all %5.1f   rss %6.1f MB   libraries %3d"
            "   gstreamer %d" % (label, med("cpu"), med("main_wakeups"), med("all_wakeups"), med("rss"),
                                 med("libs"), med("gst")))
    if any("frames" in r for r in rows):
        text += "   frames/s %4.2f" % med("frames")
    if any("gap_ms" in r for r in rows):
        text += "   longest loop gap %5.0f ms" % med("gap_ms")
    print(text + "   (median of %d)" % len(rows), flush=True)
    names = sorted({name for r in rows for name in r.get("threads", {})})
    per_thread = {name: statistics.median([r["threads"].get(name, 0.0) for r in rows if "threads" in r])
                  for name in names}
    busy = sorted(((rate, name) for name, rate in per_thread.items() if rate >= 0.05), reverse=True)
    if busy:
        print("    wake-ups/s by thread: " + ", ".join("%s %.2f" % (name, rate) for rate, name in busy), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("executables", nargs="+", help="station builds to compare (each run alternates them)")
    parser.add_argument("--bare", help="the bare Qt Quick window, measured alike")
    parser.add_argument("--xvfb", help="a display number to start a virtual X screen on, e.g. :61")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after the first frame before measuring")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=60.0, help="seconds after the first frame to read the RSS")
    parser.add_argument("--gap-seconds", type=float, default=10.0)
    parser.add_argument("--netns", default="speed-quiet")
    parser.add_argument("--frame-shim", help="the frame counter to preload (bench target frame_count_shim)")
    parser.add_argument("--no-route", action="store_true",
                        help="a loopback only, no default route: outside addresses fail at once")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root: the script makes network namespaces")

    xvfb = None
    if args.xvfb:
        xvfb = subprocess.Popen(["Xvfb", args.xvfb, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    where = "X display %s" % args.xvfb if args.xvfb else "offscreen"
    try:
        with DeadEndNetwork(args.netns, route=not args.no_route) as net:
            targets = [(e, True) for e in args.executables] + ([(args.bare, False)] if args.bare else [])
            rows = {t: [] for t in targets}
            for _ in range(args.runs):
                for t in targets:
                    rows[t].append(measure(net, t[0], args.xvfb, args, t[1]))
            print("still station, %s, %s:" % (where, "a loopback only (every outside address fails at once)"
                                               if args.no_route else
                                               "tile and name servers behind a route that answers nothing"))
            for t in targets:
                report(t[0], rows[t])
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What the still station costs while its tile servers never answer, as in the field
behind a link without an uplink: the real station executable on the main flight screen
with no aircraft, in a network namespace whose default route leads to a peer that drops
every packet.

The script makes the namespace and removes it again: the station's namespace
tiles-still-<pid> holds one end of a veth pair, whose other end sits in tiles-sink-<pid>;
the default route goes to 192.168.168.1 through a permanent neighbour entry whose
hardware address no interface has, so the sink drops every frame and nothing answers,
not even with an error. The tile servers' names resolve (the namespace's own hosts file,
/etc/netns/tiles-still-<pid>/hosts) to that address, and so does the name server of its
resolv.conf: every tile request waits until its own time-out. Nothing leaves the two
namespaces. With --unresolved the names are not in the hosts file, and the lookups wait
for the silent name server instead.

After a settling time the process is measured over --seconds: its CPU share of one core
(every thread, from /proc), and its wake-ups a second (context switches: those of the
main thread, and those of every thread that lived through the whole measurement). With
--perf, the main thread is also sampled (perf record) and the share of its samples under
the tile code (the map's tile layer, the tile client, the network manager) is printed.
Runs headless (QT_QPA_PLATFORM=offscreen) unless --display is given (an X display, for
example a virtual one: Xvfb :45).

  sudo bench/window/unanswered_tiles_cost.py build/kelvane/app/shell/kelvane [--runs 3]
      [--seconds 20] [--settle 10] [--display :45] [--perf] [--baseline /path/to/other/kelvane]

With --baseline, another build of the station (the one before a change) is measured in
the same way, its runs alternating with the executable's so that both see the same
machine. Needs root and the ip tool. Prints one row per executable: the median and every
run of the CPU share, the main thread's wake-ups and the process's wake-ups a second.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle_cost import cpu_seconds, shown_station  # noqa: E402
GATEWAY = "192.168.168.1"
STATION = "192.168.168.5"  # the station's default network_interface_ip: its link is up as in the field
NOBODY_MAC = "02:00:00:00:00:01"
TILE_HOSTS = ["server.arcgisonline.com", "a.elevation.kelvane.net", "b.elevation.kelvane.net",
              "c.elevation.kelvane.net", "elevation.kelvane.net"]
# Function names whose presence in a main-thread sample's call chain makes it the tile code's.
TILE_FRAMES = ("RasterTileLayer", "TileHttpClient", "BaseMapTileSource", "TileDecoding", "QNetworkAccessManager",
               "QNetworkReply", "QHttpNetwork", "QHttp2", "QNetworkAccessCache", "QHostInfo")


def ip(*args):
    subprocess.run(["ip", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class SilentUplink:
    def __init__(self, resolve_tile_hosts):
        pid = os.getpid()
        self.station = "tiles-still-%d" % pid
        self.sink = "tiles-sink-%d" % pid
        self.etc = "/etc/netns/%s" % self.station
        self.resolve = resolve_tile_hosts

    def __enter__(self):
        try:
            ip("netns", "add", self.station)
            ip("netns", "add", self.sink)
            ip("link", "add", "tst%d" % os.getpid(), "netns", self.station, "type", "veth", "peer", "name",
               "tsk%d" % os.getpid(), "netns", self.sink)
            ip("-n", self.station, "link", "set", "lo", "up")
            ip("-n", self.sink, "link", "set", "lo", "up")
            ip("-n", self.station, "addr", "add", STATION + "/24", "dev", "tst%d" % os.getpid())
            ip("-n", self.station, "link", "set", "tst%d" % os.getpid(), "up")
            ip("-n", self.sink, "link", "set", "tsk%d" % os.getpid(), "up")
            ip("-n", self.station, "neigh", "add", GATEWAY, "lladdr", NOBODY_MAC, "dev", "tst%d" % os.getpid(),
               "nud", "permanent")
            ip("-n", self.station, "route", "add", "default", "via", GATEWAY)
            os.makedirs(self.etc, exist_ok=True)
            with open(os.path.join(self.etc, "hosts"), "w") as f:
                f.write("127.0.0.1 localhost\n")
                if self.resolve:
                    f.write("%s %s\n" % (GATEWAY, " ".join(TILE_HOSTS)))
            with open(os.path.join(self.etc, "resolv.conf"), "w") as f:
                f.write("nameserver %s\n" % GATEWAY)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        for name in (self.station, self.sink):
            subprocess.run(["ip", "netns", "delete", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.etc, ignore_errors=True)


def switches(pid):
    """Context switches by thread id, of every thread of the process now."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                n = 0
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        n += int(line.split()[1])
                out[int(tid)] = n
        except OSError:
            pass
    return out


def tile_share(perf_data):
    """Share of the sampled call chains that pass through the tile code, in per cent."""
    script = subprocess.run(["perf", "script", "-i", perf_data], capture_output=True, text=True).stdout
    samples, tiles = 0, 0
    for chain in script.split("\n\n"):
        if not chain.strip():
            continue
        samples += 1
        if any(frame in chain for frame in TILE_FRAMES):
            tiles += 1
    return 100.0 * tiles / samples if samples else 0.0, samples


def measure(executable, ns, display, settle_s, seconds, perf):
    with tempfile.TemporaryDirectory(prefix="unanswered-") as home:
        with shown_station(["ip", "netns", "exec", ns, os.path.abspath(executable)], home, display) as process:
            time.sleep(settle_s)
            pid = process.pid  # ip netns exec runs the station in its own process
            recorder = None
            perf_data = os.path.join(home, "perf.data")
            if perf:
                recorder = subprocess.Popen(["perf", "record", "-q", "-g", "-F", "499", "-t", str(pid), "-o", perf_data,
                                             "--", "sleep", str(seconds)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cpu0, sw0, t0 = cpu_seconds(pid), switches(pid), time.monotonic()
            time.sleep(seconds)
            cpu1, sw1, t1 = cpu_seconds(pid), switches(pid), time.monotonic()
            elapsed = t1 - t0
            both = set(sw0) & set(sw1)
            result = {
                "cpu": 100.0 * (cpu1 - cpu0) / elapsed,
                "main": (sw1.get(pid, 0) - sw0.get(pid, 0)) / elapsed,
                "all": sum(sw1[t] - sw0[t] for t in both) / elapsed,
            }
            if recorder:
                recorder.wait()
                result["tiles"], result["samples"] = tile_share(perf_data)
            return result


def row(label, runs):
    def column(key, unit):
        values = [r[key] for r in runs]
        return "%s median %.2f %s (%s)" % (key, statistics.median(values), unit, " ".join("%.2f" % v for v in values))
    parts = [column("cpu", "% of a core"), column("main", "wake-ups/s"), column("all", "wake-ups/s")]
    if "tiles" in runs[0]:
        parts.append(column("tiles", "% of the main thread's samples"))
        parts.append(column("samples", "samples"))
    return "%-12s %s" % (label, "   ".join(parts))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("executable")
    parser.add_argument("--baseline")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--display")
    parser.add_argument("--perf", action="store_true")
    parser.add_argument("--unresolved", action="store_true")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root to make the network namespaces", file=sys.stderr)
        return 2
    builds = [("station", args.executable)] + ([("baseline", args.baseline)] if args.baseline else [])
    results = {label: [] for label, _ in builds}
    with SilentUplink(not args.unresolved) as uplink:
        for _ in range(args.runs):
            for label, executable in builds:
                results[label].append(measure(executable, uplink.station, args.display, args.settle, args.seconds,
                                              args.perf))
    where = "X display %s" % args.display if args.display else "offscreen"
    print("still flight screen, tile servers unanswered (%s, %s), %g s after %g s" %
          (where, "names unresolved" if args.unresolved else "names resolved", args.seconds, args.settle))
    for label, _ in builds:
        print(row(label, results[label]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

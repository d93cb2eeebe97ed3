#!/usr/bin/env python3
"""The software scene graph's video picture as the station shows it: the time from a
complete 1080p H.264 frame to the window frame that shows it, above bare decode
(bench_video_picture), and the busy flight screen's GUI share with the video as its
main view (busy_window_bench) against the bare picture's while the same clip plays.

Offscreen by default; --display :N runs both on that X display (xcb; start the virtual X
screen first, e.g. `Xvfb :N -screen 0 1280x800x24`). Each build given (a folder holding
bench_video_picture and busy_window_bench, or a build tree) is run --runs times,
alternating with the others, pinned with --cores; the medians are printed per build.

The busy screen's GUI share is the station's own (busy_over_bare); with benchmarks built
before the aircraft's telemetry left the GUI thread, compare busy_with_telemetry_over_bare
with their busy_over_bare (and their busy_station_over_bare with today's busy_over_bare).

  bench/video_picture/picture_figures.py --cores 0,1 --runs 3 /tmp/before build
  bench/video_picture/picture_figures.py --cores 0,1 --display :51 /tmp/before build
"""
import argparse
import os
import re
import statistics
import subprocess
import sys


def binary(build, name):
    for sub in ("", "bench/video_picture", "bench/window"):
        path = os.path.join(build, sub, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    sys.exit(f"no {name} in {build}")


def counters(output, benchmark):
    """The user counters of the benchmark's line (its last run), as floats."""
    found = {}
    for line in output.splitlines():
        if line.startswith(benchmark):
            found = {k: float(v) for k, v in re.findall(r"(\w+)=([-\d.e+]+)", line)}
    return found


def run(cmd, env, cores):
    if cores:
        cmd = ["taskset", "-c", cores] + cmd
    done = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
    return done.stdout + done.stderr


def measure(build, env, cores):
    picture = run([binary(build, "bench_video_picture")], env, cores)
    window = counters(picture, "BM_FrameToWindow/")
    sleeping = counters(picture, "BM_FrameToWindowSleepingLoop/")
    bare = counters(picture, "BM_BareDecode")
    stream = counters(picture, "BM_StreamShare")
    busy = counters(run([binary(build, "busy_window_bench"), "--benchmark_filter=VideoMain"], env, cores),
                    "BM_BusyFlightScreenVideoMain")
    if not (window and sleeping and bare and stream and busy):
        sys.exit(f"{build}: a benchmark gave no figures")
    figures = {
        "added_p50_ms": window["p50_ms"] - bare["p50_ms"],
        "added_p99_ms": window["p99_ms"] - bare["p99_ms"],
        # The same with the event loop asleep between events, as the station's is.
        "sleeping_added_p50_ms": sleeping["p50_ms"] - bare["p50_ms"],
        "sleeping_added_p99_ms": sleeping["p99_ms"] - bare["p99_ms"],
        "bare_decode_p50_ms": bare["p50_ms"],
        "bare_gui_pct": stream["gui_share_pct"],
        "busy_gui_pct": busy["gui_cpu_percent"],
        "busy_over_bare": busy["gui_cpu_percent"] / stream["gui_share_pct"],
        "busy_frames_per_s": busy["frames_per_s"],
        # The busy screen's window shows 26 or 30 pictures a second from one run to the
        # next (the clip's timing against the aircraft's timers), and its GUI share goes
        # with it: the GUI thread's time per frame shown compares builds across that.
        "busy_gui_ms_per_frame": 10 * busy["gui_cpu_percent"] / busy["frames_per_s"],
    }
    if busy.get("aircraft_apart"):
        # The aircraft's telemetry is sent from the aircraft's own thread, and the GUI share
        # is the station's own. Benchmarks built before that sent it from the GUI thread:
        # the share with it added ("_with_telemetry") compares with their gui figures.
        with_telemetry = busy["gui_cpu_percent"] + busy["aircraft_telemetry_cpu_percent"]
        figures["busy_gui_with_telemetry_pct"] = with_telemetry
        figures["busy_with_telemetry_over_bare"] = with_telemetry / stream["gui_share_pct"]
    elif "station_gui_cpu_percent" in busy:
        # Less the aircraft's telemetry sending, which this benchmark does on the station's
        # GUI thread (the aircraft is another machine): the station's own share.
        figures["busy_station_gui_pct"] = busy["station_gui_cpu_percent"]
        figures["busy_station_over_bare"] = busy["station_gui_cpu_percent"] / stream["gui_share_pct"]
    if "render_cpu_percent" in busy:  # the scene graph's renders' share of it, where given
        figures["busy_render_ms_per_frame"] = 10 * busy["render_cpu_percent"] / busy["frames_per_s"]
    if "idle_renders_per_s" in busy:  # renders that swapped no frame, where counted
        figures["busy_idle_renders_per_s"] = busy["idle_renders_per_s"]
    if "gui_wakeups_per_frame" in busy and "gui_wakeups_per_s" in stream:
        # The GUI thread's wake-ups (voluntary context switches), where counted.
        figures["busy_gui_wakeups_per_frame"] = busy["gui_wakeups_per_frame"]
        figures["bare_gui_wakeups_per_frame"] = stream["gui_wakeups_per_s"] / stream["frames_per_s"]
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--display", help="an X display: the xcb platform there instead of offscreen")
    args = ap.parse_args()
    env = dict(os.environ)
    if args.display:
        env.update(QT_QPA_PLATFORM="xcb", DISPLAY=args.display)
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    results = {b: [] for b in args.builds}
    for i in range(args.runs):
        for b in args.builds:
            r = measure(b, env, args.cores)
            results[b].append(r)
            print(f"run {i + 1} {b}: " + " ".join(f"{k}={v:.2f}" for k, v in r.items()), flush=True)
    platform = f"xcb {args.display}" if args.display else "offscreen"
    print(f"medians of {args.runs} ({platform}, cores {args.cores}):")
    for b, rs in results.items():
        med = {k: statistics.median(r[k] for r in rs) for k in rs[0]}
        print(f"  {b}: " + " ".join(f"{k}={v:.2f}" for k, v in med.items()))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Start-up of the korvane tool: `korvane denoise x.txt -o y.txt` on 4,096
samples (the default method), timed beside a trivial program (/bin/true),
the tool's start-up alone (`korvane --version`) and the same denoise by
VisuShrink, all in one run, the cases taking turns so that the machine's
load falls on all of them alike.

  python3 bench/bench_tool_startup.py [--tool build/release/bin/korvane]
         [--baseline OTHER/bin/korvane] [--runs 40] [--samples 4096]

--baseline times a second build's tool in the same turns (before / after).
Per case: the median and the least wall time, the median CPU time (user +
system) and the page faults of one run, and how many shared libraries the
run loads (LD_DEBUG=libs, one extra run).
"""
import argparse
import math
import os
import random
import statistics
import subprocess
import tempfile
import time


def signal(n, seed=1):
    """A Doppler-like chirp at SNR 7 (sd of the signal / sigma)."""
    rng = random.Random(seed)
    t = [(i + 0.5) / n for i in range(n)]
    x = [math.sqrt(t_ * (1 - t_)) * math.sin(2.1 * math.pi / (t_ + 0.05)) for t_ in t]
    m = sum(x) / n
    sd = math.sqrt(sum((v - m) ** 2 for v in x) / n)
    return [v + sd / 7.0 * rng.gauss(0.0, 1.0) for v in x]


def run_once(argv, cwd):
    """Wall ms, CPU ms and minor faults of one run (os.wait4's usage)."""
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, ru = os.wait4(pid, 0)
    wall = (time.perf_counter() - t0) * 1e3
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)}: exit status {status}")
    return wall, (ru.ru_utime + ru.ru_stime) * 1e3, ru.ru_minflt


def libraries_loaded(argv, cwd):
    env = dict(os.environ, LD_DEBUG="libs")
    err = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    return len({line.split("calling init: ")[1].strip()
                for line in err.splitlines() if "calling init: " in line})


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", default="build/release/bin/korvane")
    ap.add_argument("--baseline", help="another build's korvane, timed in the same turns")
    ap.add_argument("--runs", type=int, default=40)
    ap.add_argument("--samples", type=int, default=4096)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="korvane-startup-")
    with open(os.path.join(work, "x.txt"), "w") as f:
        f.writelines(f"{v:.17g}\n" for v in signal(a.samples))
    tools = [("", os.path.abspath(a.tool))]
    if a.baseline:
        tools = [("before: ", os.path.abspath(a.baseline)), ("after: ", tools[0][1])]
    x, y = os.path.join(work, "x.txt"), os.path.join(work, "y.txt")
    cases = [("/bin/true", ["/bin/true"])]
    for label, tool in tools:
        cases += [(label + "korvane --version", [tool, "--version"]),
                  (label + "denoise --method visushrink", [tool, "denoise", x, "-o", y, "--method", "visushrink"]),
                  (label + "denoise (default)", [tool, "denoise", x, "-o", y])]
    for _, argv in cases:  # warm the page cache
        run_once(argv, work)
    results = {name: [] for name, _ in cases}
    for _ in range(a.runs):
        for name, argv in cases:
            results[name].append(run_once(argv, work))
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"korvane start-up, {a.samples} samples, {a.runs} runs per case taking turns (load {load})")
    print(f"{'case':40s} {'median ms':>10s} {'least ms':>9s} {'CPU ms':>7s} {'faults':>7s} {'libraries':>9s}")
    for name, argv in cases:
        r = results[name]
        wall = [v[0] for v in r]
        print(f"{name:40s} {statistics.median(wall):10.2f} {min(wall):9.2f} "
              f"{statistics.median(v[1] for v in r):7.2f} {statistics.median(v[2] for v in r):7.0f} "
              f"{libraries_loaded(argv, work):9d}")
    for f in os.listdir(work):
        os.remove(os.path.join(work, f))
    os.rmdir(work)


if __name__ == "__main__":
    main()

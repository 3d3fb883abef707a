#!/usr/bin/python3
"""Scale-out of the default denoiser: korvane.dask.denoise on a distributed
LocalCluster of 1, 2, 4 and 8 worker processes (one thread each), beside
korvane.denoise.denoise(..., workers=N) on N threads of one process, on the
same rows x n array of noisy signals; and what a Dask task, the scheduler and
moving a chunk cost, measured with trivial work.

usage (after a Release build, which assembles the package in build/release/python):
    /usr/bin/python3 python/bench/bench_dask_scaling.py --rows 20000          # the full 20,000 x 65,536 array
    /usr/bin/python3 python/bench/bench_dask_scaling.py --rows 128 --json out.json   # a quick run

The signals are made on the workers (Dask's random generator, plus a sine), so
the 10 GB array never exists in one place; each result is reduced to one
number per signal on the worker (the sum of the denoised samples), so the
client receives a few kilobytes. The generation alone is timed too and the
denoising time is reported without it. Every configuration runs in the same
invocation, so the machine's load falls on all alike.
"""

import argparse
import json
import os
import pickle
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--rows", type=int, default=20000, help="signals (default 20000)")
    p.add_argument("--n", type=int, default=65536, help="samples per signal (default 65536)")
    p.add_argument("--chunk", type=int, default=16, help="signals per chunk (default 16: 8 MB chunks at n = 65536)")
    p.add_argument("--workers", nargs="+", type=int, default=[1, 2, 4, 8], help="worker processes (default 1 2 4 8)")
    p.add_argument("--threads", nargs="+", type=int, default=[1, 2, 4, 8], help="threads in one process (default 1 2 4 8)")
    p.add_argument("--method", default=None, help="the method (default: the package's default)")
    p.add_argument("--build", default=os.path.join(ROOT, "build", "release"), help="build tree whose package to use")
    p.add_argument("--trivial-tasks", type=int, default=2000, help="no-op tasks for the per-task overhead")
    p.add_argument("--archive", type=float, default=1e7, help="recordings in the archive estimate (default 1e7)")
    p.add_argument("--persist-limit", type=float, default=2.0,
                   help="GB up to which the signals are made and kept on the workers before the timing (default 2); "
                        "a larger array is made inside the timed run and its generation time, measured apart, is "
                        "subtracted")
    p.add_argument("--json", help="write the figures here")
    return p.parse_args()


def _noop(i):
    return i


def _warm(n, method):
    import korvane.denoise as kd
    return float(kd.denoise(np.sin(np.arange(n, dtype=float)), method=method)[0])


def _first_sample(block):
    return block[:, :1]


def main():
    args = parse_args()
    pkg = os.path.join(args.build, "python")
    if os.path.isdir(pkg):
        sys.path.insert(0, pkg)
        # The workers are processes of their own: they find the same package.
        os.environ["PYTHONPATH"] = pkg + (os.pathsep + os.environ["PYTHONPATH"] if os.environ.get("PYTHONPATH") else "")
    import dask
    import dask.array as da
    import distributed
    import korvane
    import korvane.dask as kdask
    import korvane.denoise as kd

    method = args.method or kd.DEFAULT_METHOD
    rows, n, chunk = args.rows, args.n, args.chunk
    out = {"rows": rows, "n": n, "chunk": chunk, "method": method, "korvane": korvane.__version__,
           "korvane_path": os.path.dirname(korvane.__file__), "cpus": os.cpu_count(), "processes": {}, "threads": {}}
    print("korvane %s from %s; %s on %d x %d (chunks of %d signals, %.1f MB); %d CPUs, load %s" % (
        korvane.__version__, out["korvane_path"], method, rows, n, chunk, chunk * n * 8 / 1e6, os.cpu_count(),
        " ".join("%.1f" % v for v in os.getloadavg())))

    def make_array():
        t = np.arange(n) / n
        clean = 3.0 * np.sqrt(2) * np.sin(2 * np.pi * 40 * t)
        return da.random.RandomState(20270103).standard_normal((rows, n), chunks=(chunk, n)) + clean

    # ---- threads in one process ------------------------------------------------------------------------------------
    # The same signals as the cluster's (at most 256 of them, to bound memory).
    in_process = min(rows, 256)
    y = make_array()[:in_process].compute(scheduler="synchronous")
    kd.denoise(y[:1], method=method)  # the kernels for this length
    for w in args.threads:
        kd.denoise(y[:w], method=method, workers=w)  # each thread's kernels
        t0 = time.perf_counter()
        kd.denoise(y, method=method, workers=w)
        s = time.perf_counter() - t0
        out["threads"][w] = {"seconds": s, "signals_per_second": in_process / s}
        print("threads %2d: %6.2f s for %d signals, %7.2f signals/s" % (w, s, in_process, in_process / s), flush=True)
    del y

    # ---- worker processes ------------------------------------------------------------------------------------------
    with tempfile.TemporaryDirectory() as scratch:
        for w in args.workers:
            with dask.config.set({"distributed.worker.memory.target": False, "distributed.worker.memory.spill": False}), \
                    distributed.LocalCluster(n_workers=w, threads_per_worker=1, processes=True, host="127.0.0.1",
                                             dashboard_address=None, scheduler_port=0, local_directory=scratch,
                                             silence_logs=50) as cluster, \
                    distributed.Client(cluster, timeout=120) as client:
                client.wait_for_workers(w, timeout=120)
                # Each worker imports the package and builds its kernels for this length first.
                # (in its task thread, which keeps the kernels).
                warm = [client.submit(_warm, n, method, workers=[a], pure=False, allow_other_workers=False)
                        for a in client.scheduler_info()["workers"]]
                client.gather(warm)
                x = make_array()
                persisted = rows * n * 8 <= args.persist_limit * 1e9
                t0 = time.perf_counter()
                if persisted:
                    # The signals are made and kept on the workers first: the timing is the denoising's alone.
                    x = x.persist()
                    distributed.wait(x)
                else:
                    x.sum(axis=1).compute()
                gen = time.perf_counter() - t0
                t0 = time.perf_counter()
                kdask.denoise(x, method=method).sum(axis=1).compute()
                total = time.perf_counter() - t0
                net = total if persisted else max(total - gen, 1e-9)
                r = {"seconds": total, "generation_seconds": gen, "persisted": persisted,
                     "signals_per_second": rows / net}
                # The cost of a task with nothing in it, through the scheduler.
                k = args.trivial_tasks
                client.gather(client.map(_noop, range(100), pure=False))
                t0 = time.perf_counter()
                client.gather(client.map(_noop, range(k), pure=False))
                r["noop_task_ms"] = (time.perf_counter() - t0) / k * 1e3
                # A chunk-sized task that does nothing with its chunk (generation + scheduling + a reduction).
                blocks = x.numblocks[0]
                t0 = time.perf_counter()
                x.map_blocks(_first_sample, chunks=(chunk, 1)).sum().compute()
                r["chunk_task_ms"] = (time.perf_counter() - t0) / blocks * 1e3
                out["processes"][w] = r
                print("workers %2d: %6.2f s (generation %.2f s, %s), %7.2f signals/s; no-op task %.2f ms, "
                      "chunk task without denoising %.2f ms" % (w, total, gen, "before" if persisted else "within, subtracted",
                                                                 r["signals_per_second"],
                                                                 r["noop_task_ms"], r["chunk_task_ms"]), flush=True)
            # Moving a chunk: what a worker pays to send or receive one (pickle, protocol 5, in memory).
        block = np.random.default_rng(1).standard_normal((chunk, n))
        t0 = time.perf_counter()
        for _ in range(5):
            pickle.loads(pickle.dumps(block, protocol=5))
        out["pickle_chunk_ms"] = (time.perf_counter() - t0) / 5 * 1e3

    # ---- the figures -----------------------------------------------------------------------------------------------
    base_p = out["processes"].get(1, {}).get("signals_per_second")
    base_t = out["threads"].get(1, {}).get("signals_per_second")
    print("\n| workers | processes: signals/s | efficiency | threads: signals/s | efficiency |")
    print("|---:|---:|---:|---:|---:|")
    for w in sorted(set(args.workers) | set(args.threads)):
        p = out["processes"].get(w)
        t = out["threads"].get(w)
        if p and base_p:
            p["efficiency"] = p["signals_per_second"] / (w * base_p)
        if t and base_t:
            t["efficiency"] = t["signals_per_second"] / (w * base_t)
        print("| %d | %s | %s | %s | %s |" % (
            w, "%.2f" % p["signals_per_second"] if p else "-", "%.2f" % p["efficiency"] if p and base_p else "-",
            "%.2f" % t["signals_per_second"] if t else "-", "%.2f" % t["efficiency"] if t and base_t else "-"))
    if out["processes"]:
        # Worker-hours for the archive from each cluster's rate (worker-seconds per signal = workers / rate).
        chunk_ms = min(r["noop_task_ms"] for r in out["processes"].values())
        est = {"recordings": args.archive, "bytes": args.archive * n * 8.0, "tasks": args.archive / chunk,
               "compute_seconds_per_signal_one_thread": 1.0 / base_t if base_t else None,
               "task_overhead_seconds_per_signal": chunk_ms / 1e3 / chunk,
               "pickle_seconds_per_signal": out["pickle_chunk_ms"] / 1e3 / chunk, "worker_hours": {}}
        print("\nAn archive of %.3g recordings of %d samples (%.3g TB of float64, %.3g tasks of %d signals):" % (
            args.archive, n, est["bytes"] / 1e12, est["tasks"], chunk))
        for w, r in sorted(out["processes"].items()):
            wh = args.archive * (w / r["signals_per_second"]) / 3600.0
            est["worker_hours"][w] = wh
            print("  at the rate of %d worker%s: %.3g worker-seconds per signal, %.3g worker-hours" % (
                w, "s" if w > 1 else "", w / r["signals_per_second"], wh))
        print("Per signal: compute %.3g s on one thread; a task's scheduling overhead %.3g s (%.2f ms a no-op task, "
              "%d signals a task); pickling its share of a chunk %.3g s." % (
                  est["compute_seconds_per_signal_one_thread"] or float("nan"), est["task_overhead_seconds_per_signal"],
                  chunk_ms, chunk, est["pickle_seconds_per_signal"]))
        out["archive"] = est
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())

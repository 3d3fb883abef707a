"""The Python package's benchmark: the overhead of one call against
PyWavelets and against the C++ call, and batch denoising throughput on
threads and on a two-process Dask LocalCluster, beside PyWavelets with NumPy
doing the same rule.

usage (after a build with the benchmarks, which has the C++ timing program):
    cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF
    cmake --build build/bench -j6
    PYTHONPATH=build/bench/python /usr/bin/python3 python/bench/bench_python.py --build build/bench

Every figure is the best of several runs, all in one run of this script, so
that the machine's load falls on every contender alike.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import timeit
import warnings

import numpy as np

import korvane
import korvane.denoise as kd

try:
    import pywt
except ImportError:   # the comparison rows are left out
    pywt = None


def best_seconds(f, number, repeat):
    """The best time of one call of f, over `repeat` runs of `number` calls."""
    return min(timeit.repeat(f, number=number, repeat=repeat)) / number


def cxx_wavedec_us(build, n, levels, repeats):
    exe = os.path.join(build, "bin", "korvane_cxx_timing")
    out = subprocess.run([exe, "wavedec", str(n), str(levels), str(repeats)], check=True, capture_output=True,
                         text=True).stdout
    fields = dict(item.split("=") for item in out.split())
    return float(fields["construct_and_forward_us"]), float(fields["forward_us"])


def pywt_visushrink(x, wavelet="db4", level=4):
    """VisuShrink as korvane.denoise.visushrink's defaults compute it: dwt
    "sym", soft, sigma from the finest level, M all the coefficients."""
    c = pywt.wavedec(x, wavelet, "symmetric", level)
    M = sum(len(b) for b in c)
    sigma = np.median(np.abs(c[-1])) / 0.6745
    t = sigma * np.sqrt(2 * np.log(M))
    c[1:] = [pywt.threshold(d, t, "soft") for d in c[1:]]
    return pywt.waverec(c, wavelet, "symmetric")[:len(x)]


def pywt_visushrink_batch(x, wavelet="db4", level=4):
    """The same rule on the whole batch at once (PyWavelets' axis, NumPy's
    median along it): PyWavelets at its fastest."""
    c = pywt.wavedec(x, wavelet, "symmetric", level, axis=-1)
    M = sum(b.shape[-1] for b in c)
    sigma = np.median(np.abs(c[-1]), axis=-1, keepdims=True) / 0.6745
    t = sigma * np.sqrt(2 * np.log(M))
    c[1:] = [np.sign(d) * np.maximum(np.abs(d) - t, 0) for d in c[1:]]
    return pywt.waverec(c, wavelet, "symmetric", axis=-1)[..., :x.shape[-1]]


def overhead(build):
    rows = []
    x = np.random.default_rng(1).standard_normal(1024)
    ours = best_seconds(lambda: korvane.wavedec(x, "db4", "sym", 3), 2000, 7) * 1e6
    rows.append(("wavedec 1,024 samples, db4, 3 levels", "korvane.wavedec", ours))
    if pywt is not None:
        theirs = best_seconds(lambda: pywt.wavedec(x, "db4", "symmetric", 3), 2000, 7) * 1e6
        rows.append(("", "pywt.wavedec", theirs))
    n = 1 << 20
    big = np.random.default_rng(2).standard_normal(n)
    ours_big = best_seconds(lambda: korvane.wavedec(big, "db4", "sym", 3), 5, 7) * 1e6
    rows.append(("wavedec 2^20 samples, db4, 3 levels", "korvane.wavedec", ours_big))
    if build:
        whole, forward = cxx_wavedec_us(build, n, 3, 35)
        rows.append(("", "C++ (wavelet, transform, forward)", whole))
        rows.append(("", "C++ forward alone (transform reused)", forward))
    if pywt is not None:
        rows.append(("", "pywt.wavedec", best_seconds(lambda: pywt.wavedec(big, "db4", "symmetric", 3), 5, 7) * 1e6))
    print("\n## The overhead of one call (best time per call)\n")
    print("| case | call | time (us) |")
    print("|---|---|---|")
    for case, call, us in rows:
        print("| %s | %s | %.1f |" % (case, call, us))
    return rows


def batch(rows, n, cluster):
    rng = np.random.default_rng(3)
    t = np.linspace(0, 1, n)
    x = np.sin(2 * np.pi * (3 + (np.arange(rows) % 17))[:, None] * t) + 0.3 * rng.standard_normal((rows, n))
    cores = os.cpu_count() or 1
    results = []

    def rate(seconds):
        return rows / seconds

    reference = kd.visushrink(x, workers=1)
    for workers in (1, cores):
        s = best_seconds(lambda: kd.visushrink(x, workers=workers), 1, 3)
        results.append(("korvane.denoise.visushrink, workers=%d" % workers, rate(s)))
        assert np.array_equal(kd.visushrink(x, workers=workers), reference)
    if pywt is not None:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            sample = min(rows, 2000)
            s = best_seconds(lambda: [pywt_visushrink(x[i]) for i in range(sample)], 1, 3)
            results.append(("PyWavelets + NumPy, one signal at a time (loop)", sample / s))
            s = best_seconds(lambda: pywt_visushrink_batch(x), 1, 3)
            results.append(("PyWavelets + NumPy, the batch at once (axis=-1)", rate(s)))
            diff = np.max(np.abs(pywt_visushrink_batch(x[:50]) - reference[:50]))
            assert diff < 1e-10 * np.max(np.abs(reference[:50])), diff
    if cluster:
        results.extend(on_cluster(x, reference))
    print("\n## Batch denoising: %d signals x %d samples, VisuShrink (db4, 4 levels, dwt sym, soft)\n" % (rows, n))
    print("| how | signals per second |")
    print("|---|---|")
    for how, r in results:
        print("| %s | %.0f |" % (how, r))
    return results


def on_cluster(x, reference):
    import dask.array as da
    import distributed

    import korvane.dask as kdask

    out = []
    rows, n = x.shape
    with tempfile.TemporaryDirectory() as scratch:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, local_directory=scratch, silence_logs=50) as cluster, \
                distributed.Client(cluster) as client:
            chunk = 500
            # The signals on the workers first (not timed), as a cluster holds its data.
            d = client.persist(da.from_array(x, chunks=(chunk, n)))
            distributed.wait(d)
            distributed.wait(client.persist(kdask.denoise(d[:2], method="visushrink", level=3)))  # warm-up
            best = None
            for run in range(3):
                # A copy of its own each time (the same values): Dask would
                # otherwise hand back the result it already holds.
                d_run = client.persist(d + 0.0 * run)
                distributed.wait(d_run)
                t0 = time.perf_counter()
                y = client.persist(kdask.denoise(d_run, method="visushrink"))
                distributed.wait(y)
                s = time.perf_counter() - t0
                best = s if best is None else min(best, s)
                assert np.array_equal(y.compute(), reference)
                del y, d_run
            out.append(("korvane.dask.denoise, LocalCluster of 2 processes x 1 thread (data on the workers)",
                        rows / best))
            t0 = time.perf_counter()
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")   # Dask's note on a large graph: the data travel with it
                got = kdask.denoise(da.from_array(x, chunks=(chunk, n)), method="visushrink").compute()
            s = time.perf_counter() - t0
            out.append(("the same, from and back to the client's memory", rows / s))
            assert np.array_equal(got, reference)
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", help="the build tree with bin/korvane_cxx_timing (C++ baseline)")
    p.add_argument("--rows", type=int, default=10000)
    p.add_argument("--samples", type=int, default=4096)
    p.add_argument("--no-cluster", action="store_true", help="leave out the Dask LocalCluster")
    a = p.parse_args()
    print("korvane %s from %s, Python %s, %d cores" % (korvane.__version__, os.path.dirname(korvane.__file__),
                                                        sys.version.split()[0], os.cpu_count() or 1))
    overhead(a.build)
    batch(a.rows, a.samples, not a.no_cluster)


if __name__ == "__main__":
    main()

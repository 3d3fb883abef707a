#!/usr/bin/python3
"""Extension modes and n-dimensional transforms beside PyWavelets, in one
run: each round runs bench_modes_nd (Google Benchmark, real time) and then
the same transforms in PyWavelets (Debian's python3-pywt, best of 3), and
prints the medians over the rounds with their ratios as Markdown.

  /usr/bin/python3 bench/ndmodes_compare.py [--bin build/bench/bin] [--rounds 3]

The 256^3 wavedecn and waverecn run alone, each in its own process each
round, so their peak resident memory (peak_mb, the process's VmHWM: not
getrusage, which keeps this script's own peak across exec) is that of the
one transform; in_out_mb is its input and output, working_mb what it held
beyond its output and the process before the call.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np
import pywt

MODES = ["zero", "constant", "symmetric", "reflect", "periodic", "smooth", "antisymmetric", "antireflect",
         "periodization"]


def ours(bindir, pattern, min_time=0.2):
    cmd = [os.path.join(bindir, "bench_modes_nd"), "--benchmark_filter=" + pattern, "--benchmark_format=json",
           "--benchmark_min_time=%g" % min_time]
    out = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
    res = {}
    for b in out["benchmarks"]:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b.get("time_unit", "ns")]
        name = b["name"].replace("/real_time", "").replace("/iterations:3", "")
        res[name] = b["real_time"] * scale
        for counter in ("peak_mb", "in_out_mb", "working_mb"):
            if counter in b:
                res[name + ":" + counter] = b[counter]
    return res


def best(f, repeat=3):
    t = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        t.append((time.perf_counter() - t0) * 1e3)
    return min(t)


def peers():
    res = {}
    i = np.arange(1 << 20)
    x = np.sin(0.001 * i) + 0.01 * (i % 17)
    for k, m in enumerate(MODES):
        res["BM_Wavedec/%d" % k] = best(lambda: pywt.wavedec(x, "db4", m, level=5))
        a, d = pywt.dwt(x, "db4", m)
        res["BM_DwtIdwt/%d" % k] = best(lambda: pywt.idwt(*pywt.dwt(x, "db4", m), "db4", m))
        res["BM_IdwtOneBand/%d" % k] = best(lambda: pywt.idwt(a, None, "db4", m))
        c = pywt.wavedec(x, "db4", m, level=5)
        res["BM_Waverec/%d" % k] = best(lambda: pywt.waverec(c, "db4", m))
    g1 = x.reshape(1024, 1024)
    for k, m in enumerate(MODES):
        res["BM_Dwt2Idwt2_1024/%d" % k] = best(lambda: pywt.idwt2(pywt.dwt2(g1, "db2", m), "db2", m))
    res["BM_Swtn1024"] = best(lambda: pywt.swtn(g1, "db2", 2))
    s2 = pywt.swtn(g1, "db2", 2)
    res["BM_Iswtn1024"] = best(lambda: pywt.iswtn(s2, "db2"))
    n = 4096
    i = np.arange(n * n)
    g = (np.sin(0.001 * i) + 0.01 * (i % 17)).reshape(n, n)

    def dwt2_idwt2():
        c = pywt.dwt2(g, "db2", "symmetric")
        pywt.idwt2(c, "db2", "symmetric")

    res["BM_Dwt2Idwt2_4096"] = best(dwt2_idwt2)
    for ax in (0, 1):
        def one(ax=ax):
            b = pywt.dwtn(g, "db2", "symmetric", axes=(ax,))
            pywt.idwtn(b, "db2", "symmetric", axes=(ax,))
        res["BM_AxisPass4096/%d" % ax] = best(one)
    return res


def peer_volume():
    # in a child process, for its own peak memory
    code = ("import numpy as np, pywt, time, resource\n"
            "n=256; i=np.arange(n**3); v=(np.sin(0.001*i)+0.01*(i%17)).reshape(n,n,n)\n"
            "t=[]\n"
            "for _ in range(3):\n"
            "  t0=time.perf_counter(); pywt.wavedecn(v,'db2','symmetric',level=3); t.append(time.perf_counter()-t0)\n"
            "print(min(t)*1e3, [float(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM:')][0]/1024)\n")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout.split()
    res = {"BM_Wavedecn256": float(out[0]), "BM_Wavedecn256:peak_mb": float(out[1])}
    # the inverse: its peak includes the signal the coefficients were made from
    code = ("import numpy as np, pywt, time\n"
            "n=256; i=np.arange(n**3); v=(np.sin(0.001*i)+0.01*(i%17)).reshape(n,n,n)\n"
            "c=pywt.wavedecn(v,'db2','symmetric',level=3); del v, i\n"
            "t=[]\n"
            "for _ in range(3):\n"
            "  t0=time.perf_counter(); pywt.waverecn(c,'db2','symmetric'); t.append(time.perf_counter()-t0)\n"
            "print(min(t)*1e3)\n")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout.split()
    res["BM_Waverecn256"] = float(out[0])
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/bench/bin")
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    rounds_ours, rounds_peer = [], []
    for _ in range(a.rounds):
        r = ours(a.bin, "BM_Wavedec/|BM_RecordDwt|BM_DwtIdwt|BM_IdwtOneBand|BM_Waverec|_1024|BM_Iswtn|BM_Swtn")
        # the 4096^2 grids for a second or more: several calls, as the peers' best of 3
        r.update(ours(a.bin, "BM_Dwt2Idwt2_4096|BM_AxisPass4096", 1.0))
        r.update(ours(a.bin, "BM_Wavedecn256", 0.0))
        r.update(ours(a.bin, "BM_Waverecn256", 0.0))
        rounds_ours.append(r)
        p = peers()
        p.update(peer_volume())
        rounds_peer.append(p)
    med = lambda rs, k: statistics.median(r[k] for r in rs if k in r) if any(k in r for r in rs) else None
    names = sorted(set().union(*rounds_ours), key=lambda s: (s.split("/")[0], s))
    per_mode = ("BM_Wavedec/", "BM_RecordDwt/", "BM_DwtIdwt/", "BM_IdwtOneBand/", "BM_Waverec/", "BM_Dwt2Idwt2_1024/")
    sym = {f: med(rounds_ours, f + "2") for f in per_mode}
    print("| benchmark | korvane (ms) | PyWavelets (ms) | PyWavelets / korvane | / symmetric |")
    print("|---|---:|---:|---:|---:|")
    for k in names:
        o, p = med(rounds_ours, k), med(rounds_peer, k)
        label = k
        rel = ""
        family = k.split("/")[0] + "/"
        if family in per_mode and ":" not in k:
            label = "%s %s" % (k.split("/")[0], MODES[int(k.split("/")[1])])
            rel = "%.2f" % (o / sym[family])
        if k.endswith("_mb"):
            print("| %s | %.0f MB | %s | | |" % (label, o, "%.0f MB" % p if p else ""))
            continue
        print("| %s | %.2f | %s | %s | %s |" % (label, o, "%.2f" % p if p else "", "%.2f" % (p / o) if p else "", rel))
    if "BM_AxisPass4096/0" in names:
        print("\naxis 0 / axis 1 (one level along one axis of 4096 x 4096, korvane): %.2f" %
              (med(rounds_ours, "BM_AxisPass4096/0") / med(rounds_ours, "BM_AxisPass4096/1")))


if __name__ == "__main__":
    main()

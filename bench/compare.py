#!/usr/bin/python3
"""Runs the library's benchmarks and the peers (bench/peers.py) in one run,
alternating them round by round on the same machine, and prints the figures
with their same-run ratios as a Markdown table: the library against
PyWavelets and NumPy, against the memory-traffic line (two copies of N
doubles), and the thread counts against one thread.

  /usr/bin/python3 bench/compare.py [--bin build/bench/bin] [--rounds 3]
                                    [--baseline DIR] [--json FILE]

--baseline names the bin directory of another build of the benchmarks
(for instance of the commit before a change); its figures for the benchmarks
it has are measured in the same rounds and shown beside ours. Every figure is
the median over the rounds of the benchmark's own mean (Google Benchmark,
real time), in milliseconds.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# (binary, filter) groups of the library's benchmarks run each round.
GROUPS = [
    ("bench_transforms_1d", "BM_Forward/dwt_(per|sym)_full$|BM_TwoMemcpy|BM_GslDaubechies8Forward"
                            "|BM_Forward/(swt|modwt_direct)_J4$|BM_RoundTrip/(swt|modwt_direct|modwt_fft|modwt_fft_sym)_J4$"
                            "|BM_Threads"),
    ("bench_denoise", "."),
    ("bench_transforms_2d", "BM_(Dwt2Idwt2|Swt2Iswt2|Modwt2Imodwt2|Swt2|Iswt2|Modwt2|Imodwt2)$|BM_Swt2Iswt2Threads"),
    ("bench_cwt", "BM_Cwt/65536|BM_CwtThreads"),
]


def run_group(bindir, binary, pattern, min_time):
    path = os.path.join(bindir, binary)
    if not os.path.exists(path):
        return {}
    cmd = [path, "--benchmark_filter=" + pattern, "--benchmark_format=json",
           "--benchmark_min_time=%g" % min_time]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b.get("time_unit", "ns")]
        name = b["name"].replace("/real_time", "")
        result[name] = b["real_time"] * scale
    return result


def run_peers(rounds):
    out = subprocess.run([sys.executable, os.path.join(HERE, "peers.py"), "--rounds", str(rounds)],
                         check=True, capture_output=True, text=True).stdout
    return {k: v * 1e3 for k, v in json.loads(out).items()}


def median_of(samples):
    table = {}
    for s in samples:
        for k, v in s.items():
            table.setdefault(k, []).append(v)
    return {k: statistics.median(v) for k, v in table.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bench", "bin"))
    parser.add_argument("--baseline", default="")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--min-time", type=float, default=1.0)
    parser.add_argument("--json", default="")
    args = parser.parse_args()

    ours, base, peers = [], [], []
    for r in range(args.rounds):
        print("round %d of %d" % (r + 1, args.rounds), file=sys.stderr)
        o = {}
        for binary, pattern in GROUPS:
            o.update(run_group(args.bin, binary, pattern, args.min_time))
        ours.append(o)
        if args.baseline:
            b = {}
            for binary, pattern in GROUPS:
                b.update(run_group(args.baseline, binary, pattern, args.min_time))
            base.append(b)
        peers.append(run_peers(3))
    k, p = median_of(ours), median_of(peers)
    b = median_of(base) if base else {}
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"korvane": k, "peers": p, "baseline": b, "rounds": {"korvane": ours, "peers": peers,
                                                                          "baseline": base}}, f, indent=1)

    def fig(table, name):
        return table.get(name)

    def ms(v):
        return "-" if v is None else ("%.3g" % v if v < 10 else "%.0f" % v)

    def ratio(a, c):
        return "-" if a is None or c is None else "%.2fx" % (a / c)

    rows = []

    def row(what, name, peer=None, peer_name="", against=None, against_name="", target=""):
        v = fig(k, name)
        pv = fig(p, peer) if peer else None
        av = fig(k, against) if against else None
        bv = fig(b, name) if b else None
        rows.append((what, ms(v), ms(bv) if b else "", peer_name, ms(pv), ratio(pv, v) if peer else "",
                     against_name, ratio(v, av) if against else "", target))

    line = "BM_TwoMemcpy"
    row("dwt db4, full, per (fwd)", "BM_Forward/dwt_per_full", "pywt_wavedec_db4_periodization",
        "pywt.wavedec periodization", line, "two memcpy", ">= 8x peer, <= 3x line")
    row("dwt db4, full, sym (fwd)", "BM_Forward/dwt_sym_full", "pywt_wavedec_db4_symmetric",
        "pywt.wavedec symmetric", line, "two memcpy", ">= 8x peer, <= 3x line")
    row("two memcpy of N doubles", line)
    row("GSL daub8 periodic (fwd)", "BM_GslDaubechies8Forward")
    row("swt db4 J=4 (fwd)", "BM_Forward/swt_J4", "pywt_swt_db4_J4", "pywt.swt", target=">= 8x peer")
    row("swt + iswt db4 J=4", "BM_RoundTrip/swt_J4", "pywt_swt_iswt_db4_J4", "pywt.swt + iswt")
    row("modwt direct J=4 (fwd)", "BM_Forward/modwt_direct_J4", against="BM_Forward/swt_J4",
        against_name="swt (fwd)", target="<= 1.2x swt")
    row("modwt direct J=4 round trip", "BM_RoundTrip/modwt_direct_J4", against="BM_RoundTrip/swt_J4",
        against_name="swt round trip")
    row("modwt fft per J=4 round trip", "BM_RoundTrip/modwt_fft_J4")
    row("modwt fft sym J=4 round trip", "BM_RoundTrip/modwt_fft_sym_J4", against="BM_RoundTrip/modwt_fft_J4",
        against_name="fft per", target="<= 1.5x per")
    row("dwt + idwt db5 J=4 sym (warm)", "BM_dwt_idwt_pair")
    row("visushrink dwt db5 J=4", "BM_visushrink_dwt", "numpy_visushrink_db5_J4", "pywt + NumPy",
        "BM_dwt_idwt_pair", "dwt+idwt", ">= 5x peer, <= 1.5x pair")
    row("sureshrink dwt db5 J=4", "BM_sureshrink_dwt", "numpy_sureshrink_db5_J4", "pywt + NumPy",
        "BM_dwt_idwt_pair", "dwt+idwt", ">= 5x peer, <= 1.5x pair")
    row("visushrink swt db5 J=4", "BM_visushrink_swt")
    row("sureshrink swt db5 J=4", "BM_sureshrink_swt")
    row("modwtshrink direct", "BM_modwtshrink_direct")
    row("modwtshrink fft per", "BM_modwtshrink_fft_per")
    row("modwtshrink fft sym", "BM_modwtshrink_fft_sym", against="BM_modwtshrink_fft_per", against_name="fft per")
    row("swt2 db4 J=4 2048^2 (fwd)", "BM_Swt2", "pywt_swt2_db4_J4_2048", "pywt.swt2", target="faster than peer")
    row("iswt2 db4 J=4 2048^2", "BM_Iswt2", "pywt_iswt2_db4_J4_2048", "pywt.iswt2")
    row("swt2 + iswt2", "BM_Swt2Iswt2", target=">= 3x faster than before")
    row("modwt2 (fwd)", "BM_Modwt2")
    row("imodwt2", "BM_Imodwt2")
    row("modwt2 + imodwt2", "BM_Modwt2Imodwt2", target=">= 3x faster than before")
    row("dwt2 + idwt2", "BM_Dwt2Idwt2")
    row("cwt Morlet 2^16, 64 scales, 1 thread", "BM_Cwt/65536", "numpy_cwt_morlet_65536_64", "NumPy T&C",
        target="no slower than before")
    for t in (1, 2, 4, 8, 12):
        row("cwt, %d threads" % t, "BM_CwtThreads/threads:%d" % t, "numpy_cwt_morlet_65536_64", "NumPy T&C",
            "BM_CwtThreads/threads:1", "1 thread", ">= 15x peer" if t >= 8 else "")
    for t in (1, 2, 4, 8):
        row("swt fwd, %d threads" % t, "BM_Threads/swt_J4/threads:%d" % t, against="BM_Threads/swt_J4/threads:1",
            against_name="1 thread")
    for t in (1, 2, 4, 8):
        row("dwt full per, %d threads" % t, "BM_Threads/dwt_per_full/threads:%d" % t,
            against="BM_Threads/dwt_per_full/threads:1", against_name="1 thread")
    for t in (1, 2, 4, 8):
        row("swt2 + iswt2, %d threads" % t, "BM_Swt2Iswt2Threads/threads:%d" % t,
            against="BM_Swt2Iswt2Threads/threads:1", against_name="1 thread")

    head = ["what", "korvane ms"] + (["before ms"] if b else []) + ["peer", "peer ms", "peer / korvane",
                                                                      "against", "korvane / against", "target"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        cells = list(r)
        if not b:
            del cells[2]
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()

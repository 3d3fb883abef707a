"""korvane.pywt beside PyWavelets in the same run: small calls (wavedec of
1,024 samples, dwt2 of 64 x 64, threshold of 1,024 values) and large ones
(2^20 samples, 1024 x 1024, 128^3), one thread, both computing the same
thing; with --workers also korvane.pywt's workers= threads on a stack of
images. Every figure is the best of several runs, and the contenders
alternate within one run of this script, so that the machine's load falls
on both alike.

usage:
    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_pywt_namespace.py [--quick] [--workers]

Prints one Markdown table (docs/pywavelets.md holds a copy).
"""

import argparse
import timeit
import warnings

import numpy as np

import korvane.pywt as kp

try:
    import pywt
except ImportError:
    pywt = None


def best(f, number, repeat):
    return min(timeit.repeat(f, number=number, repeat=repeat)) / number


def bank(p, name):
    """A user wavelet of package p: the named wavelet's filters passed by hand."""
    return p.Wavelet("by hand", filter_bank=pywt.Wavelet(name).filter_bank)


def cases(rng, workers=False):
    x1k = rng.standard_normal(1024)
    g64 = rng.standard_normal((64, 64))
    x20 = rng.standard_normal(2 ** 20)
    g1k = rng.standard_normal((1024, 1024))
    v128 = rng.standard_normal((128, 128, 128))
    small = [
        ("wavedec, 1,024, db4, symmetric", lambda p: p.wavedec(x1k, "db4")),
        ("dwt2, 64 x 64, db4, symmetric", lambda p: p.dwt2(g64, "db4")),
        ("threshold soft, 1,024", lambda p: p.threshold(x1k, 0.5, "soft")),
        ("wavedec, 1,024, db4, zero", lambda p: p.wavedec(x1k, "db4", "zero")),
    ] + [("wavedec, 1,024, db4, %s" % m, lambda p, m=m: p.wavedec(x1k, "db4", m))
         for m in ("constant", "periodic", "smooth", "periodization", "reflect", "antisymmetric", "antireflect")] + [
        ("waverec, 1,024, db4, %s" % m, lambda p, m=m, c=c: p.waverec(c, "db4", m))
        for m, c in ((m, pywt.wavedec(x1k, "db4", m) if pywt else None) for m in ("symmetric", "zero", "reflect"))] + [
        ("wavedec2, 64 x 64, db2, zero", lambda p: p.wavedec2(g64, "db2", "zero")),
        ("swt, 1,024, db2, 2 levels from start_level 2", lambda p: p.swt(x1k, "db2", 2, start_level=2)),
        ("wavedec, 1,024, a db4 bank by hand, symmetric", lambda p: p.wavedec(x1k, bank(p, "db4"))),
        ("dwt2, 64 x 64, a bior2.2 bank by hand, zero", lambda p: p.dwt2(g64, bank(p, "bior2.2"), "zero")),
        ("wavedec, 1,024, a db4 bank by hand made once, symmetric",
         lambda p, w={}: p.wavedec(x1k, w.get(p) or w.setdefault(p, bank(p, "db4")))),
        ("dwt2, 64 x 64, a bior2.2 bank by hand made once, zero",
         lambda p, w={}: p.dwt2(g64, w.get(p) or w.setdefault(p, bank(p, "bior2.2")), "zero")),
        ("Wavelet('db4').wavefun(level=8)", lambda p: p.Wavelet("db4").wavefun(level=8)),
        ("Wavelet('bior3.5').wavefun(level=8)", lambda p: p.Wavelet("bior3.5").wavefun(level=8)),
        ("cwt conv, 1,024, morl, 8 scales 1-8", lambda p: p.cwt(x1k, np.arange(1, 9), "morl")),
    ]
    c20 = pywt.wavedec(x20, "db4") if pywt else None
    s2 = pywt.swt2(g1k, "haar", 2) if pywt else None
    z2 = pywt.wavedec2(g1k, "db4", "zero") if pywt else None
    st = rng.standard_normal((16, 512, 512))
    x8k = rng.standard_normal(8192)
    g8 = rng.standard_normal((8, 4096))
    large = [
        ("wavedec, 2^20, db4, symmetric", lambda p: p.wavedec(x20, "db4")),
        ("waverec, 2^20, db4, symmetric", lambda p: p.waverec(c20, "db4")),
        ("wavedec, 2^20, db4, periodization", lambda p: p.wavedec(x20, "db4", "periodization")),
        ("wavedec, 2^20, db4, zero", lambda p: p.wavedec(x20, "db4", "zero")),
        ("wavedec, 2^20, db4, smooth", lambda p: p.wavedec(x20, "db4", "smooth")),
        ("dwt2, 1024 x 1024, db4, symmetric", lambda p: p.dwt2(g1k, "db4")),
        ("wavedec2, 1024 x 1024, db4, symmetric", lambda p: p.wavedec2(g1k, "db4")),
        ("dwt2, 1024 x 1024, db4, zero", lambda p: p.dwt2(g1k, "db4", "zero")),
        ("dwtn, 128^3, db2, symmetric", lambda p: p.dwtn(v128, "db2")),
        ("wavedecn, 128^3, db2, 3 levels", lambda p: p.wavedecn(v128, "db2", level=3)),
        ("swt, 2^20, db4, 4 levels", lambda p: p.swt(x20, "db4", 4)),
        ("swt2, 1024 x 1024, haar, 2 levels", lambda p: p.swt2(g1k, "haar", 2)),
        ("threshold soft, 2^20", lambda p: p.threshold(x20, 0.5, "soft")),
        ("swt, 2^20, db4, 3 levels from start_level 2", lambda p: p.swt(x20, "db4", 3, start_level=2)),
        ("swtn, 1024 x 1024, db2, 2 levels", lambda p: p.swtn(g1k, "db2", 2)),
        ("iswt2, 1024 x 1024, haar, 2 levels", lambda p, c=s2: p.iswt2(c, "haar")),
        ("waverec2, 1024 x 1024, db4, zero", lambda p, c=z2: p.waverec2(c, "db4", "zero")),
        ("wavedec2, 16 x 512 x 512, db4, symmetric", lambda p: p.wavedec2(st, "db4")),
        ("wavedec, 2^20, a db4 bank by hand, symmetric", lambda p: p.wavedec(x20, bank(p, "db4"))),
        ("wavedec2, 1024 x 1024, a bior2.2 bank by hand, zero", lambda p: p.wavedec2(g1k, bank(p, "bior2.2"), "zero")),
        ("cwt conv, 8,192, morl, 32 scales 1-32", lambda p: p.cwt(x8k, np.arange(1, 33), "morl")),
        ("cwt conv, 8 x 4,096, cmor1.5-1.0, 16 scales 1-16", lambda p: p.cwt(g8, np.arange(1, 17), "cmor1.5-1.0")),
        ("cwt fft, 8,192, morl, 32 scales 1-32", lambda p: p.cwt(x8k, np.arange(1, 33), "morl", method="fft")),
        ("cwt fft, 8 x 4,096, cmor1.5-1.0, 16 scales 1-16",
         lambda p: p.cwt(g8, np.arange(1, 17), "cmor1.5-1.0", method="fft")),
    ] + [("pad, 1024 x 1024 by 8, %s" % m, lambda p, m=m: p.pad(g1k, 8, m))
         for m in ("symmetric", "periodic", "smooth", "antisymmetric", "periodization")] + [
        ("pad, 2^20 by 8, %s" % m, lambda p, m=m: p.pad(x20, 8, m))
        for m in ("symmetric", "smooth", "antisymmetric", "periodization")
    ] + ([("wavedec2, 16 x 512 x 512, db4, symmetric, workers=%d" % k,
           lambda p, k=k: p.wavedec2(st, "db4", **({"workers": k} if p is kp else {})))
          for k in (2, 4)] if workers else [])
    return small, large


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repeats (a smoke run)")
    parser.add_argument("--workers", action="store_true",
                        help="also a stack of images on 2 and 4 threads (PyWavelets on one)")
    parser.add_argument("--match", default="", help="only the calls whose text holds this")
    args = parser.parse_args()
    if pywt is None:
        raise SystemExit("PyWavelets (python3-pywt) is not installed: nothing to compare with")
    warnings.simplefilter("ignore")
    rng = np.random.default_rng(7)
    small, large = cases(rng, args.workers)
    rows = []
    for what, f, number, repeat in ([(w, f, 200, 3 if args.quick else 7) for w, f in small] +
                                    [(w, f, 1, 2 if args.quick else 5) for w, f in large]):
        if args.quick and number == 1 and "128^3" in what or args.match not in what:
            continue
        ours, theirs = [], []
        for _ in range(2):   # alternate, so that both meet the same load
            ours.append(best(lambda: f(kp), number, repeat))
            theirs.append(best(lambda: f(pywt), number, repeat))
        o, t = min(ours), min(theirs)
        unit, scale = ("us", 1e6) if number > 1 else ("ms", 1e3)
        rows.append((what, "%.1f %s" % (t * scale, unit), "%.1f %s" % (o * scale, unit), "%.2fx" % (t / o)))
    print("| call | PyWavelets 1.1.1 | korvane.pywt | speed-up |")
    print("|---|---:|---:|---:|")
    for r in rows:
        print("| %s | %s | %s | %s |" % r)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Timings of the peers the benchmarks compare with: PyWavelets, and NumPy
pipelines for the shrinkage rules and the continuous transform (the method of
Torrence and Compo, written here in NumPy). Sizes and settings are those of
the C++ benchmarks (bench_transforms_1d, bench_denoise, bench_transforms_2d,
bench_cwt). Prints one JSON object: name -> seconds (the best of the rounds).

Run with Debian's interpreter (python3-pywt, python3-numpy):
  /usr/bin/python3 bench/peers.py [--rounds R] [--only NAME,...]
"""
import argparse
import json
import sys
import time

import numpy as np
import pywt

N1 = 1 << 20


def signal_1d():
    rng = np.random.default_rng(42)
    i = np.arange(N1)
    return np.sin(0.001 * i) + 0.1 * rng.uniform(-1.0, 1.0, N1)


def signal_denoise():
    rng = np.random.default_rng(2024)
    t = np.arange(N1) / N1
    return np.where(t < 0.3, 3.0, -2.0) + 4.0 * np.sin(4.0 * np.pi * t) + rng.normal(0.0, 0.5, N1)


def visushrink(x, wavelet="db5", level=4, mode="symmetric"):
    """Universal threshold, soft, a noise estimate per level (MAD / 0.6745)."""
    coeffs = pywt.wavedec(x, wavelet, mode=mode, level=level)
    total = sum(c.size for c in coeffs)
    root = np.sqrt(2.0 * np.log(total))
    out = [coeffs[0]]
    for d in coeffs[1:]:
        sigma = np.median(np.abs(d)) / 0.6745
        out.append(pywt.threshold(d, root * sigma, mode="soft"))
    return pywt.waverec(out, wavelet, mode=mode)


def sure_threshold(d, sigma):
    n = d.size
    if sigma < 1e-8:
        return 0.0
    universal = np.sqrt(2.0 * np.log(n))
    eta = (np.sum(d * d) / (sigma * sigma) - n) / n
    gamma = np.log2(n) ** 1.5 / np.sqrt(n)
    if gamma > eta:
        return universal
    x = np.sort(np.abs(d / sigma)) ** 2
    l = np.arange(n)
    risk = ((n - 1 - l) * x + (n - 2 * (l + 1) + np.cumsum(x))) / n
    return min(np.sqrt(x[np.argmin(risk)]), universal)


def sureshrink(x, wavelet="db5", level=4, mode="symmetric"):
    coeffs = pywt.wavedec(x, wavelet, mode=mode, level=level)
    out = [coeffs[0]]
    for d in coeffs[1:]:
        sigma = np.median(np.abs(d)) / 0.6745
        out.append(pywt.threshold(d, sure_threshold(d, sigma) * sigma, mode="soft"))
    return pywt.waverec(out, wavelet, mode=mode)


def cwt_morlet(x, dt=1.0, s0=2.0, dj=0.2, J=64, w0=6.0):
    """Torrence and Compo (1998): the mean removed, zero-padded to
    2^(round(log2 n) + 1), one inverse FFT per scale of the series' spectrum
    times the Morlet wavelet's (normalised to unit energy)."""
    n = x.size
    M = 1 << (int(round(np.log2(n))) + 1)
    padded = np.zeros(M)
    padded[:n] = x - x.mean()
    f = np.fft.fft(padded)
    k = np.arange(1, M // 2 + 1) * (2.0 * np.pi / (M * dt))
    k = np.concatenate(([0.0], k, -k[int((M - 1) / 2) - 1::-1]))
    scales = s0 * 2.0 ** (dj * np.arange(J))
    W = np.empty((J, n), dtype=complex)
    positive = k > 0
    for j, s in enumerate(scales):
        norm = np.sqrt(s * k[1]) * np.pi ** -0.25 * np.sqrt(M)
        daughter = norm * np.exp(-((s * k - w0) ** 2) / 2.0 * positive) * positive
        W[j] = np.fft.ifft(f * daughter)[:n]
    return W


def cases():
    x = signal_1d()
    noisy = signal_denoise()
    grid = np.random.default_rng(7).uniform(0.0, 100.0, (2048, 2048))
    cwt_x = np.random.default_rng(42).normal(0.0, 1.0, 1 << 16)
    swt4 = pywt.swt(x, "db4", level=4)
    swt2_4 = pywt.swt2(grid, "db4", level=4)
    return {
        # full decompositions: pywt takes its own maximum level (17 for db4 on 2^20)
        "pywt_wavedec_db4_periodization": lambda: pywt.wavedec(x, "db4", mode="periodization"),
        "pywt_wavedec_db4_symmetric": lambda: pywt.wavedec(x, "db4", mode="symmetric"),
        "pywt_swt_db4_J4": lambda: pywt.swt(x, "db4", level=4),
        "pywt_swt_iswt_db4_J4": lambda: pywt.iswt(pywt.swt(x, "db4", level=4), "db4"),
        "pywt_iswt_db4_J4": lambda: pywt.iswt(swt4, "db4"),
        "numpy_visushrink_db5_J4": lambda: visushrink(noisy),
        "numpy_sureshrink_db5_J4": lambda: sureshrink(noisy),
        "pywt_swt2_db4_J4_2048": lambda: pywt.swt2(grid, "db4", level=4),
        "pywt_iswt2_db4_J4_2048": lambda: pywt.iswt2(swt2_4, "db4"),
        "numpy_cwt_morlet_65536_64": lambda: cwt_morlet(cwt_x),
    }


def best_time(f, rounds):
    f()  # warm
    best = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    wanted = set(filter(None, args.only.split(",")))
    results = {}
    for name, f in cases().items():
        if wanted and name not in wanted:
            continue
        results[name] = best_time(f, args.rounds)
    json.dump(results, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()

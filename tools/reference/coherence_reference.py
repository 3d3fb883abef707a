#!/usr/bin/python3
"""Checkpoints of the cross-wavelet transform and the wavelet coherence.

An independent implementation written from the papers' formulas:
Torrence and Compo, "A Practical Guide to Wavelet Analysis" (Bull. Amer.
Meteor. Soc. 79, 1998): the Morlet transform in frequency (eqs. 2-6), the
red-noise spectrum (eq. 16) and the cross-wavelet test (eq. 30, with the
published Z_2(95%) = 3.999); Torrence and Webster (J. Climate 12, 1999) and
Grinsted, Moore and Jevrejeva (Nonlin. Processes Geophys. 11, 2004): the
coherence R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) S(|W_y|^2 / s)) with a
Gaussian exp(-t^2 / (2 s^2)) in time (unit sum, the whole series) and a
boxcar of 0.6 octaves in scale (sampled at the rows' centres), and its Monte
Carlo test over pairs of AR(1) series.

    /usr/bin/python3 tools/reference/coherence_reference.py [data/sst_nino3.dat]
        prints the checkpoints of tests/unit/test_cwt_cross.cpp
    /usr/bin/python3 tools/reference/coherence_reference.py --bench N J PAIRS
        times the coherence of two N-sample series at J scales with PAIRS
        surrogate pairs (bench/bench_coherence.cpp runs it)

The pair of the checkpoints: x = NINO3 (dt = 0.25 years), y = half of x six
samples later (circularly) plus a sine of period 3 years. Morlet 6,
s0 = 0.25, dj = 0.25, 44 scales.

Needs python3-numpy and python3-scipy.
"""
import sys
import time

import numpy as np
from scipy.signal import fftconvolve, lfilter
from scipy.special import k1
from scipy.optimize import brentq

OMEGA0 = 6.0
DJ0 = 0.60      # Table 2, Morlet 6: decorrelation length in scale (octaves)
Z2_95 = 3.999   # Torrence and Compo, section 6: Z_2(95%)


def fourier_factor():
    return 4.0 * np.pi / (OMEGA0 + np.sqrt(2.0 + OMEGA0 ** 2))


def morlet_cwt(x, dt, scales):
    n = len(x)
    m = 2 ** (int(np.round(np.log2(n))) + 1)
    padded = np.zeros(m)
    padded[:n] = x - x.mean()
    xhat = np.fft.fft(padded) / m
    idx = np.arange(m)
    k = 2.0 * np.pi / (m * dt) * np.where(idx <= m // 2, idx, idx - m)
    out = np.empty((len(scales), n), dtype=complex)
    for j, s in enumerate(scales):
        u = s * k
        psi = np.where(u > 0, np.pi ** -0.25 * np.exp(-0.5 * (u - OMEGA0) ** 2), 0.0)
        psi *= np.sqrt(2.0 * np.pi * s / dt)
        out[j] = (np.fft.ifft(xhat * psi) * m)[:n]
    return out


def smooth(w, dt, scales, dj):
    """S_scale(S_time(w)) row by row; w already divided by the scale."""
    n = w.shape[1]
    t = np.arange(-(n - 1), n)
    timed = np.empty_like(w)
    for j, s in enumerate(scales):
        g = np.exp(-0.5 * (t * dt / s) ** 2)
        g /= g.sum()
        timed[j] = fftconvolve(w[j], g, mode="full")[n - 1:2 * n - 1]
    width = DJ0 / dj
    r = int(np.floor(width / 2 + 0.5))
    k = np.arange(-r, r + 1)
    box = np.clip(np.minimum(k + 0.5, width / 2) - np.maximum(k - 0.5, -width / 2), 0, None)
    out = np.zeros_like(w)
    for j in range(len(scales)):
        for kk, b in zip(k, box):
            if 0 <= j + kk < len(scales) and b > 0:
                out[j] += b * timed[j + kk]
    return out


def coherence(wx, wy, dt, scales, dj):
    inv = 1.0 / scales[:, None]
    sxy = smooth(wx * np.conj(wy) * inv, dt, scales, dj)
    sx = smooth(np.abs(wx) ** 2 * inv, dt, scales, dj).real
    sy = smooth(np.abs(wy) ** 2 * inv, dt, scales, dj).real
    return np.abs(sxy) ** 2 / (sx * sy), np.angle(sxy)


def lag1(x):
    xm = x - x.mean()
    c0 = np.dot(xm, xm)
    r1 = np.dot(xm[:-1], xm[1:]) / c0
    r2 = np.dot(xm[:-2], xm[2:]) / c0
    a = 0.5 * (r1 + np.sqrt(r2)) if r2 > 0 else r1
    return max(a, 0.0)


def background(a, dt, periods):
    return (1 - a * a) / (1 + a * a - 2 * a * np.cos(2 * np.pi * dt / periods))


def ar1(rng, a, n):
    e = rng.standard_normal(n)
    e[0] /= np.sqrt(1 - a * a)
    return lfilter([1.0], [1.0, -a], e)


def montecarlo(n, dt, scales, dj, ax, ay, pairs, level=0.95, seed=1):
    """The level quantile of R^2 per scale, over the values inside the cone."""
    rng = np.random.default_rng(seed)
    periods = fourier_factor() * scales
    t = np.arange(n)
    coi = fourier_factor() / np.sqrt(2.0) * dt * np.minimum(t, n - 1 - t)
    inside = periods[:, None] <= coi[None, :]
    inside[~inside.any(axis=1)] = True
    values = [[] for _ in scales]
    for _ in range(pairs):
        x, y = ar1(rng, ax, n), ar1(rng, ay, n)
        r2, _ = coherence(morlet_cwt(x, dt, scales), morlet_cwt(y, dt, scales), dt, scales, dj)
        for j in range(len(scales)):
            values[j].append(r2[j][inside[j]])
    return np.array([np.quantile(np.concatenate(v), level) for v in values]), inside


def pair(path):
    x = np.loadtxt(path)
    n = len(x)
    dt = 0.25
    y = 0.5 * np.roll(x, 6) + np.sin(2 * np.pi * np.arange(n) * dt / 3.0)
    return x, y, dt


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--bench":
        n, nscales, pairs = (int(v) for v in sys.argv[2:5])
        dt, s0 = 1.0, 2.0
        dj = np.log2(n * dt / s0) / nscales
        scales = s0 * 2.0 ** (dj * np.arange(nscales))
        start = time.perf_counter()
        montecarlo(n, dt, scales, dj, 0.5, 0.3, pairs)
        print(f"{(time.perf_counter() - start) / pairs:.6f} s per pair")
        return
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    path = args[0] if args else "data/sst_nino3.dat"
    x, y, dt = pair(path)
    n = len(x)
    s0, dj, nscales = 0.25, 0.25, 44
    scales = s0 * 2.0 ** (dj * np.arange(nscales))
    periods = fourier_factor() * scales
    wx, wy = morlet_cwt(x, dt, scales), morlet_cwt(y, dt, scales)
    wxy = wx * np.conj(wy)
    ax, ay = lag1(x), lag1(y)
    print(f"N {n}  lag-1 x {ax:.12g}  y {ay:.12g}  var x {x.var(ddof=1):.12g}  y {y.var(ddof=1):.12g}")
    # Z_2(p): the upper tail of sqrt(chi2_2 chi2_2) is z K1(z).
    z = brentq(lambda v: v * k1(v) - 0.05, 0.1, 20)
    print(f"Z_2(0.95) from z K1(z) = 0.05: {z:.12g}  (published {Z2_95})")
    sig = np.sqrt(x.var(ddof=1) * y.var(ddof=1)) * Z2_95 / 2 * np.sqrt(
        background(ax, dt, periods) * background(ay, dt, periods))
    print("cross-wavelet: {j, n, |W_xy|, arg W_xy}, eq. 30 level at j (Z = 3.999)")
    for j, i in ((4, 100), (12, 251), (20, 300), (30, 40)):
        print(f"  {{{j}, {i}, {abs(wxy[j, i]):.12g}, {np.angle(wxy[j, i]):.12g}}}, level {sig[j]:.12g}")
    r2, phase = coherence(wx, wy, dt, scales, dj)
    print("coherence: {j, n, R^2, phase}")
    for j, i in ((0, 0), (4, 100), (12, 251), (20, 300), (30, 40), (43, 503), (16, 250)):
        print(f"  {{{j}, {i}, {r2[j, i]:.12g}, {phase[j, i]:.12g}}},")
    if "--mc" in sys.argv:
        # Five runs of 300 pairs with different seeds: the mean level and the
        # spread of one run's level (sample standard deviation).
        runs = np.array([montecarlo(n, dt, scales, dj, ax, ay, 300, seed=seed)[0] for seed in range(1, 6)])
        print("Monte Carlo 95% levels, 300 pairs, seeds 1-5: {j, mean, sd of one run}")
        for j in (0, 8, 16, 24, 32, 40):
            print(f"  {{{j}, {runs[:, j].mean():.6g}, {runs[:, j].std(ddof=1):.3g}}},")

if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Checkpoints of the significance tests of the continuous transform.

An independent implementation of Torrence and Compo, "A Practical Guide to
Wavelet Analysis" (Bull. Amer. Meteor. Soc. 79, 1998), written from the
paper's formulas: its own Morlet transform in frequency (their eqs. 2-6),
the red-noise spectrum (eq. 16), the local test (eq. 18), the global
wavelet spectrum and its degrees of freedom (eqs. 22-23), the scale average
and its test (eqs. 24-28) with the constants of their Table 2.

Run on the NINO3 series with the parameters of the unit test
tests/unit/test_cwt_significance.cpp (Morlet 6, dt = 0.25, s0 = 0.25,
dj = 0.25, 44 scales, lag-1 0.72, the band of periods 2 to 8 years):

    /usr/bin/python3 tools/reference/cwt_significance_reference.py [data/sst_nino3.dat]

Needs the Debian packages python3-numpy and python3-scipy (chi-square
quantiles from scipy.stats).
"""
import sys

import numpy as np
from scipy.stats import chi2

# Table 2 for the Morlet wavelet, omega0 = 6.
OMEGA0 = 6.0
C_DELTA = 0.776
GAMMA = 2.32
DJ0 = 0.60
DOF_LOCAL = 2  # complex wavelet


def morlet_cwt(x, dt, scales):
    """W_n(s) of the mean-removed series, zero-padded to 2^(round(log2 N)+1)."""
    n = len(x)
    m = 2 ** (int(np.round(np.log2(n))) + 1)
    padded = np.zeros(m)
    padded[:n] = x - x.mean()
    xhat = np.fft.fft(padded) / m
    # eq. 5: omega_k = 2 pi k / (M dt) for k <= M / 2 (the Nyquist bin counts
    # as positive), -2 pi (M - k) / (M dt) above.
    idx = np.arange(m)
    k = 2.0 * np.pi / (m * dt) * np.where(idx <= m // 2, idx, idx - m)
    out = np.empty((len(scales), n), dtype=complex)
    for j, s in enumerate(scales):
        u = s * k
        psi = np.where(u > 0, np.pi ** -0.25 * np.exp(-0.5 * (u - OMEGA0) ** 2), 0.0)
        psi *= np.sqrt(2.0 * np.pi * s / dt)  # eq. 6: unit energy at every scale
        out[j] = (np.fft.ifft(xhat * psi) * m)[:n]  # eq. 4
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/sst_nino3.dat"
    x = np.loadtxt(path)
    n = len(x)
    dt, s0, dj, nscales, lag1, band = 0.25, 0.25, 0.25, 44, 0.72, (2.0, 8.0)
    level = 0.95

    fourier = 4.0 * np.pi / (OMEGA0 + np.sqrt(2.0 + OMEGA0 ** 2))
    scales = s0 * 2.0 ** (dj * np.arange(nscales))
    periods = fourier * scales
    w = morlet_cwt(x, dt, scales)
    power = np.abs(w) ** 2
    variance = x.var(ddof=1)  # as their program: MATLAB's std(x)^2
    t = np.arange(n)
    coi = fourier / np.sqrt(2.0) * dt * np.minimum(t, n - 1 - t)

    print(f"N {n}, variance (N-1) {variance:.10g}, variance (N) {x.var():.10g}")
    xm = x - x.mean()
    c0 = np.dot(xm, xm) / n
    r1 = np.dot(xm[:-1], xm[1:]) / n / c0
    r2 = np.dot(xm[:-2], xm[2:]) / n / c0
    print(f"lag-1 {r1:.10g}, lag-2 {r2:.10g}, (r1 + sqrt(r2)) / 2 = {(r1 + np.sqrt(r2)) / 2:.10g}")

    print("\npower at n = 251 (scalogram_demo's column)")
    for j in (0, 8, 12, 20, 30, 43):
        print(f"  j {j:2d}  scale {scales[j]:.6f}  period {periods[j]:.6f}  |W|^2 {power[j, 251]:.10g}")
    print("power at other points")
    for j, i in ((12, 0), (16, 100), (20, 300), (30, 503)):
        print(f"  j {j:2d}  n {i:3d}  |W|^2 {power[j, i]:.10g}")

    # eq. 16, with k / N = dt / period
    background = (1 - lag1 ** 2) / (1 + lag1 ** 2 - 2 * lag1 * np.cos(2 * np.pi * dt / periods))
    # eq. 18
    local = variance * background * chi2.ppf(level, DOF_LOCAL) / DOF_LOCAL
    print(f"\nchi2(0.95, 2) / 2 = {chi2.ppf(level, 2) / 2:.10g}")
    print("red-noise spectrum (normalised) and the local 95% level (variance * P * chi2 / 2)")
    for j in (0, 8, 12, 20, 30, 43):
        print(f"  j {j:2d}  period {periods[j]:.6f}  P {background[j]:.10g}  level {local[j]:.10g}")

    # eqs. 22-23, every time
    glob = power.mean(axis=1)
    dof = DOF_LOCAL * np.sqrt(1 + (n * dt / (GAMMA * scales)) ** 2)
    gsig = variance * background * chi2.ppf(level, dof) / dof
    # outside the cone of influence only: the times where the period is at most coi
    outside = periods[:, None] <= coi[None, :]
    na = outside.sum(axis=1)
    with np.errstate(invalid="ignore", divide="ignore"):
        glob_out = np.where(na > 0, (power * outside).sum(axis=1) / na, np.nan)
    dof_out = DOF_LOCAL * np.sqrt(1 + (na * dt / (GAMMA * scales)) ** 2)
    gsig_out = variance * background * chi2.ppf(level, dof_out) / dof_out
    print("\nglobal wavelet spectrum: every time (N_a = N), then outside the cone of influence")
    for j in (0, 8, 12, 20, 30, 43):
        print(f"  j {j:2d}  scale {scales[j]:.6f}  global {glob[j]:.10g}  dof {dof[j]:.10g}  signif {gsig[j]:.10g}"
              f"  | N_a {na[j]:3d}  global {glob_out[j]:.10g}  dof {dof_out[j]:.10g}  signif {gsig_out[j]:.10g}")

    # eqs. 24-28 over the scales whose period lies in the band
    sel = np.nonzero((periods >= band[0]) & (periods <= band[1]))[0]
    j1, j2 = sel[0], sel[-1]
    navg = len(sel)
    avg = dj * dt / C_DELTA * (power[sel] / scales[sel, None]).sum(axis=0)  # eq. 24
    savg = 1.0 / (1.0 / scales[sel]).sum()  # eq. 25
    smid = s0 * 2.0 ** (0.5 * (j1 + j2) * dj)
    pbar = savg * (background[sel] / scales[sel]).sum()  # eq. 27
    dof_avg = DOF_LOCAL * navg * savg / smid * np.sqrt(1 + (navg * dj / DJ0) ** 2)  # eq. 28
    sig_avg = variance * dj * dt / (C_DELTA * savg) * pbar * chi2.ppf(level, dof_avg) / dof_avg  # eq. 26
    print(f"\nscale average over periods {band[0]} to {band[1]}: scales j {j1}..{j2} ({navg}),"
          f" S_avg {savg:.10g}, S_mid {smid:.10g}, P_bar {pbar:.10g}")
    print(f"  dof {dof_avg:.10g}  95% level {sig_avg:.10g}")
    for i in (0, 100, 251, 400, 503):
        print(f"  n {i:3d}  average {avg[i]:.10g}")
    # Their program's midpoint: the geometric mean of the band's ends as given.
    smid_prog = np.sqrt(band[0] * (band[1] - 0.1))
    dof_prog = DOF_LOCAL * navg * savg / smid_prog * np.sqrt(1 + (navg * dj / DJ0) ** 2)
    print(f"  (with S_mid = sqrt(2 * 7.9) = {smid_prog:.6g} as their program takes it: dof {dof_prog:.6g})")


if __name__ == "__main__":
    main()

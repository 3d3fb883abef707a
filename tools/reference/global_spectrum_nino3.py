#!/usr/bin/python3
"""The 95% level of the global wavelet spectrum of NINO3, as the published
NINO3 example program of Torrence and Compo computes it.

Written from the paper's formulas ("A Practical Guide to Wavelet Analysis",
Bull. Amer. Meteor. Soc. 79, 1998): the red-noise background (their eq.
16), the degrees of freedom of a time average (eq. 23) and the chi-square
level (eq. 18), with the example program's count of averaged samples at
scale s, n = N - s (s in years: its correction for the padded ends, written
there as dof = n - scale), at least 1. No transform is needed: the level
depends on the series only through its length and variance.

The example's parameters: the NINO3 seasonal SST (N = 504, dt = 0.25
years), Morlet omega0 = 6, s0 = 2 dt, dj = 0.25, 29 scales (j1 = 7 / dj),
lag-1 0.72, the variance with divisor N - 1.

    /usr/bin/python3 tools/reference/global_spectrum_nino3.py [data/sst_nino3.dat]

prints one line per scale: j, scale, period, n, dof, global 95% level
(three decimals, the table tests/api/test_cwt_significance_api.cpp holds),
and the same level counting N samples. Needs python3-numpy, python3-scipy.
"""
import sys

import numpy as np
from scipy.stats import chi2

OMEGA0 = 6.0
GAMMA = 2.32       # Table 2, Morlet 6: the decorrelation factor of a time average
DOF_LOCAL = 2      # a complex wavelet


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/sst_nino3.dat"
    x = np.loadtxt(path)
    n = len(x)
    dt, dj, lag1, level = 0.25, 0.25, 0.72, 0.95
    s0 = 2 * dt
    J = int(7 / dj) + 1
    variance = np.var(x, ddof=1)
    fourier = 4.0 * np.pi / (OMEGA0 + np.sqrt(2.0 + OMEGA0 ** 2))
    scales = s0 * 2.0 ** (dj * np.arange(J))
    periods = fourier * scales
    freq = dt / periods
    background = (1 - lag1 ** 2) / (1 - 2 * lag1 * np.cos(2 * np.pi * freq) + lag1 ** 2)   # eq. 16

    def levels(counts):
        counts = np.maximum(counts, 1.0)
        dof = DOF_LOCAL * np.sqrt(1 + (counts * dt / (GAMMA * scales)) ** 2)   # eq. 23
        return dof, variance * background * chi2.ppf(level, dof) / dof          # eq. 18

    dof, trimmed = levels(n - scales)
    _, all_samples = levels(np.full(J, float(n)))
    print("# j scale period n dof global95 global95_N")
    for j in range(J):
        print("%2d %.6f %.6f %.4f %.6f %.3f %.3f" % (j, scales[j], periods[j], max(n - scales[j], 1.0), dof[j],
                                                     trimmed[j], all_samples[j]))


if __name__ == "__main__":
    main()

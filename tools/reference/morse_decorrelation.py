#!/usr/bin/python3
"""The decorrelation factors of the continuous wavelets (Torrence and Compo
1998, Table 2: gamma for averages in time, delta j0 for averages in scale),
derived independently of the library, with NumPy and SciPy.

For Gaussian white noise the coefficients W_n(s) are Gaussian with
covariances R = E[W W*] and P = E[W W] (P = 0 for analytic wavelets), sums
over the wavelet's spectrum; the power averaged over n values,
A = mean |W|^2, then has E[A] and Var[A] = mean over pairs of |R|^2 + |P|^2,
and as many degrees of freedom as a chi-square of its mean and variance,
nu = 2 E[A]^2 / Var[A]. The factors are the least-squares fits of the
published forms to nu:
  time:  nu(n) / nu(1) = sqrt(1 + (n dt / (gamma s))^2),
         n up to 3 sqrt(2) e-folding times of the wavelet (6 s for morlet 6);
  scale: nu(n) / (nu(1) n S_avg / S_mid) = sqrt(1 + (n dj / dj0)^2),
         n scales dj = 1/4 octave apart over three octaves, weights 1 / s.

    /usr/bin/python3 tools/reference/morse_decorrelation.py [--montecarlo]

prints the factors of morlet 6, paul 4, dog 2 and dog 6 beside the published
ones, and of a few Morse wavelets; --montecarlo also estimates morlet 6's and
morse 3,20's from draws of white noise, the way the published ones were.
"""
import sys

import numpy as np
from scipy.optimize import least_squares
from scipy.special import gammaln

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from morse_reference import efolding as morse_efolding, morse_spectrum, peak  # noqa: E402


def spectrum(kind, p, u, g=3.0):
    """psi^_0(u) up to a constant phase."""
    u = np.asarray(u, float)
    if kind == "morse":
        return morse_spectrum(u, p, g)
    out = np.zeros_like(u)
    if kind == "morlet":
        pos = u > 0
        out[pos] = np.pi ** -0.25 * np.exp(-(u[pos] - p) ** 2 / 2)
    elif kind == "paul":
        pos = u > 0
        out[pos] = np.exp(p * np.log(2.0) - 0.5 * (np.log(p) + gammaln(2 * p)) + p * np.log(u[pos]) - u[pos])
    else:  # dog: -i^m u^m exp(-u^2/2) / sqrt(Gamma(m + 1/2)); the sign of u^m kept
        out = u ** p * np.exp(-u ** 2 / 2 - 0.5 * gammaln(p + 0.5))
    return out


def factors(kind, p, g=3.0):
    """(Fourier period / scale, e-folding time / scale, analytic)"""
    if kind == "morlet":
        return 4 * np.pi / (p + np.sqrt(2 + p * p)), np.sqrt(2.0), True
    if kind == "paul":
        return 4 * np.pi / (2 * p + 1), 1 / np.sqrt(2.0), True
    if kind == "dog":
        return 2 * np.pi / np.sqrt(p + 0.5), np.sqrt(2.0), False
    return 2 * np.pi / peak(p, g), morse_efolding(p, g), True


def fit(x, y, start):
    return least_squares(lambda d: y - np.sqrt(1 + (x / d[0]) ** 2), [start], bounds=(1e-6, np.inf)).x[0]


def time_gamma(kind, p, g=3.0, M=1 << 16, efold_samples=64.0):
    _, efold, analytic = factors(kind, p, g)
    s = efold_samples / efold
    w = 2 * np.pi * np.fft.fftfreq(M)
    h = spectrum(kind, p, s * w, g)
    R = np.fft.ifft(h * h)                      # sum_k |h|^2 e^{i w t}, up to a factor
    P = np.zeros(M) if analytic else np.fft.ifft(h * spectrum(kind, p, -s * w, g))
    c = np.abs(R) ** 2 + np.abs(P) ** 2
    n_max = int(round(3 * np.sqrt(2) * efold_samples))
    ns = np.arange(1, n_max + 1)
    nu = np.empty(n_max)
    for i, n in enumerate(ns):
        t = np.arange(1, n)
        nu[i] = 2 * abs(R[0]) ** 2 / ((n * c[0] + 2 * np.sum((n - t) * c[1:n])) / n ** 2)
    return fit(ns / s, nu / nu[0], 2.0)


def scale_dj0(kind, p, g=3.0, M=1 << 16, first_period=32.0, dj=0.25, octaves=3):
    ff, _, analytic = factors(kind, p, g)
    count = int(round(octaves / dj)) + 1
    s = first_period / ff * 2.0 ** (np.arange(count) * dj)
    w = 2 * np.pi * np.fft.fftfreq(M)
    H = np.array([np.sqrt(si) * spectrum(kind, p, si * w, g) for si in s])
    C = H @ H.T
    Q = np.zeros_like(C) if analytic else H @ np.array([np.sqrt(si) * spectrum(kind, p, -si * w, g) for si in s]).T
    A = C ** 2 + Q ** 2
    nu = np.empty(count)
    ns = np.arange(1, count + 1)
    for n in ns:
        v = 1 / s[:n]
        nu[n - 1] = 2 * (np.diag(C)[:n] @ v) ** 2 / (v @ A[:n, :n] @ v)
    s_avg = np.array([1 / np.sum(1 / s[:n]) for n in ns])
    s_mid = np.sqrt(s[0] * s[ns - 1])
    return fit(ns * dj, nu / (nu[0] * ns * s_avg / s_mid), 0.6)


def montecarlo_gamma(kind, p, g=3.0, draws=400, N=1 << 14, seed=1):
    """gamma from draws of white noise: the dof of time averages of |W|^2 at
    one scale, 2 mean^2 / var over the windows of every draw."""
    rng = np.random.default_rng(seed)
    _, efold, _ = factors(kind, p, g)
    efold_samples = 16.0
    s = efold_samples / efold
    w = 2 * np.pi * np.fft.fftfreq(N)
    h = np.sqrt(2 * np.pi * s) * spectrum(kind, p, s * w, g)
    ns = np.arange(2, int(round(3 * np.sqrt(2) * efold_samples)) + 1, 2)
    sums = {n: [] for n in ns}
    for _ in range(draws):
        power = np.abs(np.fft.ifft(np.fft.fft(rng.standard_normal(N)) * h)) ** 2
        c = np.concatenate(([0.0], np.cumsum(power)))
        for n in ns:
            starts = np.arange(0, N - n, n)
            sums[n].append((c[starts + n] - c[starts]) / n)
    nu = np.array([2 * np.mean(np.concatenate(sums[n])) ** 2 / np.var(np.concatenate(sums[n])) for n in ns])
    nu1 = 2.0
    return fit(ns / s, nu / nu1, 2.0)


def main():
    print("wavelet      gamma   dj0    published")
    for kind, p, pub in [("morlet", 6, "2.32 0.60"), ("paul", 4, "1.17 1.5"), ("dog", 2, "1.43 1.4"),
                         ("dog", 6, "1.37 0.97")]:
        print("%-6s %-4g %7.4f %6.4f   %s" % (kind, p, time_gamma(kind, p), scale_dj0(kind, p), pub))
    for g, b in [(3, 20), (3, 3), (2, 10), (3, 60)]:
        print("morse  %g,%-3g %6.4f %6.4f" % (g, b, time_gamma("morse", b, g), scale_dj0("morse", b, g)))
    if "--montecarlo" in sys.argv:
        print("Monte Carlo: morlet 6 gamma %.3f, morse 3,20 gamma %.3f" %
              (montecarlo_gamma("morlet", 6), montecarlo_gamma("morse", 20, 3)))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The continuous transform with generalised Morse wavelets, written
independently from the formulas of Olhede and Walden (2002) and Lilly and
Olhede (2012) and the method of Torrence and Compo (1998):

    psi^_0(u) = a u^beta exp(-u^gamma) for u > 0 (0 otherwise),
    a^2 = gamma 2^r / Gamma(r), r = (2 beta + 1) / gamma  (unit energy),
    peak frequency u_p = (beta / gamma)^(1 / gamma), period 2 pi s / u_p,
    W_n(s) = sum_k x^_k sqrt(2 pi s / dt) psi^_0(s w_k) e^(i w_k n dt)

over the mean-removed series zero-padded to 2^(round(log2 N) + 1) samples.
The e-folding time of the power at unit scale is found on a dense grid of
the time-domain wavelet (an FFT of the spectrum), and C_delta from the
transform of an impulse summed over many scales.

    /usr/bin/python3 tools/reference/morse_reference.py

prints the factors for gamma 3, beta 20. Needs python3-numpy and python3-scipy.
"""
import numpy as np
from scipy.special import gammaln


def morse_spectrum(u, beta, gamma):
    r = (2.0 * beta + 1.0) / gamma
    log_a = 0.5 * (np.log(gamma) + r * np.log(2.0) - gammaln(r))
    out = np.zeros_like(u, dtype=float)
    pos = u > 0
    out[pos] = np.exp(log_a + beta * np.log(u[pos]) - u[pos] ** gamma)
    return out


def peak(beta, gamma):
    return (beta / gamma) ** (1.0 / gamma)


def morse_cwt(x, dt, scales, beta=20.0, gamma=3.0):
    x = np.asarray(x, dtype=float)
    n = len(x)
    m = 2 ** (int(np.round(np.log2(n))) + 1)
    padded = np.zeros(m)
    padded[:n] = x - x.mean()
    xhat = np.fft.fft(padded)
    k = np.arange(m)
    w = 2.0 * np.pi * np.where(k <= m // 2, k, k - m) / (m * dt)
    rows = []
    for s in scales:
        psi = np.sqrt(2.0 * np.pi * s / dt) * morse_spectrum(s * w, beta, gamma)
        rows.append(np.fft.ifft(xhat * psi)[:n])
    return np.array(rows)


def efolding(beta, gamma, samples=1 << 18, span=400.0):
    """|psi_0(t)|^2 on a grid of step span / samples; the first |t| where it is
    e^-2 of its value at 0, the larger side."""
    dt = span / samples
    w = 2.0 * np.pi * np.fft.fftfreq(samples, dt)
    psi_t = np.fft.ifft(morse_spectrum(w, beta, gamma))
    p = np.abs(psi_t) ** 2
    target = p[0] * np.exp(-2.0)
    right = np.argmax(p[: samples // 2] < target)
    left = np.argmax(p[::-1][: samples // 2] < target) + 1
    def cross(i0, i1, side):
        # linear interpolation between the last sample above and the first below
        a, b = p[i0], p[i1]
        return (side + (a - target) / (a - b)) * dt
    t_right = cross(right - 1, right, right - 1)
    t_left = cross(samples - left + 1 if left > 1 else 0, samples - left, left - 1)
    return max(t_right, t_left)


def psi0(beta, gamma):
    r = (2.0 * beta + 1.0) / gamma
    log_a = 0.5 * (np.log(gamma) + r * np.log(2.0) - gammaln(r))
    return np.exp(log_a + gammaln((beta + 1.0) / gamma) - np.log(gamma)) / np.sqrt(2.0 * np.pi)


if __name__ == "__main__":
    for g, b in [(3.0, 20.0), (3.0, 3.0), (2.0, 4.0), (1.5, 10.0)]:
        print("gamma %g beta %g: fourier_factor %.12g efolding %.6g psi0 %.12g" %
              (g, b, 2.0 * np.pi / peak(b, g), efolding(b, g), psi0(b, g)))

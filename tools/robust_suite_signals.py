"""The signal families of the robustness suite (tools/robust_suite.py).

Every family is a function of the length n and of a parameter source: with
`params=None` it gives its canonical form (the suite's own cells), with a
NumPy Generator it draws its free parameters (positions, frequencies, pitch,
shaft speed, ...) from it, which is how the held-out runs get signals the
suite was not tuned on. The clean signal is then scaled to the cell's SNR,
defined as in Donoho and Johnstone's studies: sd(signal) / sigma with the
noise's standard deviation sigma = 1 (population sd, divisor n), so the noisy
input's mean squared error is about 1 in every cell.

Time runs over t_i = i / n, i = 1 .. n. Frequencies named "per sample" stay
where they are in the spectrum at every n (a high sine is in the finest
detail band at n = 1024 and at n = 65536 alike); frequencies "per record"
(the Donoho-Johnstone signals, the low sine, trends) scale with n.
"""

import os
import zlib

import numpy as np
from scipy import signal as _sig

# ---- helpers --------------------------------------------------------------------------------------------------------


def _t(n):
    return np.arange(1, n + 1, dtype=float) / n


def _i(n):
    return np.arange(n, dtype=float)


def _draw(params, canonical, draw):
    """The canonical value, or one drawn from `params`."""
    return canonical if params is None else draw(params)


def _chirp_phase(freq):
    """2 pi times the running sum of an instantaneous frequency given per sample."""
    return 2.0 * np.pi * np.cumsum(freq)


def _resonator(freq, bandwidth, fs):
    """A two-pole resonator's coefficients (b, a) at freq Hz of the given bandwidth, gain 1 at its peak."""
    r = np.exp(-np.pi * bandwidth / fs)
    theta = 2.0 * np.pi * freq / fs
    a = np.array([1.0, -2.0 * r * np.cos(theta), r * r])
    b = np.array([(1.0 - r) * np.sqrt(1.0 - 2.0 * r * np.cos(2.0 * theta) + r * r)])
    return b, a


def _ramp_window(m, ramp):
    """A raised-cosine on/off envelope of m samples with ramps of `ramp` samples."""
    w = np.ones(m)
    ramp = int(min(ramp, m // 2))
    if ramp > 0:
        r = 0.5 - 0.5 * np.cos(np.pi * (np.arange(ramp) + 0.5) / ramp)
        w[:ramp] = r
        w[m - ramp:] = r[::-1]
    return w


# ---- the Donoho-Johnstone signals -----------------------------------------------------------------------------------

_DJ_POS = np.array([.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81])
_BLOCK_H = np.array([4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2])
_BUMP_H = np.array([4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2])
_BUMP_W = np.array([.005, .005, .006, .01, .01, .03, .01, .01, .005, .008, .005])


def blocks(n, params=None):
    """Piecewise constant, 11 jumps (Donoho and Johnstone 1994)."""
    t = _t(n)
    pos = _draw(params, _DJ_POS, lambda g: np.sort(g.uniform(0.05, 0.95, 11)))
    h = _draw(params, _BLOCK_H, lambda g: g.choice([-1, 1], 11) * g.uniform(2, 5, 11))
    return np.sum(h[:, None] * (1 + np.sign(t[None, :] - pos[:, None])) / 2, axis=0)


def bumps(n, params=None):
    """11 sharp bumps of different widths on zero (Donoho and Johnstone 1994)."""
    t = _t(n)
    pos = _draw(params, _DJ_POS, lambda g: np.sort(g.uniform(0.05, 0.95, 11)))
    h = _draw(params, _BUMP_H, lambda g: g.uniform(2, 5.5, 11))
    w = _draw(params, _BUMP_W, lambda g: np.exp(g.uniform(np.log(0.004), np.log(0.03), 11)))
    return np.sum(h[:, None] / (1 + np.abs((t[None, :] - pos[:, None]) / w[:, None])) ** 4, axis=0)


def heavisine(n, params=None):
    """A sine of two cycles per record with two jumps (Donoho and Johnstone 1994)."""
    t = _t(n)
    f, a, b = _draw(params, (2.0, 0.3, 0.72), lambda g: (g.uniform(1.5, 3.0), g.uniform(0.15, 0.45), g.uniform(0.55, 0.9)))
    return 4 * np.sin(2 * np.pi * f * t) - np.sign(t - a) - np.sign(b - t)


def doppler(n, params=None):
    """sqrt(t(1 - t)) sin(2 pi 1.05 / (t + 0.05)): frequency falling over the record (Donoho and Johnstone 1994)."""
    t = _t(n)
    eps = _draw(params, 0.05, lambda g: g.uniform(0.03, 0.1))
    return np.sqrt(t * (1 - t)) * np.sin(2 * np.pi * (1 + eps) / (t + eps))


# ---- piecewise and trends -------------------------------------------------------------------------------------------


def piecewise_polynomial(n, params=None):
    """Cubic pieces with jumps and kinks between them."""
    t = _t(n)
    breaks = _draw(params, np.array([0.2, 0.45, 0.7, 0.85]), lambda g: np.sort(g.uniform(0.1, 0.9, 4)))
    coef = _draw(params, np.array([[1.0, 4.0, -6.0, 3.0], [-2.0, 1.5, 8.0, -9.0], [3.0, -8.0, 2.0, 6.0],
                                   [0.5, 2.0, -4.0, -3.0], [-1.0, -3.0, 5.0, 4.0]]),
                 lambda g: g.normal(0, 3, (5, 4)))
    piece = np.searchsorted(breaks, t)
    edges = np.concatenate([[0.0], breaks, [1.0]])
    u = (t - edges[piece]) / (edges[piece + 1] - edges[piece])
    c = coef[piece]
    return c[:, 0] + c[:, 1] * u + c[:, 2] * u ** 2 + c[:, 3] * u ** 3


def ramp(n, params=None):
    """A ramp with one drop: t - 1{t >= a}."""
    t = _t(n)
    a = _draw(params, 0.37, lambda g: g.uniform(0.2, 0.8))
    return t - (t >= a)


def sawtooth(n, params=None):
    """Periodic ramps, a few teeth per record."""
    t = _t(n)
    teeth = _draw(params, 6.0, lambda g: g.uniform(3, 12))
    return (t * teeth) % 1.0


def polynomial(n, params=None):
    """A smooth cubic trend."""
    t = _t(n)
    c = _draw(params, np.array([0.3, -2.0, 5.0, -3.5]), lambda g: g.normal(0, 3, 4))
    return c[0] + c[1] * t + c[2] * t ** 2 + c[3] * t ** 3


def random_walk(n, params=None):
    """A Brownian path (its increments from the parameter source; a fixed one when canonical)."""
    g = params if params is not None else np.random.default_rng(12345)
    # The path is drawn at 4096 points per record and interpolated, so that its
    # roughness per record does not depend on n.
    m = 4096
    w = np.cumsum(g.normal(0, 1, m))
    return np.interp(_t(n), np.arange(1, m + 1) / m, w)


# ---- oscillations ---------------------------------------------------------------------------------------------------


def high_sine(n, params=None):
    """A sine at 0.35 cycles per sample: all of it in the finest detail band."""
    f, ph = _draw(params, (0.35, 0.3), lambda g: (g.uniform(0.27, 0.45), g.uniform(0, 2 * np.pi)))
    return np.sin(2 * np.pi * f * _i(n) + ph)


def mid_sine(n, params=None):
    """A sine at 0.1 cycles per sample (the second level's band)."""
    f, ph = _draw(params, (0.1, 0.0), lambda g: (g.uniform(0.07, 0.2), g.uniform(0, 2 * np.pi)))
    return np.sin(2 * np.pi * f * _i(n) + ph)


def low_sine(n, params=None):
    """Four cycles per record."""
    f, ph = _draw(params, (4.0, 0.0), lambda g: (g.uniform(1.5, 8), g.uniform(0, 2 * np.pi)))
    return np.sin(2 * np.pi * f * _t(n) + ph)


def linear_chirp(n, params=None):
    """Instantaneous frequency from 0 to 0.45 cycles per sample, linear in time."""
    f0, f1 = _draw(params, (0.0, 0.45), lambda g: (g.uniform(0, 0.05), g.uniform(0.35, 0.5)))
    return np.sin(_chirp_phase(f0 + (f1 - f0) * _t(n)))


def quadratic_chirp(n, params=None):
    """Instantaneous frequency 0.45 t^2 cycles per sample."""
    f1 = _draw(params, 0.45, lambda g: g.uniform(0.3, 0.5))
    return np.sin(_chirp_phase(f1 * _t(n) ** 2))


def hyperbolic_chirp(n, params=None):
    """Instantaneous frequency f0 / (1 - b t): 0.01 at the start, 0.45 cycles per sample at the end."""
    f0, f1 = _draw(params, (0.01, 0.45), lambda g: (g.uniform(0.005, 0.03), g.uniform(0.3, 0.5)))
    b = 1.0 - f0 / f1
    return np.sin(_chirp_phase(f0 / (1.0 - b * _t(n))))


def two_tone_chirp(n, params=None):
    """Two linear chirps at once: 0.02 -> 0.3 and 0.2 -> 0.48 cycles per sample."""
    a0, a1, b0, b1 = _draw(params, (0.02, 0.3, 0.2, 0.48),
                           lambda g: (g.uniform(0, 0.05), g.uniform(0.2, 0.35), g.uniform(0.15, 0.25), g.uniform(0.4, 0.5)))
    t = _t(n)
    return np.sin(_chirp_phase(a0 + (a1 - a0) * t)) + np.sin(_chirp_phase(b0 + (b1 - b0) * t))


def sum_of_oscillations(n, params=None):
    """Five sines, at 0.02, 0.07, 0.18, 0.31 and 0.42 cycles per sample, falling amplitudes."""
    f = _draw(params, np.array([0.02, 0.07, 0.18, 0.31, 0.42]), lambda g: np.sort(g.uniform(0.01, 0.48, 5)))
    a = _draw(params, np.array([1.0, 0.8, 0.6, 0.5, 0.4]), lambda g: g.uniform(0.3, 1.0, 5))
    ph = _draw(params, np.array([0.0, 1.0, 2.0, 3.0, 4.0]), lambda g: g.uniform(0, 2 * np.pi, 5))
    i = _i(n)
    return np.sum(a[:, None] * np.sin(2 * np.pi * f[:, None] * i[None, :] + ph[:, None]), axis=0)


def mishmash(n, params=None):
    """A quadratic chirp, a linear chirp and a high sine together."""
    return quadratic_chirp(n, params) + linear_chirp(n, params) + high_sine(n, params)


def am_sine(n, params=None):
    """A carrier at 0.25 cycles per sample, its amplitude modulated three times per record."""
    fc, m, fm = _draw(params, (0.25, 0.8, 3.0), lambda g: (g.uniform(0.15, 0.45), g.uniform(0.3, 0.95), g.uniform(1, 10)))
    return (1 + m * np.sin(2 * np.pi * fm * _t(n))) * np.sin(2 * np.pi * fc * _i(n))


def fm_sine(n, params=None):
    """Instantaneous frequency 0.2 + 0.1 sin(2 pi 5 t) cycles per sample."""
    fc, dev, fm = _draw(params, (0.2, 0.1, 5.0), lambda g: (g.uniform(0.12, 0.3), g.uniform(0.03, 0.15), g.uniform(2, 10)))
    return np.sin(_chirp_phase(fc + dev * np.sin(2 * np.pi * fm * _t(n))))


def square_wave(n, params=None):
    """A square wave of 0.06 cycles per sample (period about 17 samples)."""
    f, ph = _draw(params, (0.06, 0.5), lambda g: (g.uniform(0.02, 0.15), g.uniform(0, 2 * np.pi)))
    return np.where(np.sin(2 * np.pi * f * _i(n) + ph) >= 0, 1.0, -1.0)


def wave_packets(n, params=None):
    """Gaussian-windowed oscillations of different widths and frequencies."""
    t = _t(n)
    pos = _draw(params, np.array([0.15, 0.35, 0.55, 0.8]), lambda g: np.sort(g.uniform(0.1, 0.9, 4)))
    width = _draw(params, np.array([0.04, 0.02, 0.06, 0.01]), lambda g: g.uniform(0.005, 0.06, 4))
    freq = _draw(params, np.array([0.05, 0.2, 0.1, 0.4]), lambda g: g.uniform(0.02, 0.45, 4))
    i = _i(n)
    return np.sum(np.exp(-0.5 * ((t[None, :] - pos[:, None]) / width[:, None]) ** 2)
                  * np.cos(2 * np.pi * freq[:, None] * i[None, :]), axis=0)


# ---- records --------------------------------------------------------------------------------------------------------

_ECG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "robust_suite_ecg.dat")


def _ecg_record():
    return np.loadtxt(_ECG, dtype=float)


def ecg(n, params=None):
    """The real electrocardiogram (1024 samples at 360 Hz), repeated to length n from an offset."""
    x = _ecg_record()
    offset = _draw(params, 0, lambda g: int(g.integers(0, x.size)))
    reps = (offset + n) // x.size + 1
    return np.tile(x, reps)[offset:offset + n]


def speech(n, params=None):
    """A speech-like record at a nominal 8 kHz: glottal pulse trains through three formant resonators (one vowel
    per voiced stretch), the pitch gliding within each, a noise burst (a fricative) and pauses between them."""
    fs = 8000.0
    g = params if params is not None else np.random.default_rng(2)
    vowels = {"a": (730, 1090, 2440), "i": (270, 2290, 3010), "u": (300, 870, 2240), "e": (530, 1840, 2480)}
    if params is None:
        # (start, end) as fractions of the record, what it is, pitch at start and end (Hz).
        layout = [(0.08, 0.35, "a", 120, 150), (0.42, 0.5, "fricative", 0, 0), (0.5, 0.78, "i", 160, 110),
                  (0.85, 0.97, "u", 130, 125)]
    else:
        layout, pos = [], 0.03
        while pos < 0.9:
            length = g.uniform(0.08, 0.3)
            kind = g.choice(["a", "i", "u", "e", "fricative"])
            end = min(pos + length, 0.98)
            layout.append((pos, end, str(kind), g.uniform(90, 220), g.uniform(90, 220)))
            pos = end + g.uniform(0.02, 0.1)
    out = np.zeros(n)
    for start, end, kind, p0, p1 in layout:
        a, b = int(start * n), int(end * n)
        m = b - a
        if m < 4:
            continue
        if kind == "fricative":
            seg = g.normal(0, 1, m)
            bh, ah = _sig.butter(4, 3000.0 / (fs / 2), btype="high")
            seg = _sig.lfilter(bh, ah, seg)
            level = 0.35
        else:
            pitch = np.linspace(p0, p1, m)
            phase = np.cumsum(pitch / fs)
            pulses = np.zeros(m)
            pulses[1:][np.diff(np.floor(phase)) > 0] = 1.0
            # A glottal pulse shape: a short decaying low-pass.
            seg = _sig.lfilter([1.0], [1.0, -0.9], pulses)
            for f, bw in zip(vowels[kind], (80.0, 100.0, 120.0)):
                bb, aa = _resonator(f, bw, fs)
                seg = _sig.lfilter(bb, aa, seg)
            level = 1.0
        # Each stretch at its own loudness: voiced 1, the fricative 0.35 (rms).
        seg = seg * (level / max(float(np.sqrt(np.mean(seg ** 2))), 1e-300))
        out[a:b] = seg * _ramp_window(m, 0.01 * fs)
    return out


def vibration(n, params=None):
    """A vibration-like record of a rotating machine at a nominal 25.6 kHz: the shaft's harmonics, a gear mesh with
    sidebands, and bearing impacts that ring a structural resonance, modulated by the shaft's turn."""
    fs = 25600.0
    shaft, teeth, defect, res, zeta = _draw(params, (29.5, 27, 3.57, 3400.0, 0.04),
                                            lambda g: (g.uniform(10, 60), int(g.integers(15, 40)), g.uniform(2.5, 6),
                                                       g.uniform(1500, 9000), g.uniform(0.02, 0.08)))
    time = _i(n) / fs
    x = np.zeros(n)
    for k, amp in enumerate((1.0, 0.5, 0.3, 0.15, 0.1), start=1):
        x += amp * np.sin(2 * np.pi * k * shaft * time + 0.7 * k)
    mesh = teeth * shaft
    x += 0.4 * (1 + 0.5 * np.cos(2 * np.pi * shaft * time)) * np.sin(2 * np.pi * mesh * time)
    # Impacts at the defect rate, each ringing the resonance (a decaying sine).
    period = fs / (defect * shaft)
    hits = np.arange(period / 3, n, period).astype(int)
    impulses = np.zeros(n)
    impulses[hits] = 1.0 + 0.6 * np.cos(2 * np.pi * shaft * time[hits])
    r = np.exp(-zeta * 2 * np.pi * res / fs)
    theta = 2 * np.pi * res * np.sqrt(1 - zeta ** 2) / fs
    ring = _sig.lfilter([0.0, r * np.sin(theta)], [1.0, -2 * r * np.cos(theta), r * r], impulses)
    return x + 3.0 * ring


# ---- the list -------------------------------------------------------------------------------------------------------

#: The families, in the suite's order.
FAMILIES = {f.__name__: f for f in (
    blocks, bumps, heavisine, doppler,
    piecewise_polynomial, ramp, sawtooth, polynomial, random_walk,
    high_sine, mid_sine, low_sine, linear_chirp, quadratic_chirp, hyperbolic_chirp, two_tone_chirp,
    sum_of_oscillations, mishmash, am_sine, fm_sine, square_wave, wave_packets,
    ecg, speech, vibration)}

#: The AR(1) noise's coefficient.
AR_PHI = 0.6


def family_id(name):
    """A stable integer for a family's seeds."""
    return zlib.crc32(name.encode())


def clean(name, n, snr, params=None):
    """The family's signal of n samples scaled to sd = snr (the noise's sd is 1)."""
    f = np.asarray(FAMILIES[name](n, params), dtype=float)
    sd = float(np.std(f))
    if not sd > 0:
        raise ValueError("the family %s is constant at n = %d" % (name, n))
    return f * (snr / sd)


def noise(kind, n, rng, count=1):
    """`count` rows of unit-variance noise: "white" Gaussian, or "ar1", a stationary AR(1) with AR_PHI."""
    z = rng.standard_normal((count, n))
    if kind == "white":
        return z
    if kind == "ar1":
        # e_0 from the stationary law, e_t = phi e_{t-1} + sqrt(1 - phi^2) z_t: sd 1 throughout.
        init = z[:, :1].copy()
        z[:, 0] = 0.0
        return _sig.lfilter([np.sqrt(1 - AR_PHI ** 2)], [1.0, -AR_PHI], z, axis=1, zi=init)[0]
    raise ValueError("unknown noise %r (white, ar1)" % (kind,))

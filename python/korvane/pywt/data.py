"""PyWavelets' ``pywt.data``: the classic 1-D test signals and the ECG record.

``demo_signal`` builds the test signals of Donoho and Johnstone (Biometrika,
1994) and of Mallat's book from their published MakeSignal definitions, on
the grid t = (1..n)/n. ``ecg`` reads the 1024-sample ECG shipped in this
folder (ecg.dat; origin: MIT-BIH Arrhythmia Database record, as distributed
with PyWavelets under the MIT licence). The image and NINO3 sets of
PyWavelets' module are not shipped with korvane: their functions raise
OSError (the data file is missing, as when any data set is unavailable).
"""

import os

import numpy as np

__all__ = ["demo_signal", "ecg", "nino", "camera", "ascent", "aero"]

_SIGNALS = ['Blocks', 'Bumps', 'HeaviSine', 'Doppler', 'Ramp', 'HiSine', 'LoSine', 'LinChirp', 'TwoChirp',
            'QuadChirp', 'MishMash', 'WernerSorrows', 'HypChirps', 'LinChirps', 'Chirps', 'Gabor', 'sineoneoverx',
            'Piece-Regular', 'Piece-Polynomial', 'Riemann']
_FIXED_LENGTH = ('gabor', 'sineoneoverx')

_POS = np.array([.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81])
_BUMP_HEIGHT = np.array([4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2])
_BUMP_WIDTH = np.array([.005, .005, .006, .01, .01, .03, .01, .01, .005, .008, .005])
_BLOCK_HEIGHT = np.array([4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2])


def _bumps(t):
    sig = np.zeros_like(t)
    for p, h, w in zip(_POS, _BUMP_HEIGHT, _BUMP_WIDTH):
        sig += h / (1 + np.abs((t - p) / w)) ** 4
    return sig


def _piece_regular(n):
    sig = np.zeros(n)
    n12, n7, n5, n3, n2, n20 = n // 12, n // 7, n // 5, n // 3, n // 2, n // 20
    sig1 = -15 * _bumps(np.arange(1, n + 1) / n)
    t = np.arange(1, n12 + 1) / n12
    sig2 = -np.exp(4 * t)
    t = np.arange(1, n7 + 1) / n7
    sig5 = np.exp(4 * t) - np.exp(4)
    t = np.arange(1, n3 + 1) / n3
    sigma = 6 / 40
    sig6 = -70 * np.exp(-((t - 1 / 2) * (t - 1 / 2)) / (2 * sigma ** 2))
    sig[:n7] = sig6[:n7]
    sig[n7:n5] = 0.5 * sig6[n7:n5]
    sig[n5:n3] = sig6[n5:n3]
    sig[n3:n2] = sig1[n3:n2]
    sig[n2:n2 + n12] = sig2
    sig[n2 + n12:n2 + 2 * n12] = sig2[::-1]
    sig[n2 + 2 * n12 + n20:n2 + 2 * n12 + 3 * n20] = -25
    k = n2 + 2 * n12 + 3 * n20
    sig[k:k + n7] = sig5
    rest = n - 5 * n5
    sig[5 * n5:n] = sig[:rest][::-1]
    return sig.sum() / n - sig


def _piece_polynomial(n):
    sig = np.zeros(n)
    n5, n10, n20 = n // 5, n // 10, n // 20
    t = np.arange(1, n5 + 1) / n5
    sig1 = 20 * (t ** 3 + t ** 2 + 4)
    sig3 = 40 * (2 * t ** 3 + t) + 100
    sig2 = 10 * t ** 3 + 45
    sig4 = 16 * t ** 2 + 8 * t + 16
    sig5 = 20 * (t + 4)
    sig[:n5] = sig1
    sig[n5:2 * n5] = sig2[::-1]
    sig[2 * n5:3 * n5] = sig3
    sig[3 * n5:4 * n5] = sig4
    sig[4 * n5:5 * n5] = sig5[::-1]
    rest = n - 5 * n5
    sig[5 * n5:n] = sig[:rest][::-1]
    sig[n20:n20 + n10] = 10
    sig[n - n10:n + n20 - n10] = 150
    return sig - sig.sum() / n



def _gabor():
    n = 512
    t = np.arange(-n, n + 1) / n * 5
    j = np.arange(1, n + 1) / n
    g = np.exp(-t ** 2 * 20)
    i1 = np.arange(2 * n // 4, 2 * n // 4 + n)
    i2 = np.arange(n // 4, n // 4 + n)
    sig1 = 3 * g[i1] * np.exp(1j * (n / 16) * np.pi * j)
    sig2 = 3 * g[i2] * np.exp(1j * (n / 4) * np.pi * j)
    return sig1 + sig2


def _sineoneoverx():
    n = 1024
    # x runs from -511/1534.5 to 512/1534.5 and is exactly 0 at sample 511,
    # where sin(1/x) has no value: that sample is set to 0.
    x = (np.arange(n) - (n // 2 - 1)) / (1.5 * (n - 1))
    x[n // 2 - 1] = np.inf
    return np.sin(1 / x)


def _riemann(n):
    sqn = int(np.round(np.sqrt(n)))
    sig = np.zeros(n)
    # round(sqrt(n)) squared can exceed n (n = 512: 23**2 = 529); the spikes
    # stop at the last square within the signal.
    k = np.arange(1, sqn + 1)
    k = k[k ** 2 <= n]
    sig[k ** 2 - 1] = 1 / k
    return np.real(np.fft.ifft(sig))


def _taper(p):
    """The rising half-cosine cutoff of p samples, (1 + sin(-pi/2 + pi (k - 1) / (p - 1))) / 2
    for k = 1..p, from 0 to 1 (a single sample is its first value, 0)."""
    if p <= 1:
        return np.zeros(max(p, 0))
    k = np.arange(1, p + 1)
    return (1 + np.sin(-np.pi / 2 + (k - 1) / (p - 1) * np.pi)) / 2


def _hypchirps(n):
    """Mallat's two hyperbolic chirps sin(alpha / (0.8 - t)) over 0.1 < t < 0.68
    and sin(beta / (0.8 - t)) over 0.1 < t < 0.75 (t = (k + 0.001) / n), under
    one window of round(0.65 n) samples from sample ceil(n / 10), tapered over
    a quarter of it at either end."""
    alpha = 15 * n * np.pi / 1024
    beta = 5 * n * np.pi / 1024
    t = (np.arange(1, n + 1) + .001) / n
    with np.errstate(divide='ignore', invalid='ignore'):
        f1 = np.sin(alpha / (.8 - t)) * ((0.1 < t) & (t < 0.68))
        f2 = np.sin(beta / (.8 - t)) * ((0.1 < t) & (t < 0.75))
    m = int(round(0.65 * n))
    p = m // 4
    window = np.ones(m)
    window[:p] = _taper(p)
    window[m - p:] = window[:p][::-1]
    env = np.zeros(n)
    start = int(np.ceil(n / 10)) - 1
    env[start:start + m] = window[:max(0, min(m, n - start))]
    return (f1 + f2) * env


def _chirps(n):
    """Mallat's chirps: cos of a quadratic and of a reversed cubic phase and two
    Gaussian-windowed tones (50 and 350 pi n / 1024), tapered over the first
    and the last eighth."""
    t = np.arange(1, n + 1) / n * 10 * np.pi
    f1 = np.cos(t ** 2 * n / 1024)
    a = 30 * n / 1024
    t = np.arange(1, n + 1) / n * np.pi
    f2 = np.cos(a * t ** 3)[::-1]
    g = np.exp(-(np.arange(-n, n + 1) / n * 20) ** 2 * 4 * n / 1024)
    j = np.arange(1, n + 1) / n
    f3 = g[n // 2:n // 2 + n] * np.cos(50 * np.pi * j * n / 1024)
    f4 = g[n // 8:n // 8 + n] * np.cos(350 * np.pi * j * n / 1024)
    env = np.ones(n)
    q = n // 8
    env[:q] = _taper(q)
    if q:
        env[n - q:] = env[:q][::-1]
    return (f1 + f2 + f3 + f4) * env


def demo_signal(name='Bumps', n=None):
    """Simple 1D wavelet test functions, as PyWavelets' ``pywt.data.demo_signal``.

    `name` is one of ``demo_signal('list')`` (case-insensitive); `n` is the
    length, required for every signal except 'Gabor' (512 complex samples)
    and 'sineoneoverx' (1024 samples), which have a fixed length and refuse
    an `n`. Definitions: Donoho and Johnstone, "Ideal spatial adaptation by
    wavelet shrinkage", Biometrika 81 (1994) 425-455; S. Mallat, "A Wavelet
    Tour of Signal Processing" (2009); the WaveLab MakeSignal definitions.
    """
    if name.lower() == 'list':
        return list(_SIGNALS)
    key = name.lower()
    if key not in [s.lower() for s in _SIGNALS]:
        raise ValueError("unknown name: {}.  name must be one of: {}".format(name, _SIGNALS))
    if key in _FIXED_LENGTH:
        if n is not None:
            raise ValueError("Parameter n must be set to None when name is {}".format(key))
        return _gabor() if key == 'gabor' else _sineoneoverx()
    if n is None:
        raise ValueError("Parameter n must be provided when name is {}".format(key))
    n = int(n)
    t = np.arange(1, n + 1) / n
    if key == 'blocks':
        sig = np.zeros(n)
        for p, h in zip(_POS, _BLOCK_HEIGHT):
            sig += (1 + np.sign(t - p)) * (h / 2)
        return sig
    if key == 'bumps':
        return _bumps(t)
    if key == 'heavisine':
        return 4 * np.sin(4 * np.pi * t) - np.sign(t - .3) - np.sign(.72 - t)
    if key == 'doppler':
        return np.sqrt(t * (1 - t)) * np.sin((2 * np.pi * 1.05) / (t + .05))
    if key == 'ramp':
        return t - (t >= .37)
    if key == 'hisine':
        return np.sin(np.pi * (n * .6902) * t)
    if key == 'losine':
        return np.sin(np.pi * (n * .3333) * t)
    if key == 'linchirp':
        return np.sin(np.pi * t * ((n * .500) * t))
    if key == 'twochirp':
        return np.sin(np.pi * t * (n * t)) + np.sin((np.pi / 3) * t * (n * t))
    if key == 'quadchirp':
        return np.sin((np.pi / 3) * t * (n * t ** 2))
    if key == 'mishmash':
        return (np.sin((np.pi / 3) * t * (n * t ** 2)) + np.sin(np.pi * (n * .6902) * t)
                + np.sin(np.pi * t * (n * .125 * t)))
    if key == 'wernersorrows':
        sig = np.sin(np.pi * t * (n / 2 * t ** 2)) + np.sin(np.pi * (n * .6902) * t) + np.sin(np.pi * t * (n * t))
        return sig + _bumps(t)
    if key == 'hypchirps':
        return _hypchirps(n)
    if key == 'chirps':
        return _chirps(n)
    if key == 'linchirps':
        b = 100 * n * np.pi / 1024
        a = 250 * n * np.pi / 1024
        amplitude = np.sqrt((t - 1 / n) * (1 - t))
        return amplitude * (np.cos(a * t ** 2) + np.cos(b * t + a * t ** 2))
    if key == 'piece-regular':
        return _piece_regular(n)
    if key == 'piece-polynomial':
        return _piece_polynomial(n)
    return _riemann(n)


def ecg():
    """The 1024-sample electrocardiogram of PyWavelets' ``pywt.data.ecg`` (int32, 360 Hz).

    From the MIT-BIH Arrhythmia Database, as distributed with PyWavelets.
    """
    return np.loadtxt(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ecg.dat'), dtype=np.int32)


def _missing(what, file_name):
    raise OSError("korvane does not ship {} ({}, a data file of PyWavelets' pywt.data): "
                  "load it from PyWavelets or its own source".format(what, file_name))


def nino():
    """PyWavelets' NINO3 sea surface temperature series: not shipped; raises OSError."""
    _missing("the NINO3 sea surface temperature data set", "sst_nino3.npz")


def camera():
    """PyWavelets' 512x512 'camera' image: not shipped; raises OSError."""
    _missing("the 'camera' image", "camera.npz")


def ascent():
    """PyWavelets' 512x512 'ascent' image: not shipped; raises OSError."""
    _missing("the 'ascent' image", "ascent.npz")


def aero():
    """PyWavelets' 512x512 'aero' image: not shipped; raises OSError."""
    _missing("the 'aero' image", "aero.npz")

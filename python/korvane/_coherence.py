"""Two series at once: the cross-wavelet transform, the wavelet coherence and
its phase, with their tests (Torrence and Compo 1998, section 6; Torrence and
Webster 1999; Grinsted, Moore and Jevrejeva 2004)."""

import collections
import numbers

import numpy as np

from . import _core
from ._arrays import integer, keyword
from ._cwt import CWTResult, _default_count

__all__ = ["coherence", "CoherenceResult", "PhaseMean"]

PhaseMean = collections.namedtuple("PhaseMean", ["angle", "resultant", "count"])
PhaseMean.__doc__ = """What `CoherenceResult.mean_phase` returns: the mean direction of the
phase in radians, the mean resultant length in [0, 1] (1: every angle the
same), and the number of values averaged (NaN, 0 and 0 when none counts)."""


class CoherenceResult:
    """What `coherence` returns. Arrays of the plane have shape (J, N).

    Attributes
    ----------
    coherence : ndarray (J, N)
        R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) S(|W_y|^2 / s)) in [0, 1], S the
        smoothing in time (a Gaussian exp(-t^2 / (2 s^2))) and in scale (a
        boxcar of the wavelet's decorrelation length, 0.6 octaves for Morlet 6).
    phase : ndarray (J, N)
        arg S(W_xy / s) in radians: 0 in phase, +pi/2 where x leads y by a
        quarter period.
    cross : ndarray of complex128 (J, N)
        The cross-wavelet transform W_xy = W_x conj(W_y); abs() is its power.
    scales, periods, coi
        As for `cwt`.
    lag1 : (float, float)
        The lag-1 autocorrelations the tests used.
    cross_signif : ndarray (J,)
        The level of |W_xy| at each scale (eq. 30 against two red noises).
    coherence_signif : ndarray (J,) or None
        The Monte Carlo level of R^2 at each scale (None with surrogates=0).
    level, surrogates, seed
        The settings of the tests.
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        return "CoherenceResult(scales=%d, samples=%d, lag1=(%.3g, %.3g))" % (
            self.coherence.shape[0], self.coherence.shape[1], self.lag1[0], self.lag1[1])

    @property
    def significant(self):
        """Boolean (J, N): where the coherence exceeds its Monte Carlo level."""
        if self.coherence_signif is None:
            raise ValueError("coherence: no Monte Carlo levels (surrogates=0)")
        return self.coherence > self.coherence_signif[:, None]

    @property
    def cross_significant(self):
        """Boolean (J, N): where |W_xy| exceeds its eq. 30 level."""
        return np.abs(self.cross) > self.cross_signif[:, None]

    def mean_phase(self, p1, p2, start=0, stop=None, where=None):
        """The circular mean of the phase over the periods p1 to p2 and the
        samples start .. stop - 1 (default: all), only where `where` (a
        boolean (J, N) array, e.g. `significant`) is true when given. A band
        without a period, or samples outside the series, raise RefusalError."""
        n = self.coherence.shape[1]
        stop = n if stop is None else integer(stop, "stop")
        start = integer(start, "start")
        if start < 0 or stop < 0:
            raise _core.RefusalError("wtc_phase_mean: samples %d to %d are not a range within the %d samples"
                                     % (start, stop, n))
        mask = None
        if where is not None:
            mask = np.require(np.asarray(where, dtype=bool).astype(np.uint8), requirements=["C"])
            if mask.shape != self.coherence.shape:
                raise ValueError("mean_phase: where must have the plane's shape %s, got %s"
                                 % (self.coherence.shape, mask.shape))
        return PhaseMean(*self._engine.mean_phase(float(p1), float(p2), start, stop, mask))


def _number(v, what):
    if isinstance(v, bool) or not isinstance(v, numbers.Real):
        raise TypeError("%s must be a number, got %r" % (what, v))
    return float(v)


def _series(v, what):
    a = np.asarray(v)
    if a.ndim != 1:
        raise ValueError("coherence: %s must be a 1-D series, got shape %s" % (what, a.shape))
    if not np.issubdtype(a.dtype, np.number) or np.iscomplexobj(a):
        raise TypeError("coherence: %s must be real numbers, got dtype %s" % (what, a.dtype))
    return np.require(a, dtype=np.float64, requirements=["C"])


def coherence(x, y, wavelet="morlet", parameter=0.0, *, dt=1.0, s0=None, dj=0.25, J=None, scale_type="pow",
              power=2, lag1="auto", level=0.95, surrogates=300, seed=1, threads=1, gamma=3.0):
    """Cross-wavelet transform and wavelet coherence of two series on one
    time grid, with their significance.

    Parameters
    ----------
    x, y : array_like (N,)
        The two series, same length, every sample finite (refused otherwise).
    wavelet, parameter, dt, s0, dj, J, scale_type, power
        As for `cwt`; the coherence needs "pow" scales and a wavelet with a
        decorrelation length: Morlet 6, Paul 4, DOG 2, DOG 6 (tabulated) or
        any Morse (derived from the wavelet).
    lag1 : "auto" or (float, float)
        The lag-1 autocorrelations of the red-noise backgrounds: each series'
        own estimate (default) or two numbers in [0, 1).
    level : float
        The significance level, strictly between 0 and 1. Default 0.95.
    surrogates : int
        Pairs of AR(1) surrogates for the coherence's level, 1 to 100000
        (default 300); 0 skips the Monte Carlo test.
    seed : int
        Pair i is drawn from a generator seeded by (seed, i).
    gamma : float
        The exponent gamma of "morse" (default 3); other wavelets ignore it.
    threads : int
        Threads of the Monte Carlo test (1 to 1024); the levels are the same
        for every count, and are kept for the process's life per (grid,
        lag-1 pair, surrogates, seed, level).

    Returns
    -------
    CoherenceResult
    """
    x = _series(x, "x")
    y = _series(y, "y")
    if x.shape != y.shape:
        raise _core.RefusalError("wtc: the two series must have the same length, got %d and %d"
                                 % (x.shape[0], y.shape[0]))
    family = keyword(wavelet, "wavelet")
    kind = keyword(scale_type, "scale_type")
    n = x.shape[0]
    dt = _number(dt, "dt")
    s0 = 2.0 * dt if s0 is None else _number(s0, "s0")
    dj = _number(dj, "dj")
    power = integer(power, "power")
    parameter = _number(parameter, "parameter")
    gamma = _number(gamma, "gamma")
    J = _default_count(family, parameter, gamma, n, dt, s0, dj, kind, power) if J is None else integer(J, "J")
    engine = _core.Coherence(family, parameter, n, dt, J)
    if family == "morse" and gamma != 3.0:
        engine.set_morse_gamma(gamma)
    engine.set_scales(s0, dj, kind, power)
    engine.transform(x, y)
    if isinstance(lag1, str):
        if lag1 != "auto":
            raise ValueError("lag1 is 'auto' or two numbers in [0, 1); got %r" % (lag1,))
        ax, ay = engine.lag1_x, engine.lag1_y
    else:
        ax, ay = (_number(v, "lag1") for v in lag1)
    level = _number(level, "level")
    surrogates = integer(surrogates, "surrogates")
    cross_signif = np.asarray(engine.cross_significance(ax, ay, level))
    coherence_signif = None
    if surrogates != 0:
        coherence_signif = np.asarray(engine.montecarlo(ax, ay, surrogates, integer(seed, "seed"),
                                                        integer(threads, "threads"), level))
    return CoherenceResult(coherence=engine.coherence, phase=engine.phase, cross=engine.cross,
                           scales=engine.scales, periods=engine.periods, coi=engine.coi, lag1=(ax, ay),
                           cross_signif=cross_signif, coherence_signif=coherence_signif, level=level,
                           surrogates=surrogates, seed=seed, dt=dt, _engine=engine)


def _pair(self, other, name):
    if not isinstance(other, CWTResult):
        raise TypeError("%s takes another CWTResult, got %r" % (name, other))
    a, ba = self._series
    b, bb = other._series
    if ba or bb:
        raise ValueError("%s: one series each (this transform holds a batch of %s)" % (name, ba or bb))
    same = (self.wavelet, self.parameter, self.gamma, self.dt, self.s0, self.dj, self.scale_type, self.power,
            len(self.scales)) == (other.wavelet, other.parameter, other.gamma, other.dt, other.s0, other.dj,
                                  other.scale_type, other.power, len(other.scales))
    if not same:
        raise _core.RefusalError("wtc: the two transforms differ in their settings")
    return a[0], b[0]


def _cwt_coherence(self, other, **options):
    """The coherence of this transform's series with another's (a CWTResult
    of the same settings, one series each): `coherence` with these settings;
    options as there (lag1, level, surrogates, seed, threads)."""
    x, y = _pair(self, other, "coherence")
    return coherence(x, y, self.wavelet, self.parameter, dt=self.dt, s0=self.s0, dj=self.dj, J=len(self.scales),
                     scale_type=self.scale_type, power=self.power, gamma=self.gamma, **options)


def _cwt_cross(self, other):
    """The cross-wavelet transform W_xy = W_x conj(W_y) with another
    CWTResult of the same grid and scales, shape (J, N)."""
    _pair(self, other, "cross")
    return self.coefficients * np.conj(other.coefficients)


CWTResult.coherence = _cwt_coherence
CWTResult.cross = _cwt_cross

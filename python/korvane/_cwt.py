"""The continuous wavelet transform (Torrence and Compo, 1998), its inverse,
and their tests of significance against red or white noise."""

import collections
import math
import numbers

import numpy as np

from . import _core
from ._arrays import _axis_index, as_signals, integer, keyword, workers_count

__all__ = ["cwt", "icwt", "CWTResult", "GlobalSpectrum", "ScaleAverage", "SqueezedResult"]

GlobalSpectrum = collections.namedtuple("GlobalSpectrum", ["power", "signif", "dof"])
GlobalSpectrum.__doc__ = """What `CWTResult.global_spectrum` returns: the time average of the
power at every scale, its significance level and degrees of freedom, each of
shape (J,) + the batch's shape (NaN where no sample was averaged)."""

ScaleAverage = collections.namedtuple("ScaleAverage", ["average", "first_scale", "last_scale", "dof", "signif"])
ScaleAverage.__doc__ = """What `CWTResult.scale_average` returns: the power averaged over the
band's scales at every sample (the data's shape), the first and last scale
index in the band, and the average's degrees of freedom and significance
level (the batch's shape; floats for one signal)."""


class CWTResult:
    """What `cwt` returns.

    Attributes
    ----------
    coefficients : ndarray of complex128
        Shape (J,) + the data's shape: scale j first, then the signal's own
        arrangement (the samples along `axis`). May be changed in place or
        replaced before `icwt`.
    scales, periods : ndarray (J,)
        The scales s_j and their Fourier periods, in the unit of dt.
    coi : ndarray (N,)
        The cone of influence as a period at every sample: longer periods
        there feel the ends of the series.
    signal_mean : ndarray or float
        The mean removed from each signal (the batch's shape).
    signal_variance : ndarray or float
        The variance of each signal (divisor N - 1), the unit of the
        significance levels.
    wavelet, parameter, dt, s0, dj, scale_type, power, axis, gamma
        The settings of the transform (parameter after the default applied).
    fourier_factor, efolding_factor, psi0, cdelta : float
        Period / scale, e-folding time / scale, psi_0(0), and the
        reconstruction factor C_delta (0 when none exists).
    padded_length : int
        Samples of the zero-padded series.

    The tests of Torrence and Compo against an AR(1) background (lag-1
    autocorrelation `lag1`; 0 is white noise) are methods: `lag1`,
    `background`, `significance`, `global_spectrum` and `scale_average`. They
    test the series that was transformed (each call transforms it again: the
    tests read its moments and power from the transform), whatever was done
    to `coefficients` since. Their `lag1` is "auto" (each signal's own
    estimate, the default), a number, or one number per signal; their
    `level` lies strictly between 0 and 1 (default 0.95). Levels are in the
    units of the power |W|^2; the global and band tests need a wavelet with
    tabulated decorrelation factors (Morlet 6, Paul 4, DOG 2 and DOG 6).
    Refused requests raise RefusalError with the library's message.
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        return "CWTResult(wavelet=%r, parameter=%g, scales=%d, shape=%s)" % (
            self.wavelet, self.parameter, len(self.scales), self.coefficients.shape)

    # ---- significance ----------------------------------------------------

    def _tests(self, test, lag1="auto", level=0.95, count="trimmed", p1=0.0, p2=0.0, workers=1):
        rows, batch = self._series
        if isinstance(lag1, str):
            if lag1 != "auto":
                raise ValueError("lag1 is 'auto', a number in [0, 1), or one number per signal; got %r" % (lag1,))
            given = None
        else:
            try:
                given = np.broadcast_to(np.asarray(lag1, dtype=np.float64), batch)
            except ValueError:
                raise ValueError("lag1 holds one number per signal, of shape %s; got shape %s"
                                 % (batch, np.shape(lag1))) from None
            given = np.require(given.reshape(-1), dtype=np.float64, requirements=["C", "A"])
        return _core.cwt_tests(rows, self.wavelet, self.parameter, self.dt, len(self.scales), self.s0, self.dj,
                               self.scale_type, self.power, test, given, _number(level, "level"),
                               count, _number(p1, "p1"), _number(p2, "p2"), workers_count(workers),
                               getattr(self, "gamma", 3.0))

    def synchrosqueeze(self, threshold=1e-8, *, workers=1):
        """Synchrosqueezing (Daubechies, Lu and Wu 2011) of the series that was
        transformed, with this transform's wavelet and scales.

        Each coefficient W_n(s_j) with |W| above `threshold` times the largest
        moves to the bin of its instantaneous frequency Im(dW/dt / W) / 2 pi.
        Bin j is centred on 1 / periods[j] (cycles per unit of dt), its edges
        half-way between neighbours in log frequency. What moves is W's term
        of `icwt`, so `SqueezedResult.band` rebuilds a band of the series and
        the whole plane the series less its mean. Needs an analytic wavelet
        (morlet, paul, morse); tones closer than the wavelet's bandwidth blur
        together (morse 3,20 or morlet 6 tell apart tones two octaves apart).

        Returns
        -------
        SqueezedResult
        """
        rows, batch = self._series
        r = _core.cwt_synchrosqueeze(rows, self.wavelet, self.parameter, self.dt, len(self.scales), self.s0, self.dj,
                                     self.scale_type, self.power, getattr(self, "gamma", 3.0),
                                     _number(threshold, "threshold"), workers_count(workers))
        v = r["values"]                                         # (signals, J, N)
        v = np.moveaxis(v.reshape(tuple(batch) + v.shape[1:]), -2, 0)
        v = np.moveaxis(v, -1, self.axis + 1)
        return SqueezedResult(values=v, frequencies=r["frequencies"], axis=self.axis)

    def _per_signal(self, v):
        """One value per signal: the batch's shape, a float for one signal."""
        batch = self._series[1]
        return v.reshape(batch) if batch else float(v[0])

    def _per_scale(self, v):
        """(signals, J) rows as (J,) + the batch's shape."""
        batch = self._series[1]
        return np.moveaxis(v.reshape(tuple(batch) + (v.shape[1],)), -1, 0)

    def lag1(self, *, workers=1):
        """The lag-1 autocorrelation of each series as an AR(1) process,
        (r1 + sqrt(r2)) / 2 from the sample autocorrelations of lags 1 and 2
        (a float for one signal, else the batch's shape). A series of fewer
        than 3 samples, or a constant one, is refused."""
        return self._per_signal(self._tests("lag1", workers=workers)["lag1"])

    def background(self, lag1="auto", *, workers=1):
        """The normalised Fourier spectrum of the AR(1) background at each
        scale's period (their eq. 16, unit variance): shape (J,) + the batch's."""
        return self._per_scale(self._tests("background", lag1, workers=workers)["values"])

    def significance(self, lag1="auto", level=0.95, *, workers=1):
        """The local significance level of the power at each scale (their
        eq. 18: variance x background x chi-square quantile / dof, 2 degrees
        of freedom for morlet and paul, 1 for dog): shape (J,) + the batch's.
        ``np.abs(r.coefficients) ** 2 >= level`` (broadcast along the
        samples) marks the significant values."""
        return self._per_scale(self._tests("significance", lag1, level, workers=workers)["values"])

    def global_spectrum(self, lag1="auto", level=0.95, outside_coi=False, *, count=None, workers=1):
        """The global wavelet spectrum (their eq. 22: the power averaged over
        time, over the samples outside the cone of influence only with
        `outside_coi`), its significance level and degrees of freedom (eq.
        23): a GlobalSpectrum(power, signif, dof), each (J,) + the batch's
        shape.

        The degrees of freedom count n samples at scale s: by default
        n = N - s (s in the units of dt, at least 1), the published NINO3
        program's correction for the padded ends; with `outside_coi` the
        samples averaged. `count` names it: "trimmed" (N - s), "samples" (N)
        or "outside" (the same as outside_coi=True)."""
        if count is None:
            count = "outside" if outside_coi else "trimmed"
        elif count not in ("trimmed", "samples", "outside"):
            raise ValueError("count is 'trimmed', 'samples' or 'outside'; got %r" % (count,))
        elif outside_coi and count != "outside":
            raise ValueError("outside_coi=True averages outside the cone: count is 'outside' then; got %r" % (count,))
        d = self._tests("global", lag1, level, count, workers=workers)
        return GlobalSpectrum(self._per_scale(d["values"]), self._per_scale(d["signif"]),
                              self._per_scale(d["dof"]))

    def scale_average(self, p1, p2, lag1="auto", level=0.95, *, workers=1):
        """The power averaged over the scales whose periods lie in [p1, p2]
        (their eq. 24), with its degrees of freedom and significance level
        (eqs. 25-28): a ScaleAverage(average, first_scale, last_scale, dof,
        signif). The average has the data's shape; the band needs "pow"
        scales and at least one period in it."""
        d = self._tests("band", lag1, level, p1=p1, p2=p2, workers=workers)
        rows, batch = self._series
        average = d["values"].reshape(tuple(batch) + (rows.shape[1],))
        if average.ndim > 1:
            average = np.moveaxis(average, -1, self.axis)
        first, last = (int(v) for v in d["scales"][0]) if len(rows) else (0, 0)
        return ScaleAverage(average, first, last, self._per_signal(d["dof"]), self._per_signal(d["signif"]))


class SqueezedResult:
    """What `CWTResult.synchrosqueeze` returns.

    Attributes
    ----------
    values : ndarray of complex128
        Shape (J,) + the data's shape, as `CWTResult.coefficients`: bin j first.
    frequencies : ndarray (J,)
        The bins' centres, 1 / period_j, falling with j.
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        return "SqueezedResult(bins=%d, shape=%s)" % (len(self.frequencies), self.values.shape)

    def band(self, f1, f2):
        """The series rebuilt from the bins with frequencies in [f1, f2] (the
        real part of their sum), in the data's shape; the mean is not added."""
        ax = self.axis
        c = np.moveaxis(np.moveaxis(self.values, ax + 1, -1), 0, -2)
        batch = c.shape[:-2]
        c = np.require(c.reshape((-1,) + c.shape[-2:]), dtype=np.complex128, requirements=["C", "A"])
        y = _core.cwt_squeezed_band(c, np.require(self.frequencies, dtype=np.float64, requirements=["C", "A"]),
                                    _number(f1, "f1"), _number(f2, "f2"))
        y = y.reshape(tuple(batch) + y.shape[1:])
        return np.moveaxis(y, -1, ax) if y.ndim > 1 else y


def _number(value, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s is a number, got %r" % (what, value))
    return float(value)


def _default_count(family, parameter, gamma, n, dt, s0, dj, scale_type, power):
    """The library's default count: the scales up to n dt, the length of the
    series, whose periods stay within sqrt(2) n dt."""
    # Where the count is not finite or beyond an int, or the arguments are
    # not the transform's, the library's refusal of the scales says what is
    # allowed.
    if not (s0 > 0 and dj > 0 and math.isfinite(s0) and math.isfinite(dj) and math.isfinite(dt)) or (
            scale_type == "pow" and power < 2):
        return 1
    steps = _core.cwt_default_count(family, parameter, n, dt, s0, dj, scale_type, power, gamma)
    if not math.isfinite(steps):
        return 1
    return int(min(max(steps, 1), 2**31 - 1))


def cwt(data, wavelet="morlet", parameter=0.0, dt=1.0, s0=None, dj=0.25, J=None, scale_type="pow", power=2,
        axis=-1, *, workers=1, gamma=3.0):
    """Continuous wavelet transform by the method of Torrence and Compo (1998).

    The mean is removed, the series zero-padded to 2^(round(log2 N) + 1)
    samples, and each scale computed in frequency with the wavelet normalised
    to unit energy.

    Parameters
    ----------
    data : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str
        "morlet" (parameter omega0, default 6), "paul" (order m, default 4),
        "dog" (derivative m, default 2) or "morse", the generalised Morse
        wavelet a u^beta exp(-u^gamma) (parameter beta, default 20; see
        `gamma`).
    parameter : float
        The wavelet's parameter; 0 (or below) selects the default.
    dt : float
        The sampling interval. Default 1.
    s0 : float, optional
        The smallest scale; default 2 dt.
    dj : float
        The spacing of the scales. Default 0.25.
    J : int, optional
        The number of scales; default the scales up to the length of the
        series, N dt, whose periods stay within sqrt(2) N dt (every scale up
        to N dt for morlet 6 and paul 4; fewer for dog and morse, whose
        periods are 2.5 to 4 times their scales).
    scale_type : str
        "pow": s_j = s0 power^(j dj) (default); "lin": s_j = s0 + j dj.
    power : int
        The base of "pow" scales, at least 2. Default 2.
    axis : int
        The axis along which the signals lie. Default -1.
    workers : int
        Threads for a batch (-1: one per core).
    gamma : float
        The exponent gamma of "morse" (default 3, positive); the other
        wavelets ignore it.

    Returns
    -------
    CWTResult
        coefficients (complex, shape (J,) + data.shape), scales, periods, coi,
        signal_mean and the transform's factors.
    """
    family = keyword(wavelet, "wavelet")
    kind = keyword(scale_type, "scale_type")
    x, batch = as_signals(data, axis)
    n = x.shape[1]
    dt = _number(dt, "dt")
    s0 = 2.0 * dt if s0 is None else _number(s0, "s0")
    dj = _number(dj, "dj")
    power = integer(power, "power")
    gamma = _number(gamma, "gamma")
    parameter = _number(parameter, "parameter")
    count = _default_count(family, parameter, gamma, n, dt, s0, dj, kind, power) if J is None else integer(J, "J")
    r = _core.cwt(x, family, parameter, dt, count, s0, dj, kind, power, workers_count(workers),
                  gamma)
    c = r["coefficients"]                                   # (signals, J, N)
    ndim = len(batch) + 1
    ax = _axis_index(axis, ndim)
    c = np.moveaxis(c.reshape(tuple(batch) + c.shape[1:]), -2, 0)   # (J,) + batch + (N,)
    c = np.moveaxis(c, -1, ax + 1)
    mean = r["signal_mean"].reshape(batch)
    variance = r["signal_variance"].reshape(batch)
    # The tests transform the series again: a copy of it, whatever happens
    # to the caller's array.
    series = x.copy() if np.may_share_memory(x, data) else x
    return CWTResult(coefficients=c, scales=r["scales"], periods=r["periods"], coi=r["coi"],
                     signal_mean=mean if batch else float(mean),
                     signal_variance=variance if batch else float(variance), _series=(series, batch),
                     wavelet=family, parameter=r["parameter"],
                     dt=dt, s0=s0, dj=dj, scale_type=kind, power=power, axis=ax,
                     fourier_factor=r["fourier_factor"], efolding_factor=r["efolding_factor"], psi0=r["psi0"],
                     cdelta=r["cdelta"], padded_length=r["padded_length"], gamma=r["gamma"] or 3.0)


def icwt(result, coefficients=None, *, workers=1):
    """Inverse continuous transform (Torrence and Compo's eq. 11).

    x_n = mean + dj sqrt(dt) / (C_delta psi_0(0)) sum_j Re W_n(s_j) / sqrt(s_j)
    (the spacing in octaves replaces dj for other scales).

    Parameters
    ----------
    result : CWTResult
        What `cwt` returned: its settings, its signal_mean, and its
        coefficients unless `coefficients` is given.
    coefficients : array_like, optional
        Coefficients of the same shape to rebuild from instead (filtered,
        for instance).
    workers : int

    Returns
    -------
    ndarray
        The signals, in the data's shape. A wavelet without a reconstruction
        factor (an odd dog) is refused with ValueError.
    """
    if not isinstance(result, CWTResult):
        raise TypeError("icwt takes the CWTResult of cwt, got %r" % (result,))
    c = result.coefficients if coefficients is None else np.asarray(coefficients)
    if c.shape != result.coefficients.shape:
        raise ValueError("icwt: coefficients of shape %s for a transform of shape %s"
                         % (c.shape, result.coefficients.shape))
    ax = result.axis
    c = np.moveaxis(np.moveaxis(c, ax + 1, -1), 0, -2)      # batch + (J, N)
    batch = c.shape[:-2]
    c = np.require(c.reshape((-1,) + c.shape[-2:]), dtype=np.complex128, requirements=["C", "A"])
    mean = np.require(np.reshape(result.signal_mean, -1), dtype=np.float64, requirements=["C", "A"])
    y = _core.icwt(c, mean, result.wavelet, result.parameter, result.dt, result.s0, result.dj, result.scale_type,
                   result.power, workers_count(workers), getattr(result, "gamma", 3.0))
    y = y.reshape(tuple(batch) + y.shape[1:])
    return np.moveaxis(y, -1, ax) if y.ndim > 1 else y

"""The continuous wavelet transform (Torrence and Compo, 1998) and its inverse."""

import math
import numbers

import numpy as np

from . import _core
from ._arrays import _axis_index, as_signals, integer, keyword, workers_count

__all__ = ["cwt", "icwt", "CWTResult"]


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
    wavelet, parameter, dt, s0, dj, scale_type, power, axis
        The settings of the transform (parameter after the default applied).
    fourier_factor, efolding_factor, psi0, cdelta : float
        Period / scale, e-folding time / scale, psi_0(0), and the
        reconstruction factor C_delta (0 when none exists).
    padded_length : int
        Samples of the zero-padded series.
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        return "CWTResult(wavelet=%r, parameter=%g, scales=%d, shape=%s)" % (
            self.wavelet, self.parameter, len(self.scales), self.coefficients.shape)


def _number(value, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s is a number, got %r" % (what, value))
    return float(value)


def _default_count(n, dt, s0, dj, scale_type, power):
    """Torrence and Compo's count: scales up to n dt, the length of the series."""
    span = n * dt
    if scale_type == "pow":
        if s0 <= 0 or dj <= 0 or power < 2 or span <= s0:
            return 1
        return int(math.floor(math.log(span / s0, power) / dj)) + 1
    if s0 <= 0 or dj <= 0 or span <= s0:
        return 1
    return int(math.floor((span - s0) / dj)) + 1


def cwt(data, wavelet="morlet", parameter=0.0, dt=1.0, s0=None, dj=0.25, J=None, scale_type="pow", power=2,
        axis=-1, *, workers=1):
    """Continuous wavelet transform by the method of Torrence and Compo (1998).

    The mean is removed, the series zero-padded to 2^(round(log2 N) + 1)
    samples, and each scale computed in frequency with the wavelet normalised
    to unit energy.

    Parameters
    ----------
    data : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str
        "morlet" (parameter omega0, default 6), "paul" (order m, default 4) or
        "dog" (derivative m, default 2).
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
        series, N dt.
    scale_type : str
        "pow": s_j = s0 power^(j dj) (default); "lin": s_j = s0 + j dj.
    power : int
        The base of "pow" scales, at least 2. Default 2.
    axis : int
        The axis along which the signals lie. Default -1.
    workers : int
        Threads for a batch (-1: one per core).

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
    count = _default_count(n, dt, s0, dj, kind, power) if J is None else integer(J, "J")
    r = _core.cwt(x, family, _number(parameter, "parameter"), dt, count, s0, dj, kind, power, workers_count(workers))
    c = r["coefficients"]                                   # (signals, J, N)
    ndim = len(batch) + 1
    ax = _axis_index(axis, ndim)
    c = np.moveaxis(c.reshape(tuple(batch) + c.shape[1:]), -2, 0)   # (J,) + batch + (N,)
    c = np.moveaxis(c, -1, ax + 1)
    mean = r["signal_mean"].reshape(batch)
    return CWTResult(coefficients=c, scales=r["scales"], periods=r["periods"], coi=r["coi"],
                     signal_mean=mean if batch else float(mean), wavelet=family, parameter=r["parameter"],
                     dt=dt, s0=s0, dj=dj, scale_type=kind, power=power, axis=ax,
                     fourier_factor=r["fourier_factor"], efolding_factor=r["efolding_factor"], psi0=r["psi0"],
                     cdelta=r["cdelta"], padded_length=r["padded_length"])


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
                   result.power, workers_count(workers))
    y = y.reshape(tuple(batch) + y.shape[1:])
    return np.moveaxis(y, -1, ax) if y.ndim > 1 else y

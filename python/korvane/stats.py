"""The library's statistics, on one signal or along an axis of a batch.

Each function returns one value per signal (a scalar for one signal); the
autocovariance and autocorrelation return `lags` values per signal along
`axis`.
"""

from . import _core
from ._arrays import as_signals, from_signals, integer

__all__ = ["mean", "var", "median", "mad", "minindex", "all_finite", "autocovariance", "autocorrelation"]


def _per_signal(f, x, axis):
    rows, batch = as_signals(x, axis)
    out = f(rows).reshape(batch)
    return out[()] if not batch else out


def mean(x, axis=-1):
    """The mean of each signal (NaN for an empty one)."""
    return _per_signal(_core.mean, x, axis)


def var(x, axis=-1):
    """The population variance of each signal (divisor n)."""
    return _per_signal(_core.var, x, axis)


def median(x, axis=-1):
    """The median of each signal."""
    return _per_signal(_core.median, x, axis)


def mad(x, axis=-1):
    """The median absolute deviation from the median of each signal, without
    a scale factor (divide by 0.6745 for a normal sigma)."""
    return _per_signal(_core.mad, x, axis)


def minindex(x, axis=-1):
    """The index of the smallest value of each signal."""
    return _per_signal(_core.minindex, x, axis)


def all_finite(x, axis=-1):
    """Whether each signal holds no NaN and no infinity."""
    return _per_signal(_core.all_finite, x, axis)


def autocovariance(x, lags, axis=-1):
    """The biased sample autocovariance of lags 0 .. lags - 1 of each signal
    (lags is clamped to 0 .. n)."""
    rows, batch = as_signals(x, axis)
    return from_signals(_core.autocovariance(rows, integer(lags, "lags")), batch, axis)


def autocorrelation(x, lags, axis=-1):
    """The sample autocorrelation of lags 0 .. lags - 1 of each signal, the
    autocovariance over its value at lag 0 (lags is clamped to 0 .. n)."""
    rows, batch = as_signals(x, axis)
    return from_signals(_core.autocorrelation(rows, integer(lags, "lags")), batch, axis)

"""Thresholding of coefficient arrays (real and complex)."""

import numbers

import numpy as np

from .. import _core

__all__ = ["threshold", "threshold_firm"]


def _soft(data, value, substitute=0):
    data = np.asarray(data)
    magnitude = np.absolute(data)
    with np.errstate(divide="ignore", invalid="ignore"):
        thresholded = 1 - value / magnitude
    thresholded.clip(min=0, max=None, out=thresholded)
    thresholded = data * thresholded
    if substitute == 0:
        return thresholded
    cond = np.less(magnitude, value)
    return np.where(cond, substitute, thresholded)


def _nn_garrote(data, value, substitute=0):
    data = np.asarray(data)
    magnitude = np.absolute(data)
    with np.errstate(divide="ignore", invalid="ignore"):
        thresholded = 1 - value ** 2 / magnitude ** 2
    thresholded.clip(min=0, max=None, out=thresholded)
    thresholded = data * thresholded
    if substitute == 0:
        return thresholded
    cond = np.less(magnitude, value)
    return np.where(cond, substitute, thresholded)


def _hard(data, value, substitute=0):
    data = np.asarray(data)
    cond = np.less(np.absolute(data), value)
    return np.where(cond, substitute, data)


def _less(data, value, substitute=0):
    data = np.asarray(data)
    if np.iscomplexobj(data):
        raise ValueError("less thresholding only supports real data")
    # Values at the threshold are kept, as 'greater' keeps its own.
    return np.where(np.greater(data, value), substitute, data)


def _greater(data, value, substitute=0):
    data = np.asarray(data)
    if np.iscomplexobj(data):
        raise ValueError("greater thresholding only supports real data")
    return np.where(np.less(data, value), substitute, data)


_MODES = {"soft": _soft, "hard": _hard, "greater": _greater, "less": _less, "garrote": _nn_garrote,
          "garotte": _nn_garrote}


def threshold(data, value, mode="soft", substitute=0):
    """`data` thresholded by `value`: 'soft', 'hard', 'garrote', 'greater' or
    'less'; values below the threshold become `substitute`."""
    try:
        f = _MODES[mode]
    except (KeyError, TypeError):
        raise ValueError("The mode parameter only takes values from: {0}.".format(", ".join(_MODES))) from None
    if (isinstance(data, np.ndarray) and data.dtype in (np.float32, np.float64) and data.size > 0
            and isinstance(value, numbers.Real) and not isinstance(value, bool)
            and isinstance(substitute, numbers.Real) and not isinstance(substitute, bool)
            and (data.dtype == np.float64 or not isinstance(value, np.generic))):
        # One pass in C++ (the same operations as the NumPy rules below).
        return _core.threshold_real(data, float(value), mode, float(substitute))
    return f(data, value, substitute)


def threshold_firm(data, value_low, value_high):
    """Firm thresholding: 0 below value_low, the data above value_high, and a
    linear blend of soft and hard thresholding between."""
    if value_low < 0:
        raise ValueError("value_low must be non-negative.")
    if value_high < value_low:
        raise ValueError("value_high must be greater than or equal to value_low.")
    data = np.asarray(data)
    magnitude = np.absolute(data)
    with np.errstate(divide="ignore", invalid="ignore"):
        vdiff = value_high - value_low
        vdiff = np.asarray(vdiff, dtype=float)
        if vdiff == 0:
            thresholded = _hard(data, value_high)
            return thresholded
        thresholded = value_high * (1 - value_low / magnitude) / vdiff
    thresholded.clip(min=0, max=None, out=thresholded)
    thresholded = data * thresholded
    large = np.where(magnitude > value_high)
    thresholded[large] = data[large]
    return thresholded

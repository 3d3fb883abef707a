"""Arguments as PyWavelets takes them: wavelets, modes, axes and arrays."""

import numbers

import numpy as np

from ._modes import mode_name
from ._wavelet import ContinuousWavelet, Wavelet, _CONTINUOUS_BOUNDS, _family_key

__all__ = []

_AxisError = getattr(np, "exceptions", np).AxisError

_CONTINUOUS_GIVEN = ("A ContinuousWavelet object was provided, but only discrete Wavelet objects are supported by "
                     "this function.  A list of all supported discrete wavelets can be obtained by running:\n"
                     "print(pywt.wavelist(kind='discrete'))")


def as_wavelet(wavelet):
    """A discrete Wavelet from a name or a Wavelet."""
    if isinstance(wavelet, Wavelet):
        return wavelet
    if isinstance(wavelet, ContinuousWavelet):
        raise ValueError(_CONTINUOUS_GIVEN)
    if isinstance(wavelet, str):
        if _family_key(wavelet.lower()) in _CONTINUOUS_BOUNDS:
            raise ValueError(_CONTINUOUS_GIVEN)
        return _cached_wavelet(wavelet)
    if hasattr(wavelet, "filter_bank"):
        return Wavelet("", filter_bank=wavelet.filter_bank)
    raise TypeError("wavelet must be a Wavelet object or the name of a built-in wavelet (a string), got %r"
                    % (wavelet,))


_WAVELETS = {}


def _cached_wavelet(name):
    w = _WAVELETS.get(name)
    if w is None:
        w = Wavelet(name)
        _WAVELETS[name] = w
    return w


def filters(wavelet, dtype):
    """The four filters of a wavelet as arrays of `dtype` (cached)."""
    key = "_filters_%s" % np.dtype(dtype).str
    cached = wavelet.__dict__.get(key)
    if cached is None:
        cached = tuple(np.asarray(f, dtype=dtype) for f in wavelet._bank)
        wavelet.__dict__[key] = cached
    return cached


def as_mode(mode):
    return mode_name(mode)


def check_axis(axis, ndim):
    if isinstance(axis, bool) or not isinstance(axis, numbers.Integral):
        raise TypeError("axis must be an integer, got %r" % (axis,))
    axis = int(axis)
    if not -ndim <= axis < ndim:
        raise _AxisError(axis, ndim)
    return axis % ndim


def check_axes(axes, ndim):
    """The axes as non-negative integers; repeated axes refused."""
    if axes is None:
        return tuple(range(ndim))
    if isinstance(axes, numbers.Integral):
        axes = (axes,)
    axes = tuple(check_axis(a, ndim) for a in axes)
    if len(set(axes)) != len(axes):
        raise ValueError("The axes passed to dwtn must be unique.")
    return axes


def float_dtype(dtype):
    """The dtype a transform computes and returns in, as PyWavelets chooses it."""
    dtype = np.dtype(dtype)
    if dtype.kind == "c":
        return np.dtype(np.complex64) if dtype.itemsize <= 8 else np.dtype(np.complex128)
    if dtype in (np.float32, np.float16):
        return np.dtype(np.float32)
    if dtype.kind in "biuf":
        return np.dtype(np.float64)
    raise TypeError("Unsupported data type: %s" % dtype)


def as_data(data):
    """`data` as an array of the dtype the transform computes in."""
    a = np.asarray(data)
    if a.dtype.kind == "O":
        # Python objects as numbers: None becomes NaN, as NumPy's cast makes it.
        for dt in (np.float64, np.complex128):
            try:
                return a.astype(dt)
            except (TypeError, ValueError):
                pass
    if a.dtype.kind in "OUSV":
        # As NumPy's conversion of such values to numbers refuses them.
        raise ValueError("data must be an array of numbers, got dtype %s" % a.dtype)
    dt = float_dtype(a.dtype)
    return a.astype(dt, copy=False)


def real_dtype(dtype):
    return np.dtype(np.float32) if np.dtype(dtype) in (np.float32, np.complex64) else np.dtype(np.float64)


def per_axis(value, n, what):
    """A wavelet or mode given once or one per axis, as a list of n."""
    if isinstance(value, (str, Wavelet, ContinuousWavelet, numbers.Integral)) or hasattr(value, "filter_bank"):
        return [value] * n
    try:
        values = list(value)
    except TypeError:
        return [value] * n
    if len(values) != n:
        raise ValueError("The number of %s must match the number of axes" % what)
    return values


def on_library(wavelet):
    """Whether the library's transforms take this wavelet: its own table's,
    or a user filter bank of finite values (others stay on the NumPy path,
    which gives what PyWavelets gives for them)."""
    if getattr(wavelet, "_builtin", False):
        return True
    return library_wavelet(wavelet) is not None


def library_wavelet(wavelet):
    """The library's form of a wavelet that on_library takes: its table name,
    or (name, dec_lo, dec_hi, rec_lo, rec_hi) of a user bank; None for a bank
    the library does not take. Kept on the Wavelet (its filters are read-only
    arrays, so the form holds as long as the object; a new name makes it anew)."""
    if getattr(wavelet, "_builtin", False):
        return wavelet.name
    if not isinstance(wavelet, Wavelet):
        return None
    bank = getattr(wavelet, "_bank", None)
    if bank is None:
        return None
    name = str(wavelet.name or "user")
    cached = wavelet.__dict__.get("_library_form")
    if cached is not None and cached[0] is bank and cached[1] == name:
        return cached[2]
    form = None
    if len(bank[0]) >= 2 and np.isfinite(np.concatenate(bank)).all():
        form = (name,) + tuple(bank)
    wavelet.__dict__["_library_form"] = (bank, name, form)
    return form

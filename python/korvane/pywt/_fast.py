"""The library's C++ transforms where they compute what PyWavelets does:
the built-in wavelets in "symmetric" and "periodization" mode, real data.
Every function returns None when the call is not of that kind (the NumPy
path of the package then serves it)."""

import numpy as np

from .. import _transforms, _transforms2d

__all__ = []

_LIBRARY_MODES = {"symmetric": "sym", "periodization": "per"}


def _eligible(x, w, mode):
    return (mode in _LIBRARY_MODES and getattr(w, "_builtin", False) and isinstance(x, np.ndarray)
            and x.dtype.kind == "f" and x.size > 0)


def _cast(blocks, dtype):
    if dtype == np.float64:
        return blocks
    return [b.astype(dtype) if isinstance(b, np.ndarray) else tuple(c.astype(dtype) for c in b) for b in blocks]


def _within(n, w, level):
    """Deeper levels than PyWavelets' most (it warns and goes on) stay off the library."""
    from ._dwt import dwt_max_level
    return level <= dwt_max_level(n, w.dec_len)


def wavedec(x, w, mode, level, axis):
    if not _eligible(x, w, mode) or level < 1 or not _within(x.shape[axis], w, level):
        return None
    return _cast(_transforms.wavedec(x, w.name, _LIBRARY_MODES[mode], level, axis), x.dtype)


def _chain(n, L, mode, level):
    """The band lengths of `level` levels of a signal of n values."""
    lengths = []
    for _ in range(level):
        n = (n + 1) // 2 if mode == "periodization" else (n + L - 1) // 2
        lengths.append(n)
    return lengths


def waverec(coeffs, w, mode, axis):
    """From [cA, cD_J, ..., cD_1] laid out exactly as wavedec gives them."""
    if not (mode in _LIBRARY_MODES and getattr(w, "_builtin", False)) or len(coeffs) < 2:
        return None
    arrays = []
    for c in coeffs:
        if not isinstance(c, np.ndarray) or c.dtype.kind != "f" or c.ndim == 0:
            return None
        arrays.append(c)
    ref = arrays[-1]
    ax = axis % ref.ndim if -ref.ndim <= axis < ref.ndim else None
    if ax is None or any(a.shape != ref.shape for a in arrays[1:]) and False:
        return None
    L = w.dec_len
    m = ref.shape[ax]
    n = 2 * m if mode == "periodization" else 2 * m - L + 2
    if n < 1:
        return None
    J = len(arrays) - 1
    expected = _chain(n, L, mode, J)[::-1]          # coarsest first
    if [arrays[0].shape[ax]] + [a.shape[ax] for a in arrays[1:]] != [expected[0]] + expected:
        return None
    others = [a.shape[:ax] + a.shape[ax + 1:] for a in arrays]
    if any(o != others[0] for o in others):
        return None
    dtype = np.result_type(*[a.dtype for a in arrays])
    y = _transforms.waverec(arrays, w.name, _LIBRARY_MODES[mode], ax)
    return y.astype(dtype, copy=False)


def wavedec2(x, w, mode, level, axes):
    if not _eligible(x, w, mode) or level < 1 or x.ndim < 2:
        return None
    if not all(_within(x.shape[a], w, level) for a in axes):
        return None
    c = _transforms2d.wavedec2(x, w.name, _LIBRARY_MODES[mode], level, axes)
    return _cast(c, x.dtype)


def waverec2(coeffs, w, mode, axes):
    if not (mode in _LIBRARY_MODES and getattr(w, "_builtin", False)) or len(coeffs) < 2:
        return None
    a = coeffs[0]
    if not isinstance(a, np.ndarray) or a.dtype.kind != "f" or a.ndim < 2:
        return None
    details = []
    for d in coeffs[1:]:
        if not isinstance(d, (tuple, list)) or len(d) != 3:
            return None
        for b in d:
            if not isinstance(b, np.ndarray) or b.dtype.kind != "f" or b.shape != d[0].shape:
                return None
        details.append(d)
    try:
        ax = tuple(v % a.ndim for v in axes)
    except TypeError:
        return None
    if len(ax) != 2 or ax[0] == ax[1] or any(not -a.ndim <= v < a.ndim for v in axes):
        return None
    L = w.dec_len
    J = len(details)
    finest = details[-1][0].shape
    for i in ax:
        m = finest[i]
        n = 2 * m if mode == "periodization" else 2 * m - L + 2
        if n < 1:
            return None
        expected = _chain(n, L, mode, J)[::-1]
        got = [a.shape[i]] + [d[0].shape[i] for d in details]
        if got != [expected[0]] + expected:
            return None
    batch = [s for k, s in enumerate(a.shape) if k not in ax]
    for d in details:
        if [s for k, s in enumerate(d[0].shape) if k not in ax] != batch:
            return None
    dtype = np.result_type(a.dtype, *[b.dtype for d in details for b in d])
    y = _transforms2d.waverec2(list(coeffs), w.name, _LIBRARY_MODES[mode], tuple(axes))
    return y.astype(dtype, copy=False)


# Every other mode, one level along one axis, through the library's
# periodization transform: the signal extended by the mode (F - 1 values a
# side, F the filter length) is transformed periodically and the bands that
# no wrap-around reaches are kept; the inverse pads the bands with zeros so
# that nothing wraps, and keeps PyWavelets' 2n - F + 2 values.

def dwt_any(x, w, mode, axis):
    if not (getattr(w, "_builtin", False) and isinstance(x, np.ndarray) and x.dtype.kind == "f" and x.size > 0):
        return None
    from ._extension import extend
    F = w.dec_len
    n = x.shape[axis]
    count = (n + F - 1) // 2
    s = (F // 2) % 2
    xe = extend(x, F - 1 - s, F - 1, mode, axis)
    if xe.shape[axis] % 2:
        xe = extend(xe, 0, 1, "zero", axis)
    a, d = _transforms.wavedec(xe, w.name, "per", 1, axis)
    k0 = (F // 2 - s) // 2
    index = [slice(None)] * x.ndim
    index[axis] = slice(k0, k0 + count)
    index = tuple(index)
    a, d = a[index], d[index]
    if x.dtype != np.float64:
        a, d = a.astype(x.dtype), d.astype(x.dtype)
    return a, d


def idwt_any(a, d, w, axis, dtype):
    ref = a if a is not None else d
    if not (getattr(w, "_builtin", False) and ref.dtype.kind == "f" and ref.size > 0):
        return None
    F = w.dec_len
    K = ref.shape[axis]
    n = 2 * K - F + 2
    if n < 1:
        return None
    p = F // 2
    widths = [(0, 0)] * ref.ndim
    widths[axis] = (p, p)
    bands = [np.pad(c if c is not None else np.zeros_like(ref), widths) for c in (a, d)]
    y = _transforms.waverec(bands, w.name, "per", axis)
    start = 2 * p + F // 2 - 1
    index = [slice(None)] * ref.ndim
    index[axis] = slice(start, start + n)
    return y[tuple(index)].astype(dtype, copy=False)

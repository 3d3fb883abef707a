"""Single-level decimated transforms (1-D, 2-D, n-D), one-branch transforms,
padding and coefficient-length helpers."""

import itertools
import numbers

import numpy as np

from .. import _core
from . import _fast, _kernels, _onecall
from ._extension import extend
from ._modes import Modes
from ._utils import (as_data, as_mode, as_wavelet, check_axes, check_axis, filters, library_wavelet, on_library,
                     per_axis, real_dtype)
from ._wavelet import Wavelet

__all__ = ["dwt", "idwt", "dwt2", "idwt2", "dwtn", "idwtn", "upcoef", "downcoef", "pad", "dwt_max_level",
           "dwt_coeff_len", "dwtn_max_level"]


def _filter_len(filter_len):
    if isinstance(filter_len, Wavelet):
        return filter_len.dec_len
    if isinstance(filter_len, str):
        return as_wavelet(filter_len).dec_len
    if hasattr(filter_len, "dec_len"):
        return filter_len.dec_len
    return int(filter_len)


def dwt_max_level(data_len, filter_len):
    """The deepest useful level for a signal of `data_len` samples and a
    filter of `filter_len` taps (or a Wavelet / name): floor(log2(data_len / (filter_len - 1)))."""
    if isinstance(data_len, bool) or not isinstance(data_len, numbers.Integral):
        try:
            data_len = int(data_len)
        except (TypeError, ValueError):
            raise TypeError("data_len must be an integer") from None
    L = _filter_len(filter_len)
    if data_len < 0:
        raise ValueError("data_len must be non-negative, got %d" % data_len)
    if L < 2:
        raise ValueError("Invalid wavelet filter length")
    if data_len < L - 1:
        return 0
    return int(np.floor(np.log2(data_len / (L - 1.0))))


def dwtn_max_level(shape, wavelet, axes=None):
    """The deepest level of an n-D transform: the least of dwt_max_level over `axes`."""
    ndim = len(shape)
    axes = check_axes(axes, ndim)
    if len(axes) == 0:
        return 0
    wavelets = per_axis(wavelet, len(axes), "wavelets")
    return min(dwt_max_level(shape[a], as_wavelet(w)) for a, w in zip(axes, wavelets))


def dwt_coeff_len(data_len, filter_len, mode):
    """The length of each band of one level: ceil(n / 2) in periodization,
    floor((n + L - 1) / 2) otherwise."""
    L = _filter_len(filter_len)
    if data_len < 1:
        raise ValueError("Value of data_len must be greater than zero.")
    if L < 1:
        raise ValueError("Value of filter_len must be greater than zero.")
    return _kernels.coeff_len(int(data_len), L, as_mode(mode))


def _apply_complex(f, data, *args, **kwargs):
    """f on the real and the imaginary parts, joined."""
    re = f(data.real, *args, **kwargs)
    im = f(data.imag, *args, **kwargs)
    return _join(re, im)


def _join(re, im):
    if isinstance(re, tuple):
        return tuple(_join(a, b) for a, b in zip(re, im))
    if isinstance(re, list):
        return [_join(a, b) for a, b in zip(re, im)]
    if isinstance(re, dict):
        return {k: _join(re[k], im[k]) for k in re}
    if re is None:
        return None
    return re + 1j * im


# A line up to this long goes to the library's n-D pass, a longer one to its
# periodization transform of the extended line. (The n-D pass is now the
# faster at every length: no line is longer than this.)
_SHORT = 1 << 62


def _library(wavelets):
    """Whether the library's n-D transforms serve these wavelets (its own table's)."""
    return all(on_library(w) for w in wavelets)


def _as_doubles(x):
    # One C-ordered block: the library's passes then take one route whatever
    # the layout or the thread count (the same values for all of them).
    return np.require(x, dtype=np.float64, requirements=["C", "A"])


def _cast_bands(bands, dtype):
    if dtype == np.float64:
        return bands
    return {k: v.astype(dtype) for k, v in bands.items()}


def _dwt_axis(x, w, mode, axis, workers=1):
    """(cA, cD) along `axis` of a real array."""
    if _library([w]) and x.ndim > 1 and x.size > 0:
        # (A single line stays on the NumPy kernel: the library's n-D pass is
        # slower than it on one line today.)
        c = _cast_bands(_core.nd_dwtn(_as_doubles(x), [library_wavelet(w)], [mode], [axis], workers), x.dtype)
        return c["a"], c["d"]
    lo, hi, _, _ = filters(w, x.dtype)
    moved = np.moveaxis(x, axis, -1)
    a, d = _kernels.dwt_last(moved, lo, hi, mode)
    return np.moveaxis(a, -1, axis), np.moveaxis(d, -1, axis)


def _idwt_axis(a, d, w, mode, axis, dtype, workers=1):
    ref = a if a is not None else d
    if _library([w]) and (ref.ndim > 1 or ref.shape[0] <= _SHORT // 2) and ref.size > 0:
        bands = {"a": None if a is None else _as_doubles(a), "d": None if d is None else _as_doubles(d)}
        return _core.nd_idwtn(bands, [library_wavelet(w)], [mode], [axis], workers).astype(dtype, copy=False)
    _, _, lo, hi = filters(w, dtype)
    am = None if a is None else np.moveaxis(a, axis, -1)
    dm = None if d is None else np.moveaxis(d, axis, -1)
    y = _kernels.idwt_last(am, dm, lo, hi, mode, dtype)
    return np.moveaxis(y, -1, axis)


def dwt(data, wavelet, mode="symmetric", axis=-1, *, workers=1):
    """Single-level discrete wavelet transform: (cA, cD) along `axis`.

    float32 (and float16) data give float32 bands, complex data the
    transforms of the real and imaginary parts, joined."""
    x = as_data(data)
    if x.ndim == 0:
        raise ValueError("dwt requires at least one dimension; got a scalar")
    w = as_wavelet(wavelet)
    mode = as_mode(mode)
    axis = check_axis(axis, x.ndim)
    if x.shape[axis] < 1:
        raise ValueError("data along axis %d is empty" % axis)
    workers = _onecall.threads(workers)
    if x.dtype.kind == "c":
        return _apply_complex(lambda r: _dwt_axis(r, w, mode, axis, workers), x)
    if x.ndim > 1:
        # Lines in a batch through the n-D transforms, on `workers` threads
        # (one path whatever the count, so that the values do not depend on it).
        return _dwt_axis(x, w, mode, axis, workers)
    fast = _fast.wavedec(x, w, mode, 1, axis)
    if fast is None and x.ndim == 1:
        if 0 < x.shape[0] <= _SHORT and _library([w]):
            c = _cast_bands(_core.nd_dwtn(_as_doubles(x), [library_wavelet(w)], [mode], [0]), x.dtype)
            return c["a"], c["d"]
        fast = _fast.dwt_any(x, w, mode, axis)
    if fast is not None:
        return fast[0], fast[1]
    return _dwt_axis(x, w, mode, axis)


def _band(c, what):
    if c is None:
        return None
    a = as_data(c)
    if a.ndim == 0:
        raise ValueError("%s must be an array of at least one dimension" % what)
    return a


def idwt(cA, cD, wavelet, mode="symmetric", axis=-1, *, workers=1):
    """Single-level inverse discrete wavelet transform; either band may be
    None (taken as zeros)."""
    if cA is None and cD is None:
        raise ValueError("At least one coefficient parameter must be specified.")
    a = _band(cA, "cA")
    d = _band(cD, "cD")
    if a is not None and d is not None:
        dt = np.result_type(a.dtype, d.dtype)
        a, d = a.astype(dt, copy=False), d.astype(dt, copy=False)
        if a.ndim != d.ndim:
            raise ValueError("All coefficients arrays must have the same number of dimensions.")
        if a.shape != d.shape:
            raise ValueError("Coefficients arrays must have the same size.")
    ref = a if a is not None else d
    w = as_wavelet(wavelet)
    mode = as_mode(mode)
    axis = check_axis(axis, ref.ndim)
    if ref.shape[axis] < 1:
        raise ValueError("the coefficients along axis %d are empty" % axis)
    if mode != "periodization" and 2 * ref.shape[axis] - w.rec_len + 2 < 1:
        raise ValueError("Invalid coefficient arrays length for specified wavelet. Wavelet and mode must be the "
                         "same as used for decomposition.")
    workers = _onecall.threads(workers)
    if ref.dtype.kind == "c":
        re = _idwt_axis(None if a is None else a.real, None if d is None else d.real, w, mode, axis,
                        real_dtype(ref.dtype), workers)
        im = _idwt_axis(None if a is None else a.imag, None if d is None else d.imag, w, mode, axis,
                        real_dtype(ref.dtype), workers)
        return re + 1j * im
    if ref.ndim > 1:
        return _idwt_axis(a, d, w, mode, axis, ref.dtype, workers)
    if a is not None and d is not None:
        fast = _fast.waverec([a, d], w, mode, axis)
        if fast is not None:
            return fast
    if mode != "periodization" and ref.ndim == 1 and not (ref.shape[0] <= _SHORT // 2 and _library([w])):
        fast = _fast.idwt_any(a, d, w, axis, ref.dtype)
        if fast is not None:
            return fast
    return _idwt_axis(a, d, w, mode, axis, ref.dtype)


def dwtn(data, wavelet, mode="symmetric", axes=None, *, workers=1):
    """Single-level n-D transform over `axes` (default all): a dict of bands
    keyed by 'a'/'d' strings, one letter per axis in the order of `axes`.
    `wavelet` and `mode` may be one per axis."""
    x = as_data(data)
    if x.ndim < 1:
        raise ValueError("Input data must be at least 1D")
    axes = check_axes(axes, x.ndim)
    if len(axes) == 0:
        return {"": x}
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    modes = [as_mode(m) for m in per_axis(mode, len(axes), "modes")]
    for a in axes:
        if x.shape[a] < 1:
            raise ValueError("Input data along axis %d is empty" % a)
    workers = _onecall.threads(workers)
    if x.dtype.kind == "c":
        return _join(_dwtn_real(x.real, wavelets, modes, axes, workers),
                     _dwtn_real(x.imag, wavelets, modes, axes, workers))
    return _dwtn_real(x, wavelets, modes, axes, workers)


def _dwtn_real(x, wavelets, modes, axes, workers=1):
    if _library(wavelets) and x.size > 0:
        return _cast_bands(_core.nd_dwtn(_as_doubles(x), [library_wavelet(w) for w in wavelets], list(modes), list(axes),
                                         workers), x.dtype)
    coeffs = [("", x)]
    for axis, w, m in zip(axes, wavelets, modes):
        new = []
        for key, c in coeffs:
            a, d = _dwt_axis(c, w, m, axis)
            new.append((key + "a", a))
            new.append((key + "d", d))
        coeffs = new
    return dict(coeffs)


def _fix_coeffs(coeffs):
    missing = [k for k, v in coeffs.items() if v is None]
    bad = [k for k in coeffs if not isinstance(k, str) or not set(k) <= set("ad")]
    if bad:
        raise ValueError("The following detail coefficients keys are not valid: %s" % bad)
    coeffs = {k: as_data(v) for k, v in coeffs.items() if v is not None}
    if not coeffs:
        raise ValueError("The coefficients dictionary holds no arrays (every value is None)%s"
                         % (": keys %s" % missing if missing else ""))
    lengths = set(len(k) for k in coeffs)
    if len(lengths) != 1:
        raise ValueError("All coefficient keys must have the same length")
    ndims = set(v.ndim for v in coeffs.values())
    if len(ndims) != 1:
        raise ValueError("All coefficients must have a matching number of dimensions")
    shapes = set(v.shape for v in coeffs.values())
    if len(shapes) != 1:
        raise ValueError("All coefficients must have a matching shape; got %s" %
                         {k: v.shape for k, v in coeffs.items()})
    return coeffs


def idwtn(coeffs, wavelet, mode="symmetric", axes=None, *, workers=1):
    """Single-level inverse of `dwtn`; missing bands (or None) are zeros."""
    if not isinstance(coeffs, dict):
        raise TypeError("coeffs must be a dict of bands keyed by 'a'/'d' strings")
    coeffs = _fix_coeffs(coeffs)
    ndim_t = len(next(iter(coeffs)))
    ref = next(iter(coeffs.values()))
    if axes is None:
        axes = tuple(range(ndim_t))
    axes = check_axes(axes, ref.ndim)
    if len(axes) != ndim_t:
        raise ValueError("Shape of coefficients is inconsistent with the number of axes: keys of %d letters, "
                         "%d axes" % (ndim_t, len(axes)))
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    modes = [as_mode(m) for m in per_axis(mode, len(axes), "modes")]
    dt = np.result_type(*[v.dtype for v in coeffs.values()])
    workers = _onecall.threads(workers)
    if dt.kind == "c":
        re = _idwtn_real({k: v.real for k, v in coeffs.items()}, wavelets, modes, axes, real_dtype(dt), workers)
        im = _idwtn_real({k: v.imag for k, v in coeffs.items()}, wavelets, modes, axes, real_dtype(dt), workers)
        return re + 1j * im
    return _idwtn_real({k: v.astype(dt, copy=False) for k, v in coeffs.items()}, wavelets, modes, axes, dt, workers)


def _idwtn_real(coeffs, wavelets, modes, axes, dtype, workers=1):
    if _library(wavelets) and all(v.size > 0 for v in coeffs.values()):
        bands = {k: _as_doubles(v) for k, v in coeffs.items()}
        y = _core.nd_idwtn(bands, [library_wavelet(w) for w in wavelets], list(modes), list(axes), workers)
        return y.astype(dtype, copy=False)
    for key_len in range(len(axes), 0, -1):
        i = key_len - 1
        axis, w, m = axes[i], wavelets[i], modes[i]
        new = {}
        for key in set(k[:i] for k in coeffs):
            a = coeffs.get(key + "a")
            d = coeffs.get(key + "d")
            if a is None and d is None:
                continue
            new[key] = _idwt_axis(a, d, w, m, axis, dtype)
        coeffs = new
    return coeffs[""]


def dwt2(data, wavelet, mode="symmetric", axes=(-2, -1), *, workers=1):
    """Single-level 2-D transform: (cA, (cH, cV, cD))."""
    axes = tuple(axes)
    if len(axes) != 2:
        raise ValueError("Expected 2 axes")
    x = np.asarray(data)
    if x.ndim < 2:
        raise ValueError("Expected at least 2D input data array")
    # Through the n-D transforms whatever the thread count (the same values for any).
    c = dwtn(x, wavelet, mode, axes, workers=_onecall.threads(workers))
    return c["aa"], (c["da"], c["ad"], c["dd"])


def idwt2(coeffs, wavelet, mode="symmetric", axes=(-2, -1), *, workers=1):
    """Single-level inverse of `dwt2`, from (cA, (cH, cV, cD)); any band may be None."""
    try:
        LL, (HL, LH, HH) = coeffs
    except (TypeError, ValueError):
        raise ValueError("coeffs must be (cA, (cH, cV, cD))") from None
    axes = tuple(axes)
    if len(axes) != 2:
        raise ValueError("Expected 2 axes")
    workers = _onecall.threads(workers)
    return idwtn({"aa": LL, "da": HL, "ad": LH, "dd": HH}, wavelet, mode, axes, workers=workers)


def _upcoef_1d(part, c, w, level, take, dtype):
    _, _, lo, hi = filters(w, dtype)
    rec = _kernels.idwt_last
    if part == "a":
        x = rec(c, None, lo, hi, "symmetric", dtype)
    else:
        x = rec(None, c, lo, hi, "symmetric", dtype)
    for _ in range(level - 1):
        x = rec(x, None, lo, hi, "symmetric", dtype)
    if take > 0 and take < x.shape[-1]:
        start = (x.shape[-1] - take) // 2
        x = x[..., start:start + take]
    return x


def _upcoef_full(part, c, w, level, take, dtype):
    """Full reconstruction from one branch: every step is the full convolution."""
    _, _, lo, hi = filters(w, dtype)
    F = len(lo)

    def up(v, g):
        u = np.zeros(2 * len(v) - 1 if len(v) else 0, dtype=dtype)
        u[::2] = v
        return np.convolve(u, g)

    x = up(c, lo if part == "a" else hi)
    for _ in range(level - 1):
        x = up(x, lo)
    del F
    if take > 0 and take < len(x):
        start = (len(x) - take) // 2
        x = x[start:start + take]
    return x


def upcoef(part, coeffs, wavelet, level=1, take=0):
    """Direct reconstruction from one band: `part` 'a' or 'd', `level` steps
    (the later ones through the approximation branch); the `take` central
    values if take > 0."""
    if part not in ("a", "d"):
        raise ValueError("Argument 1 must be 'a' or 'd', not '%s'." % (part,))
    if isinstance(level, bool) or not isinstance(level, numbers.Integral):
        raise TypeError("level must be an integer")
    if level < 1:
        raise ValueError("Value of level must be greater than 0.")
    c = as_data(coeffs)
    if c.ndim > 1:
        raise ValueError("upcoef only supports 1d coefficients")
    c = c.ravel()
    w = as_wavelet(wavelet)
    if c.dtype.kind == "c":
        rd = real_dtype(c.dtype)
        return (_upcoef_full(part, c.real, w, level, take, rd) + 1j * _upcoef_full(part, c.imag, w, level, take, rd))
    return _upcoef_full(part, c, w, level, take, c.dtype)


def downcoef(part, data, wavelet, mode="symmetric", level=1):
    """One band of a `level`-level decomposition: 'a' the approximation, 'd'
    the detail of the last level."""
    if part not in ("a", "d"):
        raise ValueError("Argument 1 must be 'a' or 'd', not '%s'." % (part,))
    if isinstance(level, bool) or not isinstance(level, numbers.Integral):
        raise TypeError("level must be an integer")
    if level < 1:
        raise ValueError("Value of level must be greater than 0.")
    x = as_data(data)
    if x.ndim > 1:
        raise ValueError("downcoef only supports 1d data")
    x = x.ravel()
    w = as_wavelet(wavelet)
    mode = as_mode(mode)

    def run(r):
        a = r
        for i in range(level):
            a, d = _dwt_axis(a, w, mode, 0)
        return a if part == "a" else d

    if x.dtype.kind == "c":
        return run(x.real) + 1j * run(x.imag)
    return run(x)


_COPYING_MODES = ("zero", "constant", "symmetric", "reflect", "periodic", "periodization")


def pad(x, pad_widths, mode):
    """`x` extended at both ends of every axis by `pad_widths` (as numpy.pad
    takes them) in one of the modes of `Modes`."""
    x = np.asarray(x)
    mode = as_mode(mode)
    pw = np.broadcast_to(np.asarray(pad_widths, dtype=np.int64), (x.ndim, 2)) if np.ndim(pad_widths) < 2 else \
        np.asarray(pad_widths, dtype=np.int64)
    if np.ndim(pad_widths) == 1 and len(pad_widths) == 2:
        pw = np.broadcast_to(np.asarray(pad_widths, dtype=np.int64), (x.ndim, 2))
    if pw.shape != (x.ndim, 2):
        raise ValueError("pad_widths must be an int, a pair or one pair per axis; got %r for %d axes"
                         % (pad_widths, x.ndim))
    if np.any(pw < 0):
        raise ValueError("pad_widths must be non-negative")
    widths = [(int(l), int(r)) for l, r in pw]
    if (x.dtype == np.float64 and x.ndim >= 1 and mode in _COPYING_MODES
            and all(1 <= n and max(l, r) <= (n - 1 if mode == "reflect" else n) for n, (l, r) in zip(x.shape, widths))):
        # Pads that copy values and are no longer than their axis: the
        # library's pass over the output, row by row (the values of NumPy's pad).
        return _core.nd_pad(np.require(x, requirements=["A"]), widths, mode)
    if (x.dtype.kind == "f" and x.ndim == 1 and 0 < x.size <= 4096
            and all(2 <= n and l <= n and r <= n for n, (l, r) in zip(x.shape, widths))):
        # The library's extension of a short line (the same values where no pad
        # is longer than its axis; longer ones stop being periodic in
        # PyWavelets; NumPy's pad is the faster for long lines and grids).
        y = _core.nd_pad(_as_doubles(x), widths, mode)
        return y.astype(x.dtype, copy=False)
    if mode == "periodization":
        # An odd axis first repeats its last value, then extends periodically.
        widths = [(int(l), int(r)) for l, r in pw]
        y = x
        for axis, (l, r) in enumerate(widths):
            if l == 0 and r == 0 and y.shape[axis] % 2:
                # evened even where nothing is added, as PyWavelets does
                y = np.concatenate([y, np.take(y, [-1], axis=axis)], axis=axis)
            else:
                y = extend(y, l, r, "periodization", axis)
        return y
    numpy_modes = {"zero": ("constant", {}), "constant": ("edge", {}), "symmetric": ("symmetric", {}),
                   "reflect": ("reflect", {}), "periodic": ("wrap", {}), "antireflect": ("reflect", {"reflect_type": "odd"})}
    if mode in numpy_modes:
        name, kw = numpy_modes[mode]
        return np.pad(x, [(int(l), int(r)) for l, r in pw], name, **kw)
    y = x
    for axis, (l, r) in enumerate(pw):
        y = extend(y, int(l), int(r), mode, axis)
    return y


del Modes, itertools

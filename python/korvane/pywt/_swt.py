"""Stationary (undecimated, periodic) transforms in 1-D, 2-D and n-D, and
the additive multiresolution analyses built on them."""

import numbers
import warnings
from itertools import product

import numpy as np

from .. import _core, _transforms
from ._utils import (as_data, as_wavelet, check_axes, check_axis, filters, library_wavelet, on_library, per_axis,
                     real_dtype)

__all__ = ["swt", "iswt", "swt2", "iswt2", "swtn", "iswtn", "swt_max_level"]


def swt_max_level(input_len):
    """The most levels of a stationary transform of `input_len` samples: the
    number of times 2 divides it."""
    if np.ndim(input_len) > 0:
        return min(swt_max_level(n) for n in input_len)
    if isinstance(input_len, bool) or not isinstance(input_len, numbers.Integral):
        raise TypeError("input_len must be an integer")
    n = int(input_len)
    if n < 1:
        raise ValueError("Cannot apply swt on a zero-length signal")
    level = 0
    while n % 2 == 0:
        n //= 2
        level += 1
    return level


def _taps_periodic(x, h, step, shift):
    """y[..., n] = sum_k h[k] x[..., (n + shift - k step) mod N] (last axis)."""
    N = x.shape[-1]
    out = np.zeros(x.shape, dtype=np.result_type(x.dtype, h.dtype))
    for k, c in enumerate(h):
        if c == 0:
            continue
        r = (shift - k * step) % N
        # x[(n + r) mod N] = roll(x, -r)
        if r == 0:
            out += c * x
        else:
            out[..., :N - r] += c * x[..., r:]
            out[..., N - r:] += c * x[..., :r]
    return out


def _swt_axis(x, w, step, axis, norm):
    lo, hi, _, _ = filters(w, x.dtype)
    if norm:
        lo, hi = lo / np.sqrt(2), hi / np.sqrt(2)
    F = len(lo)
    m = np.moveaxis(x, axis, -1)
    shift = step * (F // 2)
    a = _taps_periodic(m, lo, step, shift)
    d = _taps_periodic(m, hi, step, shift)
    return np.moveaxis(a, -1, axis), np.moveaxis(d, -1, axis)


def _iswt_axis(a, d, w, step, axis, norm, dtype):
    _, _, lo, hi = filters(w, dtype)
    if norm:
        lo, hi = lo * np.sqrt(2), hi * np.sqrt(2)
    F = len(lo)
    shift = step * (F // 2 - 1)
    out = None
    for c, g in ((a, lo), (d, hi)):
        if c is None:
            continue
        y = _taps_periodic(np.moveaxis(c, axis, -1), g, step, shift)
        out = y if out is None else out + y
    return np.moveaxis(out, -1, axis) / 2


def _one_builtin(wavelets):
    """The name of the one built-in wavelet of every axis (the library's
    stationary transform takes one), or None."""
    if all(getattr(w, "_builtin", False) for w in wavelets) and len({w.name for w in wavelets}) == 1:
        return wavelets[0].name
    return None


def _doubles(x):
    # One C-ordered block: the library's strided passes sum in another order,
    # and a view would then give other last bits than its contiguous copy.
    return np.require(x, dtype=np.float64, requirements=["C", "A"])


def _library_swtn(x, wavelets, level, start_level, axes, trim_approx, norm):
    """swtn of a real array by the library (dicts of every level, the first
    entry cA_n when trimmed), in x's dtype; None when it does not serve it."""
    name = _one_builtin(wavelets)
    if name is None or x.dtype.kind != "f" or x.size == 0:
        return None
    c = _core.nd_swtn(_doubles(x), name, int(level), int(start_level), list(axes), bool(trim_approx), bool(norm))
    if x.dtype != np.float64:
        c = [v.astype(x.dtype) if isinstance(v, np.ndarray) else {k: b.astype(x.dtype) for k, b in v.items()}
             for v in c]
    return c


def _check_swt_args(x, axes, level, start_level, wavelets):
    if level is None:
        # The most levels of the data (start_level not subtracted, as PyWavelets counts).
        level = min(swt_max_level(x.shape[a]) for a in axes)
    if isinstance(level, bool) or not isinstance(level, numbers.Integral):
        raise TypeError("level must be an integer")
    if isinstance(start_level, bool) or not isinstance(start_level, numbers.Integral):
        raise TypeError("start_level must be an integer")
    if start_level < 0:
        raise ValueError("start_level must be non-negative")
    if level < 1:
        raise ValueError("Level value must be greater than or equal to 1.")
    for a in axes:
        n = x.shape[a]
        if n % 2:
            raise ValueError("Length of data must be even.")
        most = swt_max_level(n)
        if start_level >= most:
            raise ValueError("start_level must be less than %d." % most)
        if start_level + level > most:
            raise ValueError("Level value too high (max level for current data size and start_level is %d)."
                             % (most - start_level))
    return int(level)


def _norm_warn(wavelets, norm):
    if norm and not all(w.orthogonal for w in wavelets):
        warnings.warn("norm=True, but the wavelets used are not orthogonal: \nThe conditions for energy "
                      "preservation are not satisfied.")


def swt(data, wavelet, level=None, start_level=0, axis=-1, trim_approx=False, norm=False):
    """Stationary transform along `axis`: [(cA_n, cD_n), ..., (cA_1, cD_1)]
    (n = start_level + level), or [cA_n, cD_n, ..., cD_1] with trim_approx.
    norm=True divides the filters by sqrt(2) (energy preserved for orthogonal wavelets)."""
    x = as_data(data)
    if x.ndim == 0:
        raise ValueError("swt requires at least one dimension")
    axis = check_axis(axis, x.ndim)
    w = as_wavelet(wavelet)
    level = _check_swt_args(x, (axis,), level, start_level, [w])
    _norm_warn([w], norm)
    if x.dtype.kind == "c":
        re = swt(x.real, w, level, start_level, axis, trim_approx, norm)
        im = swt(x.imag, w, level, start_level, axis, trim_approx, norm)
        return [_cjoin(r, i) for r, i in zip(re, im)]
    if x.ndim == 1 and x.dtype.kind == "f" and x.size > 0 and on_library(w):
        c = _core.pywt_swt_line(x, library_wavelet(w), level, start_level, bool(trim_approx), bool(norm))
        if x.dtype != np.float64:
            c = [v.astype(x.dtype) if isinstance(v, np.ndarray) else (v[0].astype(x.dtype), v[1].astype(x.dtype))
                 for v in c]
        return c
    if start_level == 0 and getattr(w, "_builtin", False) and x.size > 0:
        # The library's stationary transform (the same values); norm scales
        # level j by 2^(-j/2).
        c = _transforms.swt(x, w.name, level, axis=axis, trim_approx=trim_approx)
        return _scaled(c, level, 2.0 ** -0.5 if norm else 1.0, x.dtype)
    c = _library_swtn(x, [w], level, start_level, (axis,), trim_approx, norm)
    if c is not None:
        if trim_approx:
            return [c[0]] + [d["d"] for d in c[1:]]
        return [(d["a"], d["d"]) for d in c]
    out = []
    a = x
    for j in range(start_level, start_level + level):
        a, d = _swt_axis(a, w, 2 ** j, axis, norm)
        out.append((a, d))
    out.reverse()
    if trim_approx:
        return [out[0][0]] + [d for _, d in out]
    return out


def _scaled(coeffs, level, factor, dtype):
    """Level j's arrays times factor^j (coarsest level first), in `dtype`."""
    def one(v, j):
        if v is None:
            return None
        if isinstance(v, tuple):
            return tuple(one(b, j) for b in v)
        v = v * factor ** j if factor != 1.0 else v
        return v.astype(dtype, copy=False)
    trimmed = not isinstance(coeffs[0], tuple)
    if trimmed:
        return [one(coeffs[0], level)] + [one(c, level - i) for i, c in enumerate(coeffs[1:])]
    return [tuple(one(b, level - i) for b in c) for i, c in enumerate(coeffs)]


def _cjoin(r, i):
    if isinstance(r, tuple):
        return tuple(_cjoin(p, q) for p, q in zip(r, i))
    if isinstance(r, dict):
        return {k: r[k] + 1j * i[k] for k in r}
    return r + 1j * i


def _split_swt_coeffs(coeffs, detail_is):
    """(cA_n, [details_n .. details_1]) from the plain or the trimmed list."""
    if not isinstance(coeffs, (list, tuple)) or len(coeffs) == 0:
        raise ValueError("coeffs must be a non-empty list")
    first = coeffs[0]
    if isinstance(first, (tuple, list)) and len(first) == 2 and detail_is(first[1]):
        return first[0], [c[1] for c in coeffs]
    return first, list(coeffs[1:])


def iswt(coeffs, wavelet, norm=False, axis=-1):
    """Inverse of `swt`, from [(cA_n, cD_n), ..., (cA_1, cD_1)] or the trimmed list."""
    a, ds = _split_swt_coeffs(coeffs, lambda d: not isinstance(d, (tuple, list, dict)))
    if a is None:
        raise ValueError("the approximation of the deepest level is needed")
    a = as_data(a)
    w = as_wavelet(wavelet)
    axis = check_axis(axis, a.ndim)
    nlev = len(ds)
    ds = [as_data(d) for d in ds]
    for d in ds:
        if d.shape != a.shape:
            raise ValueError("Mismatch between the approximation's shape %s and a detail's %s" % (a.shape, d.shape))
    dt = np.result_type(a.dtype, *[d.dtype for d in ds])
    if dt.kind == "c":
        re = iswt([a.real] + [d.real for d in ds], w, norm, axis)
        im = iswt([a.imag] + [d.imag for d in ds], w, norm, axis)
        return re + 1j * im
    a = a.astype(dt, copy=False)
    if getattr(w, "_builtin", False) and a.size > 0:
        f = np.sqrt(2.0) if norm else 1.0
        flat = _scaled([a] + ds, nlev, f, np.float64)
        return _transforms.iswt(flat, w.name, axis=axis).astype(dt, copy=False)
    for i, d in enumerate(ds):
        step = 2 ** (nlev - 1 - i)
        a = _iswt_axis(a, d.astype(dt, copy=False), w, step, axis, norm, dt)
    return a


def swtn(data, wavelet, level, start_level=0, axes=None, trim_approx=False, norm=False):
    """n-D stationary transform over `axes`: [{'aa..': cA_n, details_n}, ..., {level 1}]
    (with trim_approx: [cA_n, {details_n}, ..., {details_1}])."""
    x = as_data(data)
    axes = check_axes(axes, x.ndim)
    if len(axes) == 0:
        raise ValueError("axes must not be empty")
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    level = _check_swt_args(x, axes, level, start_level, wavelets)
    _norm_warn(wavelets, norm)
    if x.dtype.kind == "c":
        re = swtn(x.real, wavelets, level, start_level, axes, trim_approx, norm)
        im = swtn(x.imag, wavelets, level, start_level, axes, trim_approx, norm)
        return [_cjoin(r, i) for r, i in zip(re, im)]
    c = _library_swtn(x, wavelets, level, start_level, axes, trim_approx, norm)
    if c is not None:
        return c
    out = []
    a = x
    akey = "a" * len(axes)
    for j in range(start_level, start_level + level):
        coeffs = [("", a)]
        for axis, w in zip(axes, wavelets):
            new = []
            for key, c in coeffs:
                ca, cd = _swt_axis(c, w, 2 ** j, axis, norm)
                new.append((key + "a", ca))
                new.append((key + "d", cd))
            coeffs = new
        coeffs = dict(coeffs)
        a = coeffs[akey]
        out.append(coeffs)
    out.reverse()
    if trim_approx:
        first = out[0][akey]
        return [first] + [{k: v for k, v in c.items() if k != akey} for c in out]
    return out


def iswtn(coeffs, wavelet, axes=None, norm=False):
    """Inverse of `swtn`."""
    if not isinstance(coeffs, (list, tuple)) or len(coeffs) == 0:
        raise ValueError("coeffs must be a non-empty list")
    if isinstance(coeffs[0], dict):
        keys = [k for k in coeffs[0]]
        ndim_t = len(keys[0])
        akey = "a" * ndim_t
        a = coeffs[0].get(akey)
        ds = [{k: v for k, v in c.items() if k != akey} for c in coeffs]
    else:
        a = coeffs[0]
        ds = list(coeffs[1:])
        if not ds:
            return as_data(a)
        ndim_t = len(next(iter(ds[0])))
        akey = "a" * ndim_t
    if a is None:
        raise ValueError("the approximation of the deepest level is needed")
    a = as_data(a)
    if axes is None:
        axes = tuple(range(ndim_t))
    axes = check_axes(axes, a.ndim)
    if len(axes) != ndim_t:
        raise ValueError("The number of axes used in iswtn must match the number of dimensions transformed in swtn.")
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    nlev = len(ds)
    dt = np.result_type(a.dtype, *[np.asarray(v).dtype for d in ds for v in d.values() if v is not None])
    if dt.kind == "c":
        def part(f):
            return [f(a)] + [{k: (None if v is None else f(np.asarray(v))) for k, v in d.items()} for d in ds]
        return (iswtn(part(np.real), wavelets, axes, norm) + 1j * iswtn(part(np.imag), wavelets, axes, norm))
    rd = dt
    a = a.astype(rd, copy=False)
    levels = []
    for d in ds:
        bands = {k: (None if v is None else as_data(v).astype(rd, copy=False)) for k, v in d.items()}
        for k, v in bands.items():
            if v is not None and v.shape != a.shape:
                raise ValueError("Mismatch between the approximation's shape %s and band %r's %s" % (a.shape, k, v.shape))
        levels.append(bands)
    name = _one_builtin(wavelets)
    if (name is not None and rd.kind == "f" and a.size > 0 and nlev > 0
            and all(a.shape[i] % (2 ** nlev) == 0 for i in axes)
            and all(len(k) == ndim_t and set(k) <= set("ad") for d in levels for k in d)):
        y = _core.nd_iswtn(_doubles(a), [{k: _doubles(v) for k, v in d.items() if v is not None} for d in levels],
                           name, list(axes), bool(norm))
        return y.astype(rd, copy=False)
    for i, bands in enumerate(levels):
        step = 2 ** (nlev - 1 - i)
        bands[akey] = a
        for n in range(ndim_t, 0, -1):
            j = n - 1
            axis, w = axes[j], wavelets[j]
            new = {}
            for key in set(k[:j] for k in bands):
                ca, cd = bands.get(key + "a"), bands.get(key + "d")
                if ca is None and cd is None:
                    continue
                new[key] = _iswt_axis(ca, cd, w, step, axis, norm, rd)
            bands = new
        a = bands[""]
    return a


def swt2(data, wavelet, level, start_level=0, axes=(-2, -1), trim_approx=False, norm=False):
    """2-D stationary transform: [(cA_n, (cH_n, cV_n, cD_n)), ..., (cA_1, (cH_1, cV_1, cD_1))]
    (with trim_approx: [cA_n, (cH_n, cV_n, cD_n), ..., (cH_1, cV_1, cD_1)])."""
    axes = tuple(axes)
    if len(axes) != 2:
        raise ValueError("Expected 2 axes")
    x = np.asarray(data)
    if x.ndim < 2:
        raise ValueError("Expected 2D input data.")
    # Through the n-D stationary transform of the library (one pass over both
    # axes per level).
    c = swtn(x, wavelet, level, start_level, axes, trim_approx, norm)
    if trim_approx:
        return [c[0]] + [(d["da"], d["ad"], d["dd"]) for d in c[1:]]
    return [(d["aa"], (d["da"], d["ad"], d["dd"])) for d in c]


def iswt2(coeffs, wavelet, norm=False, axes=(-2, -1)):
    """Inverse of `swt2`."""
    if not isinstance(coeffs, (list, tuple)) or len(coeffs) == 0:
        raise ValueError("coeffs must be a non-empty list")
    first = coeffs[0]
    if isinstance(first, (tuple, list)) and len(first) == 2 and isinstance(first[1], (tuple, list)):
        a = first[0]
        ds = [c[1] for c in coeffs]
    else:
        a = first
        ds = list(coeffs[1:])
    nd = [a]
    for d in ds:
        if not isinstance(d, (tuple, list)) or len(d) != 3:
            raise ValueError("Expected detail coefficients as (cH, cV, cD) triples")
        nd.append({"da": d[0], "ad": d[1], "dd": d[2]})
    return iswtn(nd, wavelet, axes, norm)

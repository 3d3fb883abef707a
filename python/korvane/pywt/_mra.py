"""Additive multiresolution analyses: each component the signal's size, their
sum the signal."""

import numpy as np

from ._dwt import dwtn_max_level
from ._multilevel import wavedec, wavedec2, wavedecn, waverec, waverec2, waverecn
from ._swt import iswt, iswt2, iswtn, swt, swt2, swt_max_level, swtn
from ._utils import as_data, check_axes, check_axis

__all__ = ["mra", "imra", "mra2", "imra2", "mran", "imran"]


def _zeros_like_tree(c):
    if isinstance(c, dict):
        return {k: _zeros_like_tree(v) for k, v in c.items()}
    if isinstance(c, (tuple, list)):
        return type(c)(_zeros_like_tree(v) for v in c)
    return np.zeros_like(c)


def _components(coeffs, rebuild):
    """One component per coefficient group: the inverse with every other group zero."""
    out = []
    for i in range(len(coeffs)):
        kept = [c if j == i else _zeros_like_tree(c) for j, c in enumerate(coeffs)]
        out.append(rebuild(kept))
    return out


def _cut(x, shape):
    return x[tuple(slice(s) for s in shape)]


def mra(data, wavelet, level=None, axis=-1, transform="swt", mode="periodization"):
    """[approximation of level J, detail of level J, ..., detail of level 1],
    each of the signal's shape, whose sum is the signal. transform 'swt'
    (energy-normalised, periodic) or 'dwt' (with `mode`)."""
    x = as_data(data)
    axis = check_axis(axis, x.ndim)
    if transform == "swt":
        if mode != "periodization":
            raise ValueError("transform swt only supports mode='periodization'")
        if level is None:
            level = swt_max_level(x.shape[axis])
        coeffs = swt(x, wavelet, level, axis=axis, trim_approx=True, norm=True)
        return _components(coeffs, lambda c: iswt(c, wavelet, norm=True, axis=axis))
    if transform == "dwt":
        coeffs = wavedec(x, wavelet, mode, level, axis)
        return _components(coeffs, lambda c: _cut(waverec(c, wavelet, mode, axis), x.shape))
    raise ValueError("unrecognized transform: {}".format(transform))


def imra(mra_coeffs):
    """The signal from the components of `mra`: their sum."""
    return np.sum(np.stack([np.asarray(c) for c in mra_coeffs]), axis=0)


def mra2(data, wavelet, level=None, axes=(-2, -1), transform="swt2", mode="periodization"):
    """The 2-D analysis over `axes`: [approximation, (H_J, V_J, D_J), ..., (H_1, V_1, D_1)]
    as components of the data's shape ('swt2' or 'dwt2')."""
    x = as_data(data)
    axes = check_axes(axes, x.ndim)
    if len(axes) != 2:
        raise ValueError("mra2 takes two axes")
    if transform == "swt2":
        if mode != "periodization":
            raise ValueError("transform swt2 only supports mode='periodization'")
        if level is None:
            level = min(swt_max_level(x.shape[a]) for a in axes)
        coeffs = swt2(x, wavelet, level, axes=axes, trim_approx=True, norm=True)
        rebuild = lambda c: iswt2(c, wavelet, norm=True, axes=axes)  # noqa: E731
    elif transform == "dwt2":
        coeffs = wavedec2(x, wavelet, mode, level, axes)
        rebuild = lambda c: _cut(waverec2(c, wavelet, mode, axes), x.shape)  # noqa: E731
    else:
        raise ValueError("unrecognized transform: {}".format(transform))
    flat = _flatten(coeffs)
    parts = _components(flat, lambda c: rebuild(_unflatten(c, coeffs)))
    return _unflatten(parts, coeffs)


def _flatten(coeffs):
    flat = [coeffs[0]]
    for d in coeffs[1:]:
        flat.extend(d.values() if isinstance(d, dict) else d)
    return flat


def _unflatten(flat, like):
    out = [flat[0]]
    i = 1
    for d in like[1:]:
        if isinstance(d, dict):
            out.append({k: flat[i + n] for n, k in enumerate(d)})
        else:
            out.append(tuple(flat[i:i + len(d)]))
        i += len(d)
    return out


def imra2(mra_coeffs):
    """The data from the components of `mra2`."""
    return imra(_flatten(mra_coeffs))


def mran(data, wavelet, level=None, axes=None, transform="swtn", mode="periodization"):
    """The n-D analysis over `axes`: [approximation, {details_J}, ..., {details_1}]
    as components of the data's shape ('swtn' or 'dwtn')."""
    x = as_data(data)
    axes = check_axes(axes, x.ndim)
    if transform == "swtn":
        if mode != "periodization":
            raise ValueError("transform swtn only supports mode='periodization'")
        if level is None:
            level = min(swt_max_level(x.shape[a]) for a in axes)
        coeffs = swtn(x, wavelet, level, axes=axes, trim_approx=True, norm=True)
        rebuild = lambda c: iswtn(c, wavelet, axes=axes, norm=True)  # noqa: E731
    elif transform == "dwtn":
        if level is None:
            level = dwtn_max_level(x.shape, wavelet, axes)
        coeffs = wavedecn(x, wavelet, mode, level, axes)
        rebuild = lambda c: _cut(waverecn(c, wavelet, mode, axes), x.shape)  # noqa: E731
    else:
        raise ValueError("unrecognized transform: {}".format(transform))
    flat = _flatten(coeffs)
    parts = _components(flat, lambda c: rebuild(_unflatten(c, coeffs)))
    return _unflatten(parts, coeffs)


def imran(mra_coeffs):
    """The data from the components of `mran`."""
    return imra(_flatten(mra_coeffs))

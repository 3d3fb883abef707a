"""Whole multilevel transforms in one call into the library's n-D
transforms (every mode, the built-in wavelets, real data), so that a small
call pays the interpreter's cost once and not once a level. Each function
returns None when the call is not of that kind or its coefficients are not
laid out exactly as the forward transform gives them; the caller's own path
then serves it (and raises what PyWavelets raises for a bad call)."""

import numpy as np

from .. import _core
from .._arrays import workers_count
from ._utils import as_mode, as_wavelet, library_wavelet, on_library, per_axis

__all__ = ["threads"]


def threads(workers):
    """The thread count of a `workers` keyword: a positive number, or -1 for
    one per core (korvane's own functions take it alike). The results are the
    same for every count."""
    return workers_count(workers)

# One 1-D line longer than this would go level by level through the
# long-line path of _dwt. (The n-D pass is now the faster at every length:
# no line is longer than this.)
LONG_LINE = 1 << 62


def _builtin(wavelets):
    return all(on_library(w) for w in wavelets)


def _doubles(x):
    # One C-ordered block: the library's passes then take one route whatever
    # the layout or the thread count (the same values for all of them).
    return np.require(x, dtype=np.float64, requirements=["C", "A"])


def _cast(a, dtype):
    return a if a.dtype == dtype else a.astype(dtype)


def wavedecn(x, wavelets, modes, level, axes, workers=1):
    """[cA_n, {details_n}, ..., {details_1}] of a real array, or None."""
    if level < 1 or x.dtype.kind != "f" or x.size == 0 or not _builtin(wavelets):
        return None
    if x.ndim == 1 and x.shape[0] > LONG_LINE:
        return None
    c = _core.nd_wavedecn(_doubles(x), [library_wavelet(w) for w in wavelets], list(modes), int(level), list(axes), workers)
    dt = x.dtype
    return [_cast(c[0], dt)] + [{k: _cast(v, dt) for k, v in d.items()} for d in c[1:]]


def waverecn(a, details, wavelet, mode, axes, workers=1):
    """The inverse from [cA_n, {details_n}, ...]: every band a float32 or
    float64 array, none missing, shapes as the forward transform leaves them
    (the library checks that); or None."""
    if not isinstance(a, np.ndarray) or not details:
        return None
    if a.ndim == 1:
        finest = details[-1].get("d") if isinstance(details[-1], dict) else None
        if finest is None or np.shape(finest)[0] > LONG_LINE // 2:
            return None
    try:
        wavelets = [as_wavelet(w) for w in per_axis(wavelet, 1 if np.isscalar(axes) else
                                                    len(tuple(range(a.ndim)) if axes is None else tuple(axes)),
                                                    "wavelets")]
        modes = [as_mode(m) for m in per_axis(mode, len(wavelets), "modes")]
    except (TypeError, ValueError):
        return None
    if not _builtin(wavelets):
        return None
    if np.isscalar(axes):
        axes = (axes,)
    return _core.nd_waverecn_checked(a, list(details), [library_wavelet(w) for w in wavelets], modes,
                                     None if axes is None else tuple(axes), workers)

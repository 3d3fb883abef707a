"""How the package takes arrays, keywords and thread counts from its users.

Every function of the package reads its signals through `as_signals` (or
`as_grids` for two-dimensional transforms): any real dtype, any memory layout,
any number of leading dimensions; the result is a C-ordered float64 array of
one signal per row, the caller's own memory when it already is one.
"""

import numbers
import os

import numpy as np

__all__ = []

# PyWavelets' names for the two signal extensions the library has.
_EXTENSION_ALIASES = {"symmetric": "sym", "periodization": "per"}


def extension_keyword(mode):
    """The library's keyword for an extension: "sym" and "per", or PyWavelets'
    "symmetric" and "periodization". Any other word goes to the library as it
    is, which refuses it in its own words."""
    if not isinstance(mode, str):
        raise TypeError("the extension (mode) is a string such as 'sym' or 'per', got %r" % (mode,))
    return _EXTENSION_ALIASES.get(mode, mode)


def keyword(value, what):
    """A keyword argument that the library reads (a string)."""
    if not isinstance(value, str):
        raise TypeError("%s is a string, got %r" % (what, value))
    return value


def integer(value, what):
    """A whole-number argument (any integer type; not a bool, not a float)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s is a whole number, got %r" % (what, value))
    return int(value)


def workers_count(workers):
    """The number of threads of a batch: a positive number, or -1 for one per
    core of the machine."""
    n = integer(workers, "workers")
    if n == -1:
        return os.cpu_count() or 1
    if n < 1:
        raise ValueError("workers is a positive number of threads, or -1 for one per core; got %d" % n)
    return n


_AxisError = getattr(np, "exceptions", np).AxisError


def _axis_index(axis, ndim):
    if not -ndim <= axis < ndim:
        raise _AxisError(axis, ndim)
    return axis % ndim


def _real_array(x):
    a = np.asarray(x)
    kind = a.dtype.kind
    if kind == "c":
        raise TypeError("complex signals are not taken: transform the real and imaginary parts apart")
    if kind not in "biuf":
        raise TypeError("a signal is an array of real numbers, got dtype %s" % a.dtype)
    return a


def _c_float64(a):
    # Aligned too: an array made over a received message (Dask's workers get
    # theirs so) can start at any byte, and the library reads whole doubles.
    return np.require(a, dtype=np.float64, requirements=["C", "A"])


def _count(batch):
    n = 1
    for d in batch:
        n *= d
    return n


def as_signals(x, axis=-1):
    """The signals of `x` along `axis` as a C-ordered float64 2-D array (one
    signal per row), and the shape of the batch (the other axes, in order).
    No copy is made when the signals already lie that way in memory."""
    a = _real_array(x)
    if a.ndim == 0:
        raise ValueError("a signal is an array of at least one dimension, got a scalar")
    axis = integer(axis, "axis")
    a = np.moveaxis(a, axis, -1)
    a = _c_float64(a)
    batch = a.shape[:-1]
    return a.reshape(_count(batch), a.shape[-1]), batch


def from_signals(rows, batch, axis=-1):
    """Rows of results (one per signal) back into the caller's arrangement:
    the batch dimensions with the results along `axis`."""
    out = rows.reshape(tuple(batch) + rows.shape[1:])
    return np.moveaxis(out, -1, axis) if out.ndim > 1 else out


def as_grids(x, axes=(-2, -1)):
    """The grids of `x` over the two `axes` as a C-ordered float64 3-D array
    (one grid per entry of the first dimension), and the shape of the batch."""
    a = _real_array(x)
    if a.ndim < 2:
        raise ValueError("a grid is an array of at least two dimensions, got %d" % a.ndim)
    try:
        ax = tuple(integer(v, "axes") for v in axes)
    except TypeError:
        raise TypeError("axes is a pair of axes, got %r" % (axes,)) from None
    if len(ax) != 2:
        raise ValueError("axes is a pair of axes, got %r" % (axes,))
    first, second = (_axis_index(v, a.ndim) for v in ax)
    if first == second:
        raise ValueError("the two axes of a grid must differ, got %r" % (axes,))
    a = np.moveaxis(a, (first, second), (-2, -1))
    a = _c_float64(a)
    batch = a.shape[:-2]
    return a.reshape((_count(batch),) + a.shape[-2:]), batch


def from_grids(grids, batch, axes=(-2, -1)):
    """Grids of results back into the caller's arrangement."""
    out = grids.reshape(tuple(batch) + grids.shape[1:])
    # A lone grid too: axes=(1, 0) asks for its transpose.
    return np.moveaxis(out, (-2, -1), tuple(axes))

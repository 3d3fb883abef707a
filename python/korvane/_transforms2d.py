"""The two-dimensional transforms: decimated (wavedec2), stationary (swt2)
and maximal-overlap (modwt2), forward and inverse, on one grid or a batch.

A level filters every row of the grid (along its last axis), then every
column of both results. The blocks are named as PyWavelets names them:
H, "horizontal detail", is low-pass along the rows and high-pass down the
columns; V the reverse; D high-pass both ways. PyWavelets' (cH, cV, cD) are
our (H, V, D), value for value.
"""

from . import _core
from ._arrays import as_grids, extension_keyword, from_grids, integer, workers_count
from ._transforms import dwt_max_level, max_level
from ._wavelets import filter_length, wavelet_name

__all__ = ["wavedec2", "waverec2", "swt2", "iswt2", "modwt2", "imodwt2"]


def _blocks(c, places, batch, axes):
    """The library's coefficient rows as [A, H_J, V_J, D_J, ..., H_1, V_1, D_1]."""
    out = []
    for offset, r, k in places:
        b = c[:, offset:offset + r * k].reshape(-1, r, k)
        out.append(from_grids(b, batch, axes))
    return out


def _structure(blocks):
    """[A, H_J, V_J, D_J, ...] as PyWavelets' [cA_J, (cH_J, cV_J, cD_J), ...]."""
    return [blocks[0]] + [tuple(blocks[i:i + 3]) for i in range(1, len(blocks), 3)]


def _flatten(coeffs, what):
    """[cA_J, (cH_J, cV_J, cD_J), ...] as the library's list of blocks."""
    coeffs = list(coeffs)
    if len(coeffs) < 2:
        raise ValueError("%s: coeffs holds the approximation and at least one (H, V, D) triple, got %d entries"
                         % (what, len(coeffs)))
    flat = [coeffs[0]]
    for i, triple in enumerate(coeffs[1:], 1):
        try:
            h, v, d = triple
        except (TypeError, ValueError):
            raise ValueError("%s: entry %d of coeffs is not an (H, V, D) triple" % (what, i)) from None
        flat.extend([h, v, d])
    return flat


def _grids(blocks, axes, what):
    grids = []
    batch = None
    for i, b in enumerate(blocks):
        if b is None:
            grids.append(None)
            continue
        g, shape = as_grids(b, axes)
        if batch is None:
            batch = shape
        elif shape != batch:
            raise ValueError("%s: coefficient block %d has the batch shape %s, an earlier block %s"
                             % (what, i, shape, batch))
        grids.append(g)
    if batch is None:
        raise ValueError("%s: every coefficient block is None" % what)
    return grids, batch


def _grid_shape(blocks, axes):
    """The (rows, cols) of the finest block that is given."""
    for b in reversed(blocks):
        if b is not None:
            g, _ = as_grids(b, axes)
            return g.shape[1], g.shape[2]
    return None


def wavedec2(data, wavelet, mode="sym", level=None, axes=(-2, -1), *, workers=1):
    """Multilevel two-dimensional decimated transform, as ``pywt.wavedec2``.

    Parameters
    ----------
    data : array_like
        A grid, or a batch of grids over `axes` (any real dtype and layout).
    wavelet : str or Wavelet
    mode : str
        "sym" (default) or "per" ("symmetric", "periodization" too).
    level : int, optional
        Levels J; default ``dwt_max_level(min(rows, cols), wavelet)`` (at least 1).
    axes : pair of int
        The axes of the grid's rows and columns. Default (-2, -1).
    workers : int
        Threads for a batch (-1: one per core).

    Returns
    -------
    list
        [cA_J, (cH_J, cV_J, cD_J), ..., (cH_1, cV_1, cD_1)], float64 grids over
        `axes`; each axis of n values gives floor((n + L - 1) / 2) per level
        with "sym" and ceil(n / 2) with "per". H is low-pass along the rows
        and high-pass down the columns, as PyWavelets' cH.
    """
    name = wavelet_name(wavelet)
    x, batch = as_grids(data, axes)
    J = max(1, dwt_max_level(min(x.shape[1:]), filter_length(name))) if level is None else integer(level, "level")
    c, places = _core.decompose2(x, name, "dwt", extension_keyword(mode), J, workers_count(workers))
    return _structure(_blocks(c, places, batch, axes))


def waverec2(coeffs, wavelet, mode="sym", axes=(-2, -1), *, shape=None, workers=1):
    """Multilevel inverse of `wavedec2`, as ``pywt.waverec2``.

    Parameters
    ----------
    coeffs : list
        [cA_J, (cH_J, cV_J, cD_J), ..., (cH_1, cV_1, cD_1)] (blocks may be None for
        zeros, except the finest when `shape` is not given).
    wavelet : str or Wavelet
    mode : str
        As for the forward transform.
    axes : pair of int
    shape : (int, int), optional
        The grid to rebuild. Default as PyWavelets: 2 m - L + 2 per axis with
        "sym", 2 m with "per", for a finest block of m values along it.
    workers : int

    Returns
    -------
    ndarray
        The grids over `axes`.
    """
    name = wavelet_name(wavelet)
    ext = extension_keyword(mode)
    flat = _flatten(coeffs, "waverec2")
    J = (len(flat) - 1) // 3
    if shape is None:
        finest = _grid_shape(flat[-3:], axes)
        if finest is None:
            raise ValueError("waverec2: the finest blocks are None; give shape= to rebuild without them")
        L = filter_length(name)
        shape = tuple(2 * m if ext == "per" else 2 * m - L + 2 for m in finest)
    rows, cols = (integer(v, "shape") for v in shape)
    grids, batch = _grids(flat, axes, "waverec2")
    y = _core.reconstruct2(grids, name, "dwt", ext, J, rows, cols, workers_count(workers), "waverec2")
    return from_grids(y, batch, axes)


def swt2(data, wavelet, level, start_level=0, axes=(-2, -1), trim_approx=False, *, workers=1):
    """Two-dimensional stationary (periodic) transform, as ``pywt.swt2``.

    Parameters
    ----------
    data : array_like
        A grid or a batch over `axes`, of any size (PyWavelets needs
        multiples of 2^level).
    wavelet : str or Wavelet
    level : int
        Levels J, 1 to floor(log2(min(rows, cols))).
    start_level : int
        Only 0.
    axes : pair of int
    trim_approx : bool
        False (default): [(cA_J, (cH_J, cV_J, cD_J)), ..., (cA_1, (cH_1, cV_1, cD_1))]
        as PyWavelets; True: [cA_J, (cH_J, cV_J, cD_J), ..., (cH_1, cV_1, cD_1)].
    workers : int

    Returns
    -------
    list
        Every block the size of the grid.
    """
    if integer(start_level, "start_level") != 0:
        raise ValueError("swt2: start_level must be 0 (the transform starts at the grid), got %d" % start_level)
    name = wavelet_name(wavelet)
    J = integer(level, "level")
    w = workers_count(workers)
    x, batch = as_grids(data, axes)
    if trim_approx:
        c, places = _core.decompose2(x, name, "swt", "", J, w)
        return _structure(_blocks(c, places, batch, axes))
    c, places, kept = _core.swt2_all_levels(x, name, J, w)
    blocks = _structure(_blocks(c, places, batch, axes))
    approximations = [from_grids(a, batch, axes) for a in kept] + [blocks[0]]   # A_1 .. A_J
    return [(approximations[J - 1 - i], blocks[1 + i]) for i in range(J)]


def iswt2(coeffs, wavelet, axes=(-2, -1), *, workers=1):
    """Inverse of `swt2`, as ``pywt.iswt2``: from
    [(cA_J, (cH_J, cV_J, cD_J)), ..., (cA_1, (cH_1, cV_1, cD_1))] (only cA_J of the
    approximations is used) or the trimmed [cA_J, (cH_J, cV_J, cD_J), ...]."""
    coeffs = list(coeffs)
    if not coeffs:
        raise ValueError("iswt2: no coefficients")
    first = coeffs[0]
    if isinstance(first, (tuple, list)) and len(first) == 2 and isinstance(first[1], (tuple, list)):
        coeffs = [first[0]] + [entry[1] for entry in coeffs]
    return _inverse_undecimated(coeffs, wavelet, "swt", "", axes, workers, "iswt2")


def _inverse_undecimated(coeffs, wavelet, method, ext, axes, workers, what):
    name = wavelet_name(wavelet)
    flat = _flatten(coeffs, what)
    J = (len(flat) - 1) // 3
    shape = _grid_shape(flat, axes)
    if shape is None:
        raise ValueError("%s: every coefficient block is None" % what)
    rows, cols = (m // 2 for m in shape) if ext == "sym" else shape
    grids, batch = _grids(flat, axes, what)
    y = _core.reconstruct2(grids, name, method, ext, J, rows, cols, workers_count(workers), what)
    return from_grids(y, batch, axes)


def modwt2(data, wavelet, level=None, extension="per", axes=(-2, -1), *, workers=1):
    """Two-dimensional maximal-overlap transform (the library's own).

    Parameters
    ----------
    data : array_like
        A grid or a batch over `axes`.
    wavelet : str or Wavelet
    level : int, optional
        Levels J, 1 to floor(log2(min(rows, cols))); default the largest.
    extension : str
        "per" (periodic, default) or "sym" (the grid and its mirror images
        along both axes as one periodic grid: every block is 2 rows x 2 cols).
    axes : pair of int
    workers : int

    Returns
    -------
    list
        [A_J, (H_J, V_J, D_J), ..., (H_1, V_1, D_1)], as `wavedec2`.
    """
    name = wavelet_name(wavelet)
    x, batch = as_grids(data, axes)
    J = max_level("modwt", min(x.shape[1:])) if level is None else integer(level, "level")
    c, places = _core.decompose2(x, name, "modwt", extension_keyword(extension), J, workers_count(workers))
    return _structure(_blocks(c, places, batch, axes))


def imodwt2(coeffs, wavelet, extension="per", axes=(-2, -1), *, workers=1):
    """Inverse of `modwt2`, from [A_J, (H_J, V_J, D_J), ..., (H_1, V_1, D_1)] with
    the same extension; returns the grids over `axes`."""
    return _inverse_undecimated(coeffs, wavelet, "modwt", extension_keyword(extension), axes, workers, "imodwt2")

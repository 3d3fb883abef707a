"""The one-dimensional transforms: decimated (dwt, wavedec), stationary (swt)
and maximal-overlap (modwt), forward and inverse, on one signal or a batch."""

import numpy as np

from . import _core
from ._arrays import as_signals, extension_keyword, from_signals, integer, keyword, workers_count
from ._wavelets import filter_length, wavelet_name

__all__ = ["dwt", "idwt", "wavedec", "waverec", "reconstruct_branch", "swt", "iswt", "modwt", "imodwt",
           "dwt_max_level", "max_level"]


def _split(c, lengths, batch, axis):
    """The library's coefficient rows [A_J, D_J, ..., D_1] as a list of blocks."""
    blocks = []
    start = 0
    for n in lengths:
        blocks.append(from_signals(c[:, start:start + n], batch, axis))
        start += n
    return blocks


def _rows(blocks, axis):
    """Blocks of coefficients (arrays, or None for zeros) as C-ordered float64
    rows, and the batch shape they share."""
    rows = []
    batch = None
    for i, b in enumerate(blocks):
        if b is None:
            rows.append(None)
            continue
        r, shape = as_signals(b, axis)
        if batch is None:
            batch = shape
        elif shape != batch:
            raise ValueError("coefficient block %d has the batch shape %s, an earlier block %s" % (i, shape, batch))
        rows.append(r)
    return rows, batch


def _length(block, axis):
    """The number of values along `axis` of a coefficient block."""
    a = np.asarray(block)
    if a.ndim == 0:
        raise ValueError("a coefficient block is an array, got a scalar")
    return a.shape[integer(axis, "axis")]


def dwt_max_level(data_len, filter_len):
    """The number of levels PyWavelets' ``dwt_max_level`` gives: the most for
    which the coarsest approximation is still at least one filter long,
    floor(log2(data_len / (filter_len - 1))), 0 when data_len < filter_len - 1.
    filter_len may be a wavelet or its name. This is also the level limit of
    the shrinkage rules."""
    n = integer(data_len, "data_len")
    if not isinstance(filter_len, (int, np.integer)) or isinstance(filter_len, bool):
        filter_len = filter_length(filter_len)
    return int(_core.shrink_level_limit(n, int(filter_len)))


def max_level(method, data_len):
    """The most levels the library's transform `method` ("dwt", "swt" or
    "modwt") takes for data_len samples, floor(log2(data_len)); 0 if none."""
    return int(_core.max_level(keyword(method, "method"), integer(data_len, "data_len")))


def _default_level(level, n, wavelet):
    if level is not None:
        return integer(level, "level")
    return max(1, dwt_max_level(n, filter_length(wavelet)))


def wavedec(data, wavelet, mode="sym", level=None, axis=-1, *, workers=1):
    """Multilevel decimated wavelet transform.

    Parameters
    ----------
    data : array_like
        A signal, or a batch of signals along `axis` (any real dtype; any
        number of other dimensions).
    wavelet : str or Wavelet
    mode : str
        "sym" (half-sample symmetric extension, PyWavelets' "symmetric") or
        "per" (periodic, PyWavelets' "periodization"; an odd level is padded
        with its last value). Default "sym".
    level : int, optional
        Number of levels J, 1 to floor(log2(n)). Default: ``dwt_max_level(n,
        wavelet)`` (at least 1), as PyWavelets.
    axis : int
        The axis along which the signals lie. Default -1.
    workers : int
        Threads for a batch (-1: one per core). The results do not depend on it.

    Returns
    -------
    list of ndarray
        [cA_J, cD_J, cD_(J-1), ..., cD_1], float64, each with the signals' other
        dimensions and its coefficients along `axis`. One level of n values
        gives floor((n + L - 1) / 2) values per block with "sym" and
        ceil(n / 2) with "per" (L the filter length): the blocks and values of
        ``pywt.wavedec`` with the same mode.
    """
    name = wavelet_name(wavelet)
    ext = extension_keyword(mode)
    x, batch = as_signals(data, axis)
    J = _default_level(level, x.shape[1], name)
    c, lengths = _core.decompose(x, name, "dwt", ext, "direct", J, workers_count(workers))
    return _split(c, lengths[:-1], batch, axis)


def _decimated_length(finest, wavelet, ext):
    """The signal length PyWavelets rebuilds from a finest detail block of
    `finest` values: 2 finest - L + 2 with "sym", 2 finest with "per"."""
    if ext == "per":
        return 2 * finest
    return 2 * finest - filter_length(wavelet) + 2


def waverec(coeffs, wavelet, mode="sym", axis=-1, *, length=None, workers=1):
    """Multilevel inverse of `wavedec`.

    Parameters
    ----------
    coeffs : list of array_like
        [cA_J, cD_J, ..., cD_1] as `wavedec` gives them (a block may be None
        for zeros, except the finest when `length` is not given).
    wavelet : str or Wavelet
    mode : str
        "sym" or "per" (or "symmetric", "periodization"), as for the forward
        transform.
    axis : int
        The axis along which the coefficients lie. Default -1.
    length : int, optional
        The length of the signal to rebuild. Default, as PyWavelets: 2 m - L + 2
        with "sym" and 2 m with "per" for a finest block of m values, one more
        than the signal when the signal was odd.
    workers : int
        Threads for a batch (-1: one per core).

    Returns
    -------
    ndarray
        The signals, float64, along `axis`.
    """
    coeffs = list(coeffs)
    if len(coeffs) < 2:
        raise ValueError("waverec: coeffs holds the approximation and at least one detail block, got %d blocks"
                         % len(coeffs))
    name = wavelet_name(wavelet)
    ext = extension_keyword(mode)
    J = len(coeffs) - 1
    if length is None:
        if coeffs[-1] is None:
            raise ValueError("waverec: the finest detail block is None; give length= to rebuild without it")
        n = _decimated_length(_length(coeffs[-1], axis), name, ext)
    else:
        n = integer(length, "length")
    rows, batch = _rows(coeffs, axis)
    y = _core.reconstruct(rows, name, "dwt", ext, "direct", J, n, workers_count(workers), "waverec")
    return from_signals(y, batch, axis)


def reconstruct_branch(coeffs, wavelet, branch="appx", level=None, mode="sym", axis=-1, *, length=None, workers=1):
    """The share of the signal that one branch of a decimated decomposition
    carries, rebuilt at the signal's length: the approximation ("appx", at
    level J) or the detail of one level ("det", 1 = finest .. J), the
    library's single-branch reconstruction (its pass by pass synthesis of
    that branch alone). The branches of a signal add up to it.

    Parameters
    ----------
    coeffs : list of array_like
        [cA_J, cD_J, ..., cD_1] as `wavedec` gives them; only the branch's
        block is read (the others may be None).
    wavelet : str or Wavelet
    branch : str
        "appx" (default) or "det".
    level : int, optional
        The branch's level: J for "appx"; 1 .. J for "det". Default J.
    mode : str
        "sym" or "per" (or "symmetric", "periodization"), as for `wavedec`.
    axis : int
        The axis along which the coefficients lie. Default -1.
    length : int, optional
        The signal's length; the default is that of `waverec`.
    workers : int
        Threads for a batch (-1: one per core).

    Returns
    -------
    ndarray
        The branch, float64, along `axis`.
    """
    coeffs = list(coeffs)
    if len(coeffs) < 2:
        raise ValueError("reconstruct_branch: coeffs holds the approximation and at least one detail block, got %d "
                         "blocks" % len(coeffs))
    name = wavelet_name(wavelet)
    ext = extension_keyword(mode)
    J = len(coeffs) - 1
    if length is None:
        if coeffs[-1] is None:
            raise ValueError("reconstruct_branch: the finest detail block is None; give length= to rebuild without it")
        n = _decimated_length(_length(coeffs[-1], axis), name, ext)
    else:
        n = integer(length, "length")
    level = J if level is None else integer(level, "level")
    rows, batch = _rows(coeffs, axis)
    y = _core.reconstruct_branch(rows, name, ext, J, n, keyword(branch, "branch"), level, workers_count(workers))
    return from_signals(y, batch, axis)


def dwt(data, wavelet, mode="sym", axis=-1, *, workers=1):
    """One level of the decimated transform: (cA, cD), as ``pywt.dwt``.

    The same as ``wavedec(data, wavelet, mode, level=1, axis=axis)``; see
    `wavedec` for the parameters.
    """
    cA, cD = wavedec(data, wavelet, mode, 1, axis, workers=workers)
    return cA, cD


def idwt(cA, cD, wavelet, mode="sym", axis=-1, *, length=None, workers=1):
    """One level of the inverse decimated transform, as ``pywt.idwt``: the
    signal rebuilt from its approximation cA and detail cD (either may be
    None for zeros). See `waverec` for `length` and the other parameters."""
    if cA is None and cD is None:
        raise ValueError("idwt: cA and cD are both None")
    if length is None and cD is None:
        length = _decimated_length(_length(cA, axis), wavelet_name(wavelet), extension_keyword(mode))
    return waverec([cA, cD], wavelet, mode, axis, length=length, workers=workers)


def swt(data, wavelet, level=None, start_level=0, axis=-1, trim_approx=False, *, workers=1):
    """Stationary (undecimated, periodic) wavelet transform, as ``pywt.swt``.

    Parameters
    ----------
    data : array_like
        A signal or a batch along `axis`, of any length n (PyWavelets needs a
        multiple of 2^level; the library does not).
    wavelet : str or Wavelet
    level : int, optional
        Number of levels J, 1 to floor(log2(n)); default the largest.
    start_level : int
        Only 0 (the library's transforms start at the signal).
    axis : int
    trim_approx : bool
        False (default): [(cA_J, cD_J), ..., (cA_1, cD_1)], as PyWavelets;
        True: [cA_J, cD_J, ..., cD_1].
    workers : int
        Threads for a batch (-1: one per core).

    Returns
    -------
    list
        Every block has n values along `axis`, equal to ``pywt.swt``'s.
    """
    if integer(start_level, "start_level") != 0:
        raise ValueError("swt: start_level must be 0 (the transform starts at the signal), got %d" % start_level)
    name = wavelet_name(wavelet)
    x, batch = as_signals(data, axis)
    n = x.shape[1]
    J = max_level("swt", n) if level is None else integer(level, "level")
    w = workers_count(workers)
    if trim_approx:
        c, lengths = _core.decompose(x, name, "swt", "", "direct", J, w)
        return _split(c, lengths[:-1], batch, axis)
    c, lengths, kept = _core.swt_all_levels(x, name, J, w)
    blocks = _split(c, lengths[:-1], batch, axis)
    approximations = [from_signals(a, batch, axis) for a in kept] + [blocks[0]]   # A_1 .. A_J
    return [(approximations[J - 1 - i], blocks[1 + i]) for i in range(J)]


def iswt(coeffs, wavelet, axis=-1, *, workers=1):
    """Inverse stationary transform, as ``pywt.iswt``: from
    [(cA_J, cD_J), ..., (cA_1, cD_1)] (only cA_J of the approximations is
    used) or the trimmed [cA_J, cD_J, ..., cD_1]."""
    coeffs = list(coeffs)
    if not coeffs:
        raise ValueError("iswt: no coefficients")
    if isinstance(coeffs[0], (tuple, list)):
        blocks = [coeffs[0][0]] + [pair[1] for pair in coeffs]
    else:
        blocks = coeffs
    J = len(blocks) - 1
    if J < 1:
        raise ValueError("iswt: an approximation and at least one detail block are needed")
    name = wavelet_name(wavelet)
    n = _length(blocks[-1] if blocks[-1] is not None else blocks[0], axis)
    rows, batch = _rows(blocks, axis)
    y = _core.reconstruct(rows, name, "swt", "", "direct", J, n, workers_count(workers), "iswt")
    return from_signals(y, batch, axis)


def modwt(data, wavelet, level=None, conv="direct", extension="per", axis=-1, *, workers=1):
    """Maximal-overlap discrete wavelet transform (the library's own; no
    PyWavelets counterpart).

    Parameters
    ----------
    data : array_like
        A signal or a batch along `axis`.
    wavelet : str or Wavelet
    level : int, optional
        Number of levels J, 1 to floor(log2(n)); default the largest.
    conv : str
        "direct" (time-domain, default) or "fft" (FFTW); they agree to 1e-12.
    extension : str
        "per" (periodic, default) or "sym" (the series followed by its mirror
        image; needs conv="fft").
    axis : int
    workers : int
        Threads for a batch (-1: one per core).

    Returns
    -------
    list of ndarray
        [W_A, W_J, ..., W_1]: the level-J scaling coefficients, then the
        wavelet coefficients coarsest first, each of n values ("per") or 2n
        ("sym") along `axis`.
    """
    name = wavelet_name(wavelet)
    ext = extension_keyword(extension)
    conv = keyword(conv, "conv")
    x, batch = as_signals(data, axis)
    J = max_level("modwt", x.shape[1]) if level is None else integer(level, "level")
    c, lengths = _core.decompose(x, name, "modwt", ext, conv, J, workers_count(workers))
    return _split(c, lengths[:-1], batch, axis)


def imodwt(coeffs, wavelet, conv="direct", extension="per", axis=-1, *, workers=1):
    """Inverse of `modwt`, from [W_A, W_J, ..., W_1] with the same conv and
    extension; returns the n samples of the signal along `axis`."""
    coeffs = list(coeffs)
    if len(coeffs) < 2:
        raise ValueError("imodwt: coeffs holds the scaling block and at least one wavelet block, got %d blocks"
                         % len(coeffs))
    name = wavelet_name(wavelet)
    ext = extension_keyword(extension)
    conv = keyword(conv, "conv")
    J = len(coeffs) - 1
    m = _length(coeffs[-1] if coeffs[-1] is not None else coeffs[0], axis)
    n = m // 2 if ext == "sym" else m
    rows, batch = _rows(coeffs, axis)
    y = _core.reconstruct(rows, name, "modwt", ext, conv, J, n, workers_count(workers), "imodwt")
    return from_signals(y, batch, axis)

"""Wavelet-shrinkage denoising of signals and batches of signals.

Every rule takes one signal or a batch along `axis` (any real dtype and
layout), runs a batch on `workers` threads with the interpreter lock released
(the result does not depend on the number of threads), and returns float64
signals of the input's shape. A refused setting raises ValueError with the
library's message.

    >>> import korvane.denoise as kd
    >>> clean = kd.visushrink(noisy, wavelet="db4", level=4)          # doctest: +SKIP
    >>> batch = kd.denoise(recordings, method="modwtshrink", workers=-1)  # doctest: +SKIP
"""

import numbers

from . import _core
from ._arrays import as_signals, extension_keyword, from_signals, integer, keyword, workers_count
from ._wavelets import wavelet_name

__all__ = ["visushrink", "sureshrink", "modwtshrink", "denoise", "methods", "DEFAULT_METHOD"]

#: The rule that `denoise` runs when no method is named.
DEFAULT_METHOD = "sureshrink"


def _sigma(sigma):
    if sigma is None:
        return None
    if isinstance(sigma, bool) or not isinstance(sigma, numbers.Real):
        raise TypeError("sigma is a number (the noise's standard deviation), got %r" % (sigma,))
    return float(sigma)


def _shrink(method, x, wavelet, level, transform, extension, convolution, rule, noise, sigma, refuse_non_finite,
            axis, workers):
    rows, batch = as_signals(x, axis)
    y = _core.shrink(method, rows, integer(level, "level"), wavelet_name(wavelet), keyword(transform, "transform"),
                     extension_keyword(extension), keyword(convolution, "conv"), keyword(rule, "rule"),
                     keyword(noise, "noise"), _sigma(sigma), bool(refuse_non_finite), workers_count(workers))
    return from_signals(y, batch, axis)


_COMMON = """    sigma : float, optional
        A known noise level (standard deviation), used at every level instead
        of the estimate. Must be finite and at least 0.
    refuse_non_finite : bool
        Refuse a signal holding NaN or an infinity (ValueError naming the
        sample). By default the rule computes with them, as the C rules do.
    axis : int
        The axis along which the signals lie. Default -1.
    workers : int
        Threads for a batch (-1: one per core). Default 1. The result does
        not depend on it.
"""


def visushrink(x, wavelet="db4", level=4, transform="dwt", extension="sym", rule="soft", noise="first", *,
               sigma=None, refuse_non_finite=False, axis=-1, workers=1):
    """VisuShrink: every detail coefficient shrunk against the universal
    threshold sigma * sqrt(2 ln M), M the number of coefficients of the whole
    transform (Donoho and Johnstone, 1994).

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet
        Default "db4".
    level : int
        Levels J, 1 to log2(n / (L - 1)) for a filter of L taps. Default 4.
    transform : str
        "dwt" (decimated, default) or "swt" (stationary).
    extension : str
        "sym" (default) or "per" for "dwt" ("symmetric", "periodization" too);
        "swt" is periodic and does not use it.
    rule : str
        "soft" (default) or "hard" thresholding.
    noise : str
        "first": sigma = median(|D_1|) / 0.6745 from the finest level, for
        every level (default); "all": each level its own.
%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _shrink("visushrink", x, wavelet, level, transform, extension, "direct", rule, noise, sigma,
                   refuse_non_finite, axis, workers)


visushrink.__doc__ %= _COMMON


def sureshrink(x, wavelet="db4", level=4, transform="dwt", extension="sym", rule="soft", noise="first", *,
               sigma=None, refuse_non_finite=False, axis=-1, workers=1):
    """SureShrink: the detail coefficients of each level shrunk against the
    threshold that minimises Stein's unbiased risk estimate at that level,
    or the universal threshold where the level is too sparse for it (Donoho
    and Johnstone, 1995).

    The parameters, defaults and result are those of `visushrink`; a known
    sigma replaces the noise estimate of every level.
    """
    return _shrink("sureshrink", x, wavelet, level, transform, extension, "direct", rule, noise, sigma,
                   refuse_non_finite, axis, workers)


def modwtshrink(x, wavelet="db4", level=4, conv="direct", extension="per", rule="soft", *, sigma=None,
                refuse_non_finite=False, axis=-1, workers=1):
    """Shrinkage over the maximal-overlap transform: the wavelet coefficients
    of level j against sigma_j sqrt(2 ln M) / 2^(j/2), with the level's own
    noise estimate sigma_j = sqrt(2) median(|W_j|) / 0.6745 and M the
    transform's length (n, or 2n with "sym").

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet
        Default "db4".
    level : int
        Levels J, 1 to log2(n / (L - 1)). Default 4.
    conv : str
        "direct" (default) or "fft".
    extension : str
        "per" (default) or "sym" (needs conv="fft").
    rule : str
        "soft" (default) or "hard".
%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _shrink("modwtshrink", x, wavelet, level, "modwt", extension, conv, rule, "all", sigma,
                   refuse_non_finite, axis, workers)


modwtshrink.__doc__ %= _COMMON


_METHODS = {
    "visushrink": visushrink,
    "sureshrink": sureshrink,
    "modwtshrink": modwtshrink,
}


def methods():
    """The names `denoise` takes as its method."""
    return list(_METHODS)


def rule_function(method):
    """The function of a denoising method by name."""
    try:
        return _METHODS[keyword(method, "method")]
    except KeyError:
        raise ValueError("unknown denoising method %r; the methods are %s" % (method, ", ".join(_METHODS))) from None


def denoise(x, method=DEFAULT_METHOD, **options):
    """Denoises a signal or a batch of signals with the named method.

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    method : str
        One of `methods()`: "visushrink", "sureshrink" (default), "modwtshrink".
    **options
        The keyword arguments of that method's function (wavelet, level,
        transform, extension, conv, rule, noise, axis, workers).

    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return rule_function(method)(x, **options)

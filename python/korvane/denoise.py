"""Wavelet-shrinkage denoising of signals and batches of signals.

Every rule takes one signal or a batch along `axis` (any real dtype and
layout), runs a batch on `workers` threads with the interpreter lock released
(the result does not depend on the number of threads), and returns float64
signals of the input's shape. A refused setting raises ValueError with the
library's message.

    >>> import korvane.denoise as kd
    >>> clean = kd.visushrink(noisy, wavelet="db4", level=4)          # doctest: +SKIP
    >>> batch = kd.denoise(recordings, method="modwtshrink", workers=-1)  # doctest: +SKIP

Images (and batches of them over `axes`) go to `denoise_image`, whose
defaults are the library's best image method.
"""

import numbers

from . import _core
from ._arrays import as_grids, as_signals, extension_keyword, from_grids, from_signals, integer, keyword, workers_count
from ._wavelets import wavelet_name

__all__ = ["visushrink", "sureshrink", "modwtshrink", "denoise", "methods", "DEFAULT_METHOD",
           "denoise_image", "estimate_image_noise", "image_methods", "DEFAULT_IMAGE_METHOD"]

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


# ---- images ------------------------------------------------------------------

#: The image method that `denoise_image` runs when none is named (the library's default).
DEFAULT_IMAGE_METHOD = "bayeswiener"

_IMAGE_METHODS = ("bayeswiener", "bayesshrink", "visushrink", "sureshrink")


def image_methods():
    """The names `denoise_image` takes as its method."""
    return list(_IMAGE_METHODS)


def _value_range(value_range):
    if value_range is None:
        return None
    try:
        low, high = value_range
        return float(low), float(high)
    except (TypeError, ValueError):
        raise TypeError("value_range is a pair (low, high) of numbers, got %r" % (value_range,)) from None


def denoise_image(image, method=DEFAULT_IMAGE_METHOD, wavelet="haar", level=None, transform="modwt", extension=None,
                  rule="soft", shifts=1, *, sigma=None, value_range=None, refuse_non_finite=False, axes=(-2, -1),
                  workers=1):
    """Denoises an image, or a batch of images over `axes`, per detail
    subband (level j, kind H, V or D); the approximation is left alone.

    The defaults are the library's best image method: "bayeswiener" over the
    periodic maximal-overlap transform with haar at 4 levels, the two-stage
    empirical Wiener method of Ghael, Sayeed and Baraniuk (1997): the soft
    BayesShrink estimate is the pilot, and every coefficient w of the image
    gets the gain p^2 / (p^2 + s^2) from the pilot's own coefficient p.

    Parameters
    ----------
    image : array_like
        A grid, or a batch of grids over `axes` (any real dtype and layout).
    method : str
        "bayeswiener" (default); or one threshold per subband: "bayesshrink"
        (s^2 / sqrt(max(mean(w^2) - s^2, 0)), a subband that is all noise
        becomes 0), "visushrink" (s sqrt(2 ln(rows cols))), "sureshrink"
        (the SURE choice per subband).
    wavelet : str or Wavelet
        Default "haar" (whose transforms run through fused passes).
    level : int, optional
        Levels J, 1 to floor(log2(min(rows, cols))); default 4, or fewer when
        the shorter side is below 16.
    transform : str
        "modwt" (default), "swt" or "dwt".
    extension : str, optional
        Default "per" for "modwt" and "swt", "sym" for "dwt"; "modwt" also
        takes "sym" (the image and its mirror images), "dwt" "per".
    rule : str
        "soft" (default) or "hard" (for "bayeswiener", the pilot's rule).
    shifts : int
        Cycle spinning: the average of the shifts x shifts circularly
        shifted estimates, shifted back, with one noise estimate; 1 to
        min(rows, cols), default 1 (none). The periodic "swt" and "modwt"
        are shift-invariant already.
    sigma : float, optional
        A known noise level (at least 0) instead of the estimate, the median
        of |d| / 0.6745 over the finest diagonal Haar subband d of the
        image's complete 2 x 2 blocks (`estimate_image_noise`).
    value_range : (float, float), optional
        Where the image is known to lie ((0, 1) for an 8-bit image scaled
        to [0, 1]): the result is clamped to it. Default: no clamp.
    refuse_non_finite : bool
        Refuse an image holding NaN or an infinity (ValueError naming the
        pixel, counted in row order). By default they are computed with.
    axes : pair of int
        The two axes of the grids. Default (-2, -1).
    workers : int
        Threads for a batch (-1: one per core). The result does not depend on it.

    Returns
    -------
    ndarray
        The denoised images, float64, in the shape of `image`.
    """
    grids, batch = as_grids(image, axes)
    ext = "" if extension is None else extension_keyword(extension)
    levels = 0 if level is None else integer(level, "level")
    y = _core.denoise_images(grids, keyword(method, "method"), wavelet_name(wavelet), levels,
                             keyword(transform, "transform"), ext, keyword(rule, "rule"), integer(shifts, "shifts"),
                             _sigma(sigma), _value_range(value_range), bool(refuse_non_finite),
                             workers_count(workers))
    return from_grids(y, batch, axes)


def estimate_image_noise(image, axes=(-2, -1)):
    """The noise level `denoise_image` estimates for each image: the median
    of |d| / 0.6745 over the finest diagonal subband d of the decimated Haar
    transform on the image's complete 2 x 2 blocks (scikit-image's
    convention with its default wavelet). A float for one image, else the
    batch's shape."""
    grids, batch = as_grids(image, axes)
    sigma = _core.estimate_image_noise(grids).reshape(batch)
    return float(sigma) if not batch else sigma

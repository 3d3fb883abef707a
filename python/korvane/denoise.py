"""Wavelet-shrinkage denoising of signals and batches of signals.

Every method takes one signal or a batch along `axis` (any real dtype and
layout), runs a batch on `workers` threads with the interpreter lock released
(the result does not depend on the number of threads), and returns float64
signals of the input's shape. A refused setting raises ValueError with the
library's message.

    >>> import korvane.denoise as kd
    >>> clean = kd.denoise(noisy)                        # the library's best method   doctest: +SKIP
    >>> clean = kd.visushrink(noisy, wavelet="db4", level=4)                          # doctest: +SKIP
    >>> batch = kd.denoise(recordings, method="empbayes", transform="modwt", workers=-1)  # doctest: +SKIP

`denoise` runs the library's best method, "sureselect", unless another is
named; the methods are those of `methods()`, each a function of this module
with its own parameters. Images (and batches of them over `axes`) go to
`denoise_image`, whose defaults are the library's best image method.
"""

import collections
import numbers

import numpy as np

from . import _core
from ._arrays import as_grids, as_signals, extension_keyword, from_grids, from_signals, integer, keyword, workers_count
from ._wavelets import wavelet_name

#: Raised by a call whose progress callable returned False.
Cancelled = _core.Cancelled

__all__ = ["denoise", "methods", "method_info", "DEFAULT_METHOD", "auto_levels", "SureSelectChoice", "Cancelled",
           "sureselect", "visushrink", "sureshrink", "modwtshrink", "modwtsure", "bayesshrink", "empbayes",
           "neighcoeff", "neighblock",
           "denoise_image", "estimate_image_noise", "image_methods", "DEFAULT_IMAGE_METHOD", "denoise_volume"]

#: The method that `denoise` runs when none is named: the library's best.
DEFAULT_METHOD = _core.method_table()[0]["name"]

class SureSelectChoice(collections.namedtuple("SureSelectChoice", ["wavelet", "levels", "two_stage", "risk", "sigma"])):
    """What `sureselect` chose for each signal: the wavelet and its level count,
    whether the two-stage (empirical Wiener) estimate won over its pilot, that
    estimate's Stein unbiased risk per sample, and the noise level used. Scalars
    for one signal, arrays of the batch's shape otherwise (the wavelet is empty
    for a signal whose noise level is 0). The attribute `input_kept` (not a
    field of the tuple) says where the guard returned the noisy input: no
    estimate's risk was below 95% of the input's. For the other methods
    (return_choice=True) it tells what their guard did: wavelet and levels
    are the method's, risk the risk estimate of its estimate and sigma the
    noise level the guard used; the attribute `weight` is the estimate's
    share a of the output x + a (estimate - x), 1 where the guard did not
    fire, 0 where it kept the input."""

    input_kept = False
    weight = 1.0


def _sigma(sigma):
    if sigma is None:
        return None
    if isinstance(sigma, bool) or not isinstance(sigma, numbers.Real):
        raise TypeError("sigma is a number (the noise's standard deviation), got %r" % (sigma,))
    return float(sigma)


def _number(value, what):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s is a number, got %r" % (what, value))
    return float(value)


def _run(method, x, *, wavelet=None, level=None, transform="dwt", extension=None, conv="direct", rule="soft",
         noise=None, prior="laplace", laplace_scale=None, shifts=1, sigma=None, refuse_non_finite=False, axis=-1,
         workers=1, choices=False, thresholds=None, progress=None, exact=False, guard=None):
    """One method of the library's dispatch on every signal: the denoised
    rows, and the sureselect choices when asked."""
    rows, batch = as_signals(x, axis)
    transform = keyword(transform, "transform")
    if extension is None:
        ext = "per" if transform in ("swt", "modwt") else "sym"
    else:
        ext = extension_keyword(extension)
    # What is left None takes the method's default of the library's table (method_info).
    y, chosen = _core.denoise_rows(rows, method, "" if wavelet is None else wavelet_name(wavelet),
                                   None if level is None else integer(level, "level"),
                                   transform, ext, keyword(conv, "conv"), keyword(rule, "rule"),
                                   None if noise is None else keyword(noise, "noise"), keyword(prior, "prior"),
                                   _number(laplace_scale, "laplace_scale"), integer(shifts, "shifts"), _sigma(sigma),
                                   bool(refuse_non_finite), bool(choices), workers_count(workers),
                                   _thresholds(thresholds), progress, bool(exact),
                                   None if guard is None else bool(guard))
    y = from_signals(y, batch, axis)
    if not choices:
        return y
    if batch:
        fields = [np.array(chosen["wavelet"], dtype=str).reshape(batch)] + [
            chosen[k].reshape(batch) for k in ("levels", "two_stage", "risk", "sigma")]
        kept = chosen["input_kept"].reshape(batch)
        weight = chosen["weight"].reshape(batch)
    else:
        fields = [chosen["wavelet"][0], int(chosen["levels"][0]), bool(chosen["two_stage"][0]),
                  float(chosen["risk"][0]), float(chosen["sigma"][0])]
        kept = bool(chosen["input_kept"][0])
        weight = float(chosen["weight"][0])
    c = SureSelectChoice(*fields)
    c.input_kept = kept
    c.weight = weight
    return y, c


def _thresholds(thresholds):
    """Fixed thresholds as a list of floats ([] for none)."""
    if thresholds is None:
        return []
    return [float(v) for v in np.asarray(thresholds, dtype=np.float64).ravel()]


_FIXED = """    thresholds : sequence of float, optional
        Fixed thresholds instead of the method's own: one per level from the
        finest, each at least 0, as many as the levels; the method's
        transform, wavelet, extension and rule stay.
"""

_RULE_CHOICE = """    return_choice : bool
        Also return a `SureSelectChoice`: the method's wavelet and levels,
        the guard's risk estimate of the method's estimate and its noise
        level; the attribute `weight` is the estimate's share a of the
        output (1 the estimate, 0 the input, which `input_kept` says too).
"""

_COMMON = _FIXED + """    sigma : float, optional
        A known noise level (standard deviation) of the signal instead of
        the estimate: the noise level of every dwt and swt level, sigma
        2^(-j/2) at modwt level j. Must be finite and at least 0.
    refuse_non_finite : bool
        Refuse a signal holding NaN or an infinity (ValueError naming the
        sample). By default the method computes with them, as the C rules do.
    axis : int
        The axis along which the signals lie. Default -1.
    workers : int
        Threads for a batch (-1: one per core). Default 1. The result does
        not depend on it.
    guard : bool, optional
        The guard against an output worse than the noisy input. sureselect:
        its own (on unless False), with the robust noise level tested once
        more at 0.9 times that level. The other methods: Stein's unbiased risk
        estimate of the method's estimate (its divergence read along a fixed
        probe: one more run of the method), with the known sigma or 0.9
        times the robust noise level; where it is not below 95% of the noisy input's,
        the output is the least-risk blend x + a (estimate - x) or the input
        itself. Default (None): on, except where `noise` is given (a named
        estimate asks for the historic rule as it is); never over fixed
        thresholds.
""" + _RULE_CHOICE

_LEVEL = """    level : int, optional
        Levels J, 1 to log2(n / (L - 1)) for a filter of L taps. Default: the
        auto rule, `auto_levels` (min(max(floor(log2 n) - 3, 1), that limit)).
"""

_TRANSFORM = """    transform : str
        "dwt" (decimated, default), "swt" (stationary) or "modwt" (maximal
        overlap): over swt and modwt the rule is the translation-invariant
        estimate over all shifts at once.
    extension : str, optional
        Default "sym" for "dwt", "per" for "swt" and "modwt"; "dwt" takes
        "per" too, "modwt" "sym" with conv="fft" ("symmetric",
        "periodization" too).
"""

_NOISE = """    noise : str, optional
        None: the method's default (korvane.denoise.method_info()): "robust"
        for every method but visushrink and sureshrink, which take "first".
        "robust": the floor of the signal's short-time spectrum (the noise
        level of the frequency bands free of signal, so that high tones and
        chirps are not taken for noise) at every dwt and swt level, scaled by
        2^(-j/2) over modwt; "first": the finest level's noise level
        sigma = median(|D_1|) / 0.6745, scaled by 2^(-(j-1)/2) over modwt;
        "all": each level's own median (coloured noise).
"""

_SPIN = """    conv : str
        "direct" (default) or "fft": the convolution of "modwt".
    shifts : int
        Cycle spinning over dwt: the average over the circular shifts 0 ..
        shifts - 1 (1 to n; default 1, none). swt and modwt ignore it.
"""


def sureselect(x, level=None, *, sigma=None, refuse_non_finite=False, return_choice=False, axis=-1, workers=1,
               noise="robust", progress=None, exact=False, guard=None):
    """The library's best method (the default of `denoise`): SURE-selected
    translation-invariant two-stage shrinkage over its own wavelets.

    The noise level sigma is the floor of the signal's short-time spectrum
    (the bands free of signal; at most the median of the finest details, so
    that high tones and chirps towards the Nyquist frequency are not taken
    for noise). For each of haar, db2, sym4, sym6, sym8 and sym12, over
    the periodic maximal-overlap transform: a pilot (a smooth hard
    threshold of each level at sqrt(2 ln n) s_j, s_j = sigma 2^(-j/2)) and a
    two-stage estimate (the empirical Wiener gain p^2 / (p^2 + s_j^2) of the
    pilot's coefficients p applied to the signal's; Ghael, Sayeed and
    Baraniuk 1997); the output is the one of the 12 estimates with the
    smallest Stein unbiased risk estimate, computed with its exact
    divergence. On the Donoho-Johnstone suite it gives mean squared errors of
    0.028, 0.094, 0.031 and 0.047 (Blocks, Bumps, HeaviSine, Doppler; the
    README has the study).

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    level : int, optional
        The most levels of each wavelet (within its level-count check);
        default each wavelet's auto level count.
    return_choice : bool
        Also return what was chosen for each signal (`SureSelectChoice`).
    noise : str
        "robust" (default): the noise floor above; "first": median(|d|) /
        0.6745 of the finest periodic sym4 details alone; "all": each
        maximal-overlap level its own median, for coloured (correlated)
        noise. Where no estimate's risk is below the noisy input's, the
        input is returned.
    progress : callable, optional
        Called now and then (at most every 20 ms) with the share of the
        work done, 0 to 1; returning False cancels the call, which raises
        `Cancelled` and returns nothing. Ctrl-C interrupts a long call
        within a fraction of a second whether or not it is given
        (KeyboardInterrupt; no thread is left running).
    exact : bool
        Beyond 131,072 samples the method makes its choice on the decimated
        transform and on probe blocks and runs only the chosen estimate over
        the signal (cost growing as n log n, a few n of memory); True runs the
        exact method over the whole signal (cost growing as J^2 n log n).
%s
    Returns
    -------
    ndarray, or (ndarray, SureSelectChoice)
        The denoised signals, float64, in the shape of `x`.

    Each thread keeps the transform's kernels for the batch's signal length
    (up to 128 MB each), so the signals of a batch pay for them once.
    """
    return _run("sureselect", x, level=level, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis,
                workers=workers, choices=return_choice, noise=noise, progress=progress, exact=exact,
                guard=guard)


sureselect.__doc__ %= _COMMON[len(_FIXED):-len(_RULE_CHOICE)]


def visushrink(x, wavelet=None, level=None, transform="dwt", extension="sym", rule="soft", noise=None, *,
               thresholds=None, shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """VisuShrink: every detail coefficient shrunk against the universal
    threshold sigma * sqrt(2 ln M), M the number of coefficients of the whole
    transform (Donoho and Johnstone, 1994).

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
    level : int or None
        Levels J, 1 to log2(n / (L - 1)) for a filter of L taps. Default
        (None): the method's, 4, or fewer where the signal is too short.
    transform : str
        "dwt" (decimated, default) or "swt" (stationary).
    extension : str
        "sym" (default) or "per" for "dwt" ("symmetric", "periodization" too);
        "swt" is periodic and does not use it.
    rule : str
        "soft" (default) or "hard" thresholding.
    noise : str, optional
        "robust" (the method's default): the floor of the signal's
        short-time spectrum, which signal near the Nyquist frequency does not
        raise; "first": sigma = median(|D_1|) / 0.6745 from the finest
        level, for every level (the historic rule: a named estimate turns
        the guard off unless guard=True); "all": each level its own.
    shifts : int
        Cycle spinning over dwt: the average over the circular shifts 0 ..
        shifts - 1 (1 to n; default 1, none).
%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _run("visushrink", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform,
                extension=extension, rule=rule, noise=noise, shifts=shifts,
                sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis, workers=workers, guard=guard,
                choices=return_choice)


visushrink.__doc__ %= _COMMON


def sureshrink(x, wavelet=None, level=None, transform="dwt", extension="sym", rule="soft", noise=None, *,
               thresholds=None, shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """SureShrink: the detail coefficients of each level shrunk against the
    threshold that minimises Stein's unbiased risk estimate at that level,
    or the universal threshold where the level is too sparse for it (Donoho
    and Johnstone, 1995).

    The parameters, defaults and result are those of `visushrink`; a known
    sigma replaces the noise estimate of every level.
    """
    return _run("sureshrink", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform,
                extension=extension, rule=rule, noise=noise, shifts=shifts,
                sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis, workers=workers, guard=guard,
                choices=return_choice)


def modwtshrink(x, wavelet=None, level=None, conv="direct", extension="per", rule="soft", *, thresholds=None,
                sigma=None,
                refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """Shrinkage over the maximal-overlap transform: the wavelet coefficients
    of level j against sigma_j sqrt(2 ln M) / 2^(j/2), with the level's own
    noise estimate sigma_j = sqrt(2) median(|W_j|) / 0.6745 and M the
    transform's length (n, or 2n with "sym").

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
    level : int or None
        Levels J, 1 to log2(n / (L - 1)). Default (None): the method's, 4,
        or fewer where the signal is too short.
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
    return _run("modwtshrink", x, thresholds=thresholds, wavelet=wavelet, level=level, transform="modwt", extension=extension, conv=conv,
                rule=rule, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis, workers=workers, guard=guard,
                choices=return_choice)


modwtshrink.__doc__ %= _COMMON


def modwtsure(x, wavelet=None, level=None, conv="direct", extension="per", rule="soft", noise=None, *,
              thresholds=None, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """The SURE threshold of `sureshrink` per level of the maximal-overlap
    transform, on the level's n coefficients with their own noise level.

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
%s    conv : str
        "direct" (default) or "fft".
    extension : str
        "per" (default) or "sym" (needs conv="fft").
    rule : str
        "soft" (default) or "hard".
%s%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _run("modwtsure", x, thresholds=thresholds, wavelet=wavelet, level=level, transform="modwt", extension=extension, conv=conv,
                rule=rule, noise=noise, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis, workers=workers, guard=guard,
                choices=return_choice)


modwtsure.__doc__ %= (_LEVEL, _NOISE, _COMMON)


def bayesshrink(x, wavelet=None, level=None, transform="dwt", extension=None, rule="soft", noise=None, *,
                thresholds=None, conv="direct", shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """BayesShrink (Chang, Yu and Vetterli, 2000): the detail coefficients of
    level l against T = s_l^2 / sigma_x, sigma_x = sqrt(max(m - s_l^2, 0)),
    m the level's mean square and s_l its noise level; a level that is all
    noise (sigma_x = 0, s_l > 0) becomes 0, one without noise is kept.

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
%s%s    rule : str
        "soft" (default) or "hard".
%s%s%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _run("bayesshrink", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform, extension=extension, conv=conv,
                rule=rule, noise=noise, shifts=shifts, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis,
                workers=workers, guard=guard,
                choices=return_choice)


bayesshrink.__doc__ %= (_LEVEL, _TRANSFORM, _NOISE, _SPIN, _COMMON)


def empbayes(x, wavelet=None, level=None, transform="dwt", extension=None, prior="laplace", noise=None, *,
             thresholds=None, laplace_scale=None, conv="direct", shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """Empirical Bayes (Johnstone and Silverman, 2004, 2005): each detail
    coefficient becomes its posterior median under the prior (1 - w) delta_0
    + w gamma, gamma Laplace with scale a or quasi-Cauchy, the weight w (at
    least that of the universal threshold) and a by marginal maximum
    likelihood per level.

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
%s%s    prior : str
        "laplace" (default) or "cauchy" (quasi-Cauchy).
%s    laplace_scale : float, optional
        A fixed scale a > 0 of the Laplace prior instead of its estimate (in
        [0.04, 3]).
%s%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _run("empbayes", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform, extension=extension, conv=conv,
                prior=prior, laplace_scale=laplace_scale, noise=noise, shifts=shifts, sigma=sigma,
                refuse_non_finite=refuse_non_finite, axis=axis, workers=workers, guard=guard,
                choices=return_choice)


empbayes.__doc__ %= (_LEVEL, _TRANSFORM, _NOISE, _SPIN, _COMMON)


def neighcoeff(x, wavelet=None, level=None, transform="dwt", extension=None, noise=None, *, thresholds=None,
               conv="direct",
               shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """NeighCoeff (Cai and Silverman, 2001): each detail coefficient of a
    level of N coefficients times (1 - 2 ln(N) s_l^2 / S^2)_+, S^2 the sum of
    squares over it and its two neighbours (2^l apart on an undecimated
    level).

    Parameters
    ----------
    x : array_like
        A signal, or a batch of signals along `axis`.
    wavelet : str or Wavelet, optional
        Default: the method's (`method_info`), "sym8".
%s%s%s%s%s
    Returns
    -------
    ndarray
        The denoised signals, float64, in the shape of `x`.
    """
    return _run("neighcoeff", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform, extension=extension, conv=conv,
                noise=noise, shifts=shifts, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis,
                workers=workers, guard=guard,
                choices=return_choice)


neighcoeff.__doc__ %= (_LEVEL, _TRANSFORM, _NOISE, _SPIN, _COMMON)


def neighblock(x, wavelet=None, level=None, transform="dwt", extension=None, noise=None, *, thresholds=None,
               conv="direct",
               shifts=1, sigma=None, refuse_non_finite=False, axis=-1, workers=1,
        guard=None, return_choice=False):
    """NeighBlock (Cai and Silverman, 2001): blocks of L0 = max(floor(ln(N) /
    2), 1) coefficients of a level of N, each extended by L1 = max(floor(L0 /
    2), 1) on both sides, times (1 - 4.50524 L s_l^2 / S^2)_+, S^2 the sum of
    squares over the L = L0 + 2 L1 values.

    The parameters, defaults and result are those of `neighcoeff`.
    """
    return _run("neighblock", x, thresholds=thresholds, wavelet=wavelet, level=level, transform=transform, extension=extension, conv=conv,
                noise=noise, shifts=shifts, sigma=sigma, refuse_non_finite=refuse_non_finite, axis=axis,
                workers=workers, guard=guard,
                choices=return_choice)


def auto_levels(n, wavelet):
    """The auto level count of the methods for n samples and a wavelet of L
    taps: min(max(floor(log2 n) - 3, 1), floor(log2(n / (L - 1)))), 0 when
    not even one level is allowed. The coarsest level keeps about 8
    decimated coefficients."""
    return int(_core.auto_levels(integer(n, "n"), wavelet_name(wavelet)))


_METHODS = {
    "sureselect": sureselect,
    "visushrink": visushrink,
    "sureshrink": sureshrink,
    "modwtshrink": modwtshrink,
    "modwtsure": modwtsure,
    "bayesshrink": bayesshrink,
    "empbayes": empbayes,
    "neighcoeff": neighcoeff,
    "neighblock": neighblock,
}


def methods():
    """The names `denoise` takes as its method, the default first."""
    return list(_METHODS)


def method_info(method=None):
    """The library's table of methods and their defaults: for one method a
    dict (name, transforms with the default first, own_wavelets, wavelet,
    level_count: that many levels or fewer, 0 for the auto rule, noise,
    noise_mode and rule where they can be chosen, prior, fixed_thresholds,
    summary), without a method the list of them, the default first. What a
    method's function is not given, it takes from here."""
    if method is None:
        return [dict(row) for row in _core.method_table()]
    name = keyword(method, "method")
    for row in _core.method_table():
        if row["name"] == name:
            return dict(row)
    raise ValueError("unknown denoising method %r; the methods are %s" % (method, ", ".join(_METHODS)))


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
        One of `methods()`: "sureselect" (default, the library's best),
        "visushrink", "sureshrink", "modwtshrink", "modwtsure",
        "bayesshrink", "empbayes", "neighcoeff", "neighblock".
    **options
        The keyword arguments of that method's function (wavelet, level,
        transform, extension, conv, rule, noise, shifts, sigma, axis,
        workers, ...), with that function's defaults.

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
                  workers=1, channel_axis=None, color_transform="opponent", dct_stage=False):
    """Denoises an image, or a batch of images over `axes`, per detail
    subband (level j, kind H, V or D); the approximation is left alone.

    The defaults are the library's best image method: "bayeswiener" over the
    periodic maximal-overlap transform with haar at 4 levels (up to 6 on an
    image smooth below 4 levels, such as a flat one), the two-stage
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
        A known noise level (at least 0) instead of the estimate
        (`estimate_image_noise`).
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
    channel_axis : int, optional
        The axis of the channels of a colour image, as scikit-image names it:
        1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels. The colour
        channels go through `color_transform`, each transformed channel is
        denoised with its own estimated noise level (a `sigma` given is the
        level of every input channel), and the result comes back through
        the inverse; alpha is returned as it came, and `value_range` clamps
        the colour channels only. With it, `axes` left at its default means
        the last two axes other than the channel axis (an image of shape
        (rows, cols, 3) with channel_axis=-1); other axes are a batch.
        Default None: grey images.
    color_transform : str
        "opponent" (default: the orthonormal opponent transform, the best
        measured), "ycbcr" (JPEG's full-range luma/chroma) or "none".
    dct_stage : bool
        For the default method over "modwt" "per": a third stage, the
        empirical Wiener filter over the DCT of every 8 x 8 window with the
        two-stage estimate as its pilot (each window weighted by 1 / the sum
        of its squared gains). 0.1 to 1.3 dB better on photographs, text and
        textures (0.2 dB worse on a smooth micrograph), 2.4 times slower (camera at sigma 25/255: 29.47 to 29.55 dB
        in 35 ms); skipped below 8 pixels a side. Default False.

    Returns
    -------
    ndarray
        The denoised images, float64, in the shape of `image`.
    """
    if channel_axis is not None:
        return _denoise_color(image, method, wavelet, level, transform, extension, rule, shifts, sigma,
                              value_range, refuse_non_finite, axes, workers, channel_axis, color_transform,
                              dct_stage)
    grids, batch = as_grids(image, axes)
    ext = "" if extension is None else extension_keyword(extension)
    levels = 0 if level is None else integer(level, "level")
    y = _core.denoise_images(grids, keyword(method, "method"), wavelet_name(wavelet), levels,
                             keyword(transform, "transform"), ext, keyword(rule, "rule"), integer(shifts, "shifts"),
                             _sigma(sigma), _value_range(value_range), bool(refuse_non_finite),
                             workers_count(workers), bool(dct_stage))
    return from_grids(y, batch, axes)


def _denoise_color(image, method, wavelet, level, transform, extension, rule, shifts, sigma, value_range,
                   refuse_non_finite, axes, workers, channel_axis, color_transform, dct_stage=False):
    """denoise_image of colour images: the channel and grid axes moved last
    as (batch, channels, rows, cols)."""
    a = np.asarray(image)
    if a.dtype.kind not in "biuf":
        raise TypeError("an image holds real numbers, got dtype %s" % a.dtype)
    if a.ndim < 3:
        raise ValueError("a colour image has at least three dimensions (rows, cols, channels), got %d" % a.ndim)
    ch = integer(channel_axis, "channel_axis")
    if not -a.ndim <= ch < a.ndim:
        raise ValueError("channel_axis %d is out of range for %d dimensions" % (ch, a.ndim))
    ch %= a.ndim
    if tuple(axes) == (-2, -1):
        grid = [i for i in range(a.ndim) if i != ch][-2:]
    else:
        grid = [integer(v, "axes") % a.ndim for v in axes]
        if len(grid) != 2 or grid[0] == grid[1] or ch in grid:
            raise ValueError("axes must be two axes other than the channel axis, got %r" % (axes,))
    moved = np.ascontiguousarray(np.moveaxis(a, (ch, grid[0], grid[1]), (-3, -2, -1)), dtype=np.float64)
    batch = moved.shape[:-3]
    count = int(np.prod(batch)) if batch else 1
    ext = "" if extension is None else extension_keyword(extension)
    levels = 0 if level is None else integer(level, "level")
    y = _core.denoise_color_images(moved.reshape((count,) + moved.shape[-3:]), keyword(color_transform, "color_transform"),
                                   False, keyword(method, "method"), wavelet_name(wavelet), levels,
                                   keyword(transform, "transform"), ext, keyword(rule, "rule"),
                                   integer(shifts, "shifts"), _sigma(sigma), _value_range(value_range),
                                   bool(refuse_non_finite), workers_count(workers), bool(dct_stage))
    return np.moveaxis(y.reshape(moved.shape), (-3, -2, -1), (ch, grid[0], grid[1]))


def denoise_volume(volume, level=None, *, transform="dwt", shifts=2, sigma=None, value_range=None,
                   refuse_non_finite=False, diagonal_shifts=True):
    """Denoises a 3-D array (depth, rows, cols) as a volume: the image
    default's two-stage method (each detail band's BayesShrink pilot, then
    the empirical Wiener gain) over a periodic three-dimensional Haar
    transform, 7 detail bands a level.

    Parameters
    ----------
    volume : array_like
        A 3-D array of real numbers (any dtype and layout).
    level : int, optional
        Levels; default 3, fewer where a side does not divide by 2^3
        ("dwt") or is short ("modwt").
    transform : str
        "dwt" (default): the decimated orthonormal transform, cycle-spun
        over `shifts` circular shifts along the diagonal (or per axis, see
        `diagonal_shifts`), 3 levels, sides that 8 does not divide extended
        by their mirror image to the next multiple of 8 and cut back (with
        `level` given: while every side divides by 2^level, else the "modwt"
        path); "modwt": the
        maximal-overlap transform, the best and the slowest (at 128^3 about
        2.4 dB better and 20 times slower than the default, 7 levels + 3
        copies of the volume in memory).
    shifts : int
        The "dwt" path's shifts (default 2: by 0 and 1).
    diagonal_shifts : bool
        True (default): the "dwt" path's shifts along the diagonal only, by
        (s, s, s) for s in 0 .. shifts - 1, `shifts` estimates; False: every
        shift per axis, shifts^3 estimates (with 2, about 0.6 dB better and
        3.5 times slower at 128^3).
    sigma : float, optional
        A known noise level instead of the estimate (median(|d|) / 0.6745
        over the finest all-detail band of the decimated 3-D Haar transform
        on the complete 2 x 2 x 2 blocks).
    value_range : (float, float), optional
        The result is clamped to it.
    refuse_non_finite : bool
        Refuse a volume holding NaN or an infinity.

    Returns
    -------
    ndarray
        The denoised volume, float64, of the input's shape. Working storage:
        3 copies of the volume ("dwt"), 7 levels + 3 ("modwt").
    """
    a = np.asarray(volume)
    if a.dtype.kind not in "biuf":
        raise TypeError("a volume holds real numbers, got dtype %s" % a.dtype)
    if a.ndim != 3:
        raise ValueError("a volume is a 3-D array, got %d dimensions" % a.ndim)
    a = np.ascontiguousarray(a, dtype=np.float64)
    return _core.denoise_volume(a, keyword(transform, "transform"), integer(shifts, "shifts"),
                                0 if level is None else integer(level, "level"), _sigma(sigma),
                                _value_range(value_range), bool(refuse_non_finite), bool(diagonal_shifts))


def estimate_image_noise(image, axes=(-2, -1)):
    """The noise level `denoise_image` estimates for each image: the least
    median(|c|) / 0.6745 over fifteen bands c of the finest detail, the H, V
    and D bands of the decimated Haar transform on the image's complete
    2 x 2 blocks and the four bands of each split once more (when they hold
    at least 256 values). Noise fills every band alike, while a fine texture
    that fills the finest diagonal band (scikit-image's estimate) leaves
    another band nearly free. A float for one image, else the batch's
    shape."""
    grids, batch = as_grids(image, axes)
    sigma = _core.estimate_image_noise(grids).reshape(batch)
    return float(sigma) if not batch else sigma

"""Wavelet shrinkage of an unbounded stream, chunk by chunk, with a fixed
delay and memory that does not grow with the stream."""

import numbers

import numpy as np

from . import _core
from ._arrays import _c_float64, _real_array, integer, keyword
from ._wavelets import wavelet_name

__all__ = ["StreamDenoiser"]


class StreamDenoiser:
    """Denoises a signal that arrives in chunks: each `push` returns the
    outputs that are ready, `flush` the last ones at the end.

    Output t comes out of the push that brings sample t + `delay`; the delay
    is D = (2^J - 1)(L - 1) for J levels of a wavelet of L taps, plus
    window - 1 for the block rules "sure" and "bayes". What comes out is the
    undecimated transform of the signal's half-sample symmetric extension,
    shrunk and inverted: with fixed thresholds, the offline circular
    shrinkage of the whole signal with the same thresholds everywhere except
    the first and last D samples, however the signal was cut into chunks.

    Parameters
    ----------
    wavelet : str or Wavelet
        Default "db4".
    level : int
        Levels J, 1 to 20 (and a delay of at most 2^20 samples). Default 4.
    transform : str
        "modwt" (maximal overlap, default) or "swt" (stationary).
    rule : str
        "soft" (default) or "hard".
    thresholds : str or sequence of float
        How each level's threshold is chosen:

        - "universal" (default): the universal threshold of `modwtshrink`
          (over "modwt") or of `visushrink` over "swt", for a signal of
          `nominal_length` samples, with `sigma` given or, without it, the
          noise estimated at every coefficient from the median of the last
          `window` finest coefficients;
        - "sure", "bayes": every level cut into blocks of `window`
          coefficients, each shrunk with the SURE choice of `sureshrink` or
          the BayesShrink threshold of its own coefficients;
        - a sequence of J numbers: fixed thresholds, finest level first.
    sigma : float, optional
        A known noise level (at least 0); default: estimated from the stream.
    nominal_length : int
        The M of the universal threshold sqrt(2 ln M) (a stream has no
        length); 0 (default) means the window.
    window : int
        The noise window, and the block length of "sure" and "bayes"; 1 to
        2^20. Default 1024.

    Chunks must be finite: a chunk holding NaN or an infinity raises
    RefusalError naming the sample's position in the stream, and the stream
    goes on as if the chunk had not been pushed. One stream may be shared by
    threads (its calls take turns); distinct streams run in parallel.

    Examples
    --------
    >>> s = korvane.StreamDenoiser("db5", 4)                 # doctest: +SKIP
    >>> for chunk in chunks:                                  # doctest: +SKIP
    ...     out.write(s.push(chunk))
    >>> out.write(s.flush())                                  # doctest: +SKIP
    """

    __slots__ = ("_s", "wavelet", "transform", "rule", "thresholds")

    def __init__(self, wavelet="db4", level=4, transform="modwt", rule="soft", thresholds="universal", *,
                 sigma=None, nominal_length=0, window=1024):
        name = wavelet_name(wavelet)
        if isinstance(thresholds, str):
            method, fixed = thresholds, []
        else:
            try:
                fixed = [float(t) for t in thresholds]
            except TypeError:
                raise TypeError("thresholds is a keyword ('universal', 'sure', 'bayes') or a sequence of one "
                                "threshold per level, got %r" % (thresholds,)) from None
            method = "fixed"
        if sigma is not None:
            if isinstance(sigma, bool) or not isinstance(sigma, numbers.Real):
                raise TypeError("sigma is a number (the noise's standard deviation), got %r" % (sigma,))
            sigma = float(sigma)
        self._s = _core.Stream(name, integer(level, "level"), keyword(transform, "transform"), keyword(rule, "rule"),
                               method, fixed, sigma, integer(nominal_length, "nominal_length"),
                               integer(window, "window"))
        self.wavelet = name
        self.transform = transform
        self.rule = rule
        self.thresholds = method if method != "fixed" else tuple(fixed)

    def push(self, chunk):
        """Takes the next samples (a 1-D array of any length and real dtype,
        or one number) and returns the outputs they make ready, float64:
        none until `delay` samples are in, then as many as the chunk holds."""
        a = _real_array(chunk)
        if a.ndim == 0:
            a = a.reshape(1)
        elif a.ndim != 1:
            raise ValueError("a stream takes its samples as a 1-D chunk, got an array of shape %s" % (a.shape,))
        return self._s.push(_c_float64(a))

    def flush(self):
        """Ends the stream and returns its last outputs (`pending` values).
        Pushing or flushing again raises RefusalError until `reset`."""
        return self._s.flush()

    def reset(self):
        """Starts a new stream with the same settings."""
        self._s.reset()

    @property
    def delay(self):
        """Samples between an input and its output (see the class)."""
        return self._s.delay

    @property
    def pushed(self):
        """Samples pushed so far."""
        return self._s.pushed

    @property
    def written(self):
        """Outputs returned so far."""
        return self._s.written

    @property
    def pending(self):
        """Outputs still to come: pushed - written, what `flush` returns."""
        return self._s.pending

    @property
    def ended(self):
        """Whether the stream has been flushed."""
        return self._s.ended

    @property
    def level(self):
        """The number of levels J."""
        return self._s.levels

    @property
    def filter_length(self):
        """The wavelet's taps L."""
        return self._s.filter_length

    def __repr__(self):
        return "StreamDenoiser(%r, %d, transform=%r, rule=%r, thresholds=%r; delay %d, pushed %d)" % (
            self.wavelet, self.level, self.transform, self.rule, self.thresholds, self.delay, self.pushed)

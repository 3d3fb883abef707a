"""The discrete wavelets of the library's filter table."""

import functools

from . import _core

__all__ = ["Wavelet", "wavelist"]


@functools.lru_cache(maxsize=None)
def _info(name):
    info = _core.wavelet_info(name)
    for key in ("dec_lo", "dec_hi", "rec_lo", "rec_hi"):
        info[key].flags.writeable = False
    return info


class Wavelet:
    """A discrete wavelet of the library's table, by name ("haar", "db1".."db38",
    "sym2".."sym20", "coif1".."coif17", "biorN.M", "rbioN.M", "dmey").

    Attributes
    ----------
    name : str
    family : str
        "haar", "db", "sym", "coif", "bior", "rbio" or "dmey" (PyWavelets'
        ``short_family_name`` is the same value).
    orthogonal : bool
    biorthogonal : bool
        True for every wavelet of the table (orthogonal ones included, as in
        PyWavelets).
    vanishing_moments : int
        Of the wavelet function; -1 where not defined (dmey).
    filter_length : int
        Taps of each of the four filters (``dec_len`` and ``rec_len`` are the
        same value).
    dec_lo, dec_hi, rec_lo, rec_hi : ndarray
        The decomposition and reconstruction filters (read-only float64). A
        decimated analysis step computes a[k] = sum_j dec_lo[j] x[2k + 1 - j],
        PyWavelets' convention, so its filters and ours are the same numbers.
    filter_bank : tuple
        (dec_lo, dec_hi, rec_lo, rec_hi).

    An unknown name raises ValueError with the library's message.
    """

    __slots__ = ("_info",)

    def __init__(self, name):
        if isinstance(name, Wavelet):
            name = name.name
        if not isinstance(name, str):
            raise TypeError("a wavelet is named by a string such as 'db4', got %r" % (name,))
        self._info = _info(name)

    name = property(lambda self: self._info["name"])
    family = property(lambda self: self._info["family"])
    short_family_name = family
    orthogonal = property(lambda self: self._info["orthogonal"])
    biorthogonal = property(lambda self: True)
    vanishing_moments = property(lambda self: self._info["vanishing_moments"])
    filter_length = property(lambda self: self._info["filter_length"])
    dec_len = filter_length
    rec_len = filter_length
    dec_lo = property(lambda self: self._info["dec_lo"])
    dec_hi = property(lambda self: self._info["dec_hi"])
    rec_lo = property(lambda self: self._info["rec_lo"])
    rec_hi = property(lambda self: self._info["rec_hi"])
    filter_bank = property(lambda self: (self.dec_lo, self.dec_hi, self.rec_lo, self.rec_hi))

    def __eq__(self, other):
        return isinstance(other, Wavelet) and other.name == self.name

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return "Wavelet(%r)" % self.name

    def __reduce__(self):
        return (Wavelet, (self.name,))


def wavelet_name(wavelet):
    """The name of a wavelet given as a name or a Wavelet."""
    if isinstance(wavelet, Wavelet):
        return wavelet.name
    if isinstance(wavelet, str):
        return wavelet
    raise TypeError("a wavelet is a name such as 'db4' or a korvane.Wavelet, got %r" % (wavelet,))


def filter_length(wavelet):
    """The taps of a wavelet's filters (the library refuses an unknown name)."""
    return _info(wavelet_name(wavelet))["filter_length"]


def wavelist(family=None):
    """The names of the table's wavelets, in table order; only those of one
    family ("haar", "db", "sym", "coif", "bior", "rbio", "dmey") if given."""
    names = list(_core.wavelet_names())
    if family is None:
        return names
    if not isinstance(family, str):
        raise TypeError("a family is a string such as 'db', got %r" % (family,))
    return [n for n in names if _info(n)["family"] == family]


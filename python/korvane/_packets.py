"""Wavelet packets with a best basis, and full wavelet trees, of one signal."""

from . import _core
from ._arrays import as_signals, extension_keyword, integer, keyword
from ._transforms import dwt_max_level
from ._wavelets import filter_length, wavelet_name

__all__ = ["WaveletPacket", "WaveletTree"]


def _one_signal(data):
    x, batch = as_signals(data, -1)
    if batch:
        raise ValueError("packets and trees take one signal (a 1-D array), got a batch of shape %s" % (batch,))
    return x[0]


def _levels(maxlevel, n, wavelet):
    if maxlevel is None:
        return max(1, dwt_max_level(n, filter_length(wavelet)))
    return integer(maxlevel, "maxlevel")


class WaveletPacket:
    """The wavelet packet decomposition of one signal and its best basis
    (Coifman and Wickerhauser): bottom-up, a parent replaces its two children
    when its cost is not larger than theirs.

    Parameters
    ----------
    data : array_like
        One signal.
    wavelet : str or Wavelet
    mode : str
        "per" (default, the library's) or "sym" ("periodization", "symmetric").
    maxlevel : int, optional
        Levels J of the full tree; default ``dwt_max_level(n, wavelet)`` (at
        least 1), as PyWavelets.
    entropy : str
        The cost of a node s: "shannon" (-sum s^2 log s^2, default),
        "logenergy" (sum log s^2), "threshold" (the count of |s| > p) or
        "norm" (sum |s|^p, p >= 1).
    p : float
        The parameter of "threshold" and "norm".

    Nodes are (level, position): (0, 0) the signal, (j, 2p) the low-pass and
    (j, 2p + 1) the high-pass child of (j - 1, p), so the nodes of a level in
    position order are PyWavelets' ``get_level(j, "natural")`` ("a...a",
    "a...ad", ...), value for value.
    """

    def __init__(self, data, wavelet, mode="per", maxlevel=None, entropy="shannon", p=0.0):
        x = _one_signal(data)
        name = wavelet_name(wavelet)
        self._p = _core.Packets(name, x.shape[0], _levels(maxlevel, x.shape[0], name))
        self._p.set_extension(extension_keyword(mode))
        self._p.set_entropy(keyword(entropy, "entropy"), float(p))
        self._p.forward(x)
        self.wavelet = name
        self.maxlevel = self._p.levels

    @property
    def basis(self):
        """The best basis: its nodes (level, position) in natural order."""
        return self._p.basis()

    @property
    def coefficients(self):
        """The values of the basis nodes, one array per node in the order of
        `basis`. They are the object's own: change them in place, then
        `reconstruct`."""
        flat = self._p.coefficients()
        lengths = self._p.level_lengths()
        out = []
        start = 0
        for level, _ in self.basis:
            out.append(flat[start:start + lengths[level]])
            start += lengths[level]
        return out

    def node(self, level, position):
        """The values of one node of the full tree (a copy)."""
        return self._p.node(integer(level, "level"), integer(position, "position"))

    def get_level(self, level):
        """Every node of a level of the full tree, in natural (position) order."""
        level = integer(level, "level")
        if not 0 <= level <= self.maxlevel:
            return [self._p.node(level, 0)]   # the library refuses the level
        return [self._p.node(level, k) for k in range(2 ** level)]

    def reconstruct(self):
        """The signal rebuilt from the basis coefficients as they are now."""
        return self._p.inverse()


class WaveletTree:
    """The full wavelet tree of one signal: every node of levels 1 .. J.

    Parameters
    ----------
    data : array_like
        One signal.
    wavelet : str or Wavelet
    mode : str
        "sym" (default) or "per" ("symmetric", "periodization").
    maxlevel : int, optional
        Levels J; default ``dwt_max_level(n, wavelet)`` (at least 1).

    Nodes are numbered as in `WaveletPacket`; `get_level(j)` equals
    PyWavelets' ``WaveletPacket(...).get_level(j, "natural")`` with the same
    mode.
    """

    def __init__(self, data, wavelet, mode="sym", maxlevel=None):
        x = _one_signal(data)
        name = wavelet_name(wavelet)
        self._t = _core.Tree(name, x.shape[0], _levels(maxlevel, x.shape[0], name))
        self._t.set_extension(extension_keyword(mode))
        self._t.forward(x)
        self.wavelet = name
        self.maxlevel = self._t.levels

    def node_length(self, level):
        """The number of values of every node of a level (1 .. J)."""
        return self._t.node_length(integer(level, "level"))

    def node(self, level, position):
        """The values of node (level, position), level 1 .. J (a copy)."""
        return self._t.node(integer(level, "level"), integer(position, "position"))

    def get_level(self, level):
        """Every node of a level, in natural (position) order."""
        level = integer(level, "level")
        count = 2 ** level if 1 <= level <= self.maxlevel else 1
        return [self._t.node(level, k) for k in range(count)]

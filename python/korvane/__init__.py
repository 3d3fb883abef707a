"""korvane: wavelet transforms and wavelet-shrinkage denoising over the
libkorvane C++ library.

Transforms follow PyWavelets' names, argument order and return structures
where the operation is the same, and take its mode names "symmetric" and
"periodization" for the library's "sym" and "per":

    wavedec / waverec     multilevel decimated transform, [cA_J, cD_J, ..., cD_1]
    dwt / idwt            one level of it, (cA, cD)
    swt / iswt            stationary transform, [(cA_J, cD_J), ..., (cA_1, cD_1)]
    wavedec2 / waverec2   2-D, [cA_J, (cH_J, cV_J, cD_J), ..., (cH_1, cV_1, cD_1)]
    swt2 / iswt2          2-D stationary
    WaveletPacket         packet nodes in PyWavelets' natural order, and a best basis
    Wavelet, wavelist     the filter table

and the library's own: modwt / imodwt and modwt2 / imodwt2 (maximal overlap),
cwt / icwt (continuous, Torrence and Compo, with their significance
tests), WaveletTree, StreamDenoiser (shrinkage of an unbounded stream),
read_signal.
Denoising is in korvane.denoise, statistics in korvane.stats, Dask arrays in
korvane.dask (imported on demand), and PyWavelets' whole interface in
korvane.pywt (``import korvane.pywt as pywt``, imported on demand).

Every function takes one signal or a batch along `axis`, in any real dtype
and memory layout, and runs a batch on `workers` threads with the
interpreter lock released; the results do not depend on the number of
threads. A request the library refuses raises RefusalError, a ValueError with
the library's own message; an allocation that fails raises MemoryError.
"""

import os as _os

from . import _core
from ._core import RefusalError
from ._cwt import CWTResult, GlobalSpectrum, ScaleAverage, cwt, icwt
from ._cwt import SqueezedResult
from ._coherence import CoherenceResult, PhaseMean, coherence
from ._packets import WaveletPacket, WaveletTree
from ._stream import StreamDenoiser
from ._transforms import (dwt, dwt_max_level, idwt, imodwt, iswt, max_level, modwt, reconstruct_branch, swt, wavedec,
                          waverec)
from ._transforms2d import imodwt2, iswt2, modwt2, swt2, wavedec2, waverec2
from ._wavelets import Wavelet, wavelist
from . import denoise, stats

__version__ = _core.version()


def set_threads(count):
    """The most threads one library call may use within itself, 1 (the
    default, or KORVANE_THREADS from the environment) to 1024; the setting is
    one for the process. The results are the same, bit for bit, for every
    count. (A batch's `workers` are threads of their own, each running its
    calls with this setting.)"""
    _core.set_threads(int(count))


def threads():
    """The thread count set by set_threads (or KORVANE_THREADS)."""
    return int(_core.threads())


def read_signal(path):
    """The numbers of a signal text file (decimal numbers separated by white
    space) as a float64 array. A file that cannot be opened raises OSError
    (FileNotFoundError, PermissionError, IsADirectoryError); a token that is
    not a number, or a file without numbers, raises RefusalError."""
    path = _os.fspath(path)
    with open(path, "rb"):
        pass
    return _core.read_signal(path)


__all__ = [
    "RefusalError", "Wavelet", "wavelist",
    "dwt", "idwt", "wavedec", "waverec", "reconstruct_branch", "swt", "iswt", "modwt", "imodwt", "dwt_max_level", "max_level",
    "wavedec2", "waverec2", "swt2", "iswt2", "modwt2", "imodwt2",
    "cwt", "icwt", "CWTResult", "GlobalSpectrum", "ScaleAverage", "WaveletPacket", "WaveletTree", "StreamDenoiser", "read_signal",
    "set_threads", "threads",
    "denoise", "stats",
]
__all__ += ["SqueezedResult"]

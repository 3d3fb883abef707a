"""korvane: wavelet transforms and wavelet-shrinkage denoising over the
libkorvane C++ library.

Transforms follow PyWavelets' names, argument order and return structures
where the operation is the same, and take its mode names "symmetric" and
"periodization" for the library's "sym" and "per":

    wavedec / waverec   multilevel decimated transform, [cA_J, cD_J, ..., cD_1]
    dwt / idwt          one level of it, (cA, cD)
    swt / iswt          stationary transform, [(cA_J, cD_J), ..., (cA_1, cD_1)]
    modwt / imodwt      maximal-overlap transform, [W_A, W_J, ..., W_1]
    Wavelet, wavelist   the filter table

Denoising is in korvane.denoise, Dask arrays in korvane.dask (imported on
demand). Every function takes one signal or a batch along `axis`, in any real
dtype and memory layout, and runs a batch on `workers` threads. A setting the
library refuses raises ValueError with the library's own message; an
allocation that fails raises MemoryError.
"""

from . import _core
from ._transforms import dwt, dwt_max_level, idwt, imodwt, iswt, max_level, modwt, swt, wavedec, waverec
from ._wavelets import Wavelet, wavelist
from . import denoise

__version__ = _core.version()

__all__ = [
    "Wavelet", "wavelist",
    "dwt", "idwt", "wavedec", "waverec", "swt", "iswt", "modwt", "imodwt", "dwt_max_level", "max_level",
    "denoise",
]

"""PyWavelets' public interface over korvane: ``import korvane.pywt as pywt``.

The names, signatures, defaults, return structures, dtypes (float32 in,
float32 out; complex data transformed part by part), warnings and exception
types are PyWavelets'. Korvane's own interface (korvane.cwt with its
significance tests, korvane.modwt, korvane.denoise) is unchanged beside it.
"""

from ._modes import Modes, MODES
from ._wavelet import (ContinuousWavelet, DiscreteContinuousWavelet, Wavelet, families, orthogonal_filter_bank, qmf,
                       wavelist)
from ._dwt import (downcoef, dwt, dwt2, dwt_coeff_len, dwt_max_level, dwtn, dwtn_max_level, idwt, idwt2, idwtn, pad,
                   upcoef)
from ._multilevel import (FswavedecnResult, array_to_coeffs, coeffs_to_array, fswavedecn, fswaverecn, ravel_coeffs,
                          unravel_coeffs, wavedec, wavedec2, wavedecn, wavedecn_shapes, wavedecn_size, waverec,
                          waverec2, waverecn)
from ._thresholding import threshold, threshold_firm
from ._swt import iswt, iswt2, iswtn, swt, swt2, swt_max_level, swtn
from ._cwt import central_frequency, cwt, frequency2scale, integrate_wavelet, scale2frequency
from ._packets import BaseNode, Node, Node2D, NodeND, WaveletPacket, WaveletPacket2D, WaveletPacketND
from ._mra import imra, imra2, imran, mra, mra2, mran
from . import data


import warnings as _warnings


def _renamed_function(new, old):
    def call(*args, **kwargs):
        _warnings.warn("`{}` has been renamed to `{}` and will be removed in a future version of pywt.".format(
            old, new.__name__), DeprecationWarning, stacklevel=2)
        return new(*args, **kwargs)
    call.__name__ = old
    call.__doc__ = "Deprecated name of `%s`." % new.__name__
    return call


intwave = _renamed_function(integrate_wavelet, "intwave")
centrfrq = _renamed_function(central_frequency, "centrfrq")
scal2frq = _renamed_function(scale2frequency, "scal2frq")
orthfilt = _renamed_function(orthogonal_filter_bank, "orthfilt")

"""PyWavelets' public interface over korvane: ``import korvane.pywt as pywt``.

The names, signatures, defaults, return structures, dtypes (float32 in,
float32 out; complex data transformed part by part), warnings and exception
types are PyWavelets'. Korvane's own interface (korvane.cwt with its
significance tests, korvane.modwt, korvane.denoise) is unchanged beside it.
"""

from ._modes import Modes, MODES
from ._wavelet import (ContinuousWavelet, DiscreteContinuousWavelet, Wavelet, families, orthfilt,
                       orthogonal_filter_bank, qmf, wavelist)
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

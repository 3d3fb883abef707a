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

"""The continuous transform as PyWavelets computes it (convolution with the
integrated wavelet resampled to each scale), and the frequency helpers."""

import warnings

import numpy as np

from .. import _core
from ._utils import check_axis
from ._wavelet import ContinuousWavelet, DiscreteContinuousWavelet, Wavelet

__all__ = ["cwt", "integrate_wavelet", "central_frequency", "scale2frequency", "frequency2scale"]


def _wavelet(wavelet):
    if isinstance(wavelet, (Wavelet, ContinuousWavelet)):
        return wavelet
    if isinstance(wavelet, str):
        return DiscreteContinuousWavelet(wavelet)
    raise TypeError("wavelet must be a Wavelet, a ContinuousWavelet or a wavelet name")


def integrate_wavelet(wavelet, precision=8):
    """The running integral of the wavelet function on its grid: (int_psi, x),
    or (int_psi_d, int_psi_r, x) for a biorthogonal wavelet."""
    if isinstance(wavelet, tuple):
        warnings.warn("Integration of a general signal is deprecated and will be removed in a future version of "
                      "pywt.", DeprecationWarning, stacklevel=2)
        psi, x = np.asarray(wavelet[0]), np.asarray(wavelet[1])
        step = x[1] - x[0]
        return np.cumsum(psi) * step, x
    wavelet = _wavelet(wavelet)
    functions = wavelet.wavefun(precision)
    if len(functions) == 2:
        psi, x = functions
        step = x[1] - x[0]
        return np.cumsum(psi) * step, x
    if len(functions) == 3:
        _, psi, x = functions
        step = x[1] - x[0]
        return np.cumsum(psi) * step, x
    _, psi_d, _, psi_r, x = functions
    step = x[1] - x[0]
    return np.cumsum(psi_d) * step, np.cumsum(psi_r) * step, x


def central_frequency(wavelet, precision=8):
    """The centre frequency of the wavelet function, in cycles per unit of its grid."""
    wavelet = _wavelet(wavelet)
    functions = wavelet.wavefun(precision)
    if len(functions) == 2:
        psi, x = functions
    else:
        psi, x = functions[1], functions[-1]
    domain = float(x[-1] - x[0])
    index = np.argmax(np.abs(np.fft.fft(psi)[1:])) + 2
    if index > len(psi) / 2:
        index = len(psi) - index + 2
    return 1.0 / (domain / (index - 1))


def scale2frequency(wavelet, scale, precision=8):
    """The normalised frequency (cycles per sample) of `scale`."""
    return central_frequency(wavelet, precision=precision) / scale


def frequency2scale(wavelet, freq, precision=8):
    """The scale of a normalised frequency `freq`: the inverse of scale2frequency."""
    return central_frequency(wavelet, precision=precision) / freq


def cwt(data, scales, wavelet, sampling_period=1.0, method="conv", axis=-1):
    """Continuous wavelet transform of `data` along `axis` at `scales`:
    (coefficients of shape (len(scales),) + data.shape, frequencies in
    cycles per unit of `sampling_period`). `method` 'conv' or 'fft'."""
    wavelet = _wavelet(wavelet)
    if not isinstance(wavelet, ContinuousWavelet):
        raise ValueError("cwt takes a continuous wavelet (wavelist(kind='continuous')), got %s" % wavelet.name)
    scales = np.atleast_1d(scales)
    if np.any(scales <= 0):
        raise ValueError("`scales` must only include positive values")
    if method not in ("conv", "fft"):
        raise ValueError("method must be 'conv' or 'fft'")
    data = np.asarray(data)
    if data.dtype.kind == "c":
        dt_cplx = np.complex64 if data.dtype == np.complex64 else np.complex128
        dt_out = dt_cplx
    else:
        dt_real = np.float32 if data.dtype in (np.float32, np.float16) else np.float64
        dt_cplx = np.complex64 if dt_real == np.float32 else np.complex128
        dt_out = dt_cplx if wavelet.complex_cwt else dt_real
        data = data.astype(dt_real, copy=False)
    if data.ndim == 0:
        raise ValueError("data must be at least 1-D")
    axis = check_axis(axis, data.ndim)
    x_data = np.moveaxis(data, axis, -1)
    n = x_data.shape[-1]
    int_psi, x = integrate_wavelet(wavelet, precision=10)
    if wavelet.complex_cwt:
        int_psi = np.conj(int_psi)
    int_psi = np.asarray(int_psi)
    out = np.empty((np.size(scales),) + x_data.shape, dtype=dt_out)
    step = x[1] - x[0]
    kernels = []
    for scale in np.ravel(scales):
        j = np.arange(scale * (x[-1] - x[0]) + 1) / (scale * step)
        j = j.astype(int)
        if j[-1] >= int_psi.size:
            j = np.extract(j < int_psi.size, j)
        kernels.append(int_psi[j][::-1])
    if method == "conv" and all(k.size >= 2 for k in kernels) and x_data.size > 0:
        # every scale and line in one library pass
        lines = x_data.reshape(-1, n)
        coef = _core.pywt_cwt_lines(lines, kernels, [float(s) for s in np.ravel(scales)])
        if coef.dtype.kind == "c" and out.dtype.kind != "c":
            coef = coef.real
        out = coef.reshape(out.shape).astype(dt_out, copy=False)
        kernels = []
    elif method == "fft" and all(k.size >= 2 for k in kernels) and x_data.size > 0:
        lines = x_data.reshape(-1, n)
        coef = _core.pywt_cwt_fft(lines, kernels, [float(s) for s in np.ravel(scales)])
        if coef.dtype.kind == "c" and out.dtype.kind != "c":
            coef = coef.real
        out = coef.reshape(out.shape).astype(dt_out, copy=False)
        kernels = []
    for i, (scale, kernel) in enumerate(zip(np.ravel(scales), kernels)):
        if method == "conv":
            flat = x_data.reshape(-1, n)
            conv = np.stack([np.convolve(row, kernel) for row in flat]) if flat.shape[0] else \
                np.zeros((0, n + kernel.size - 1))
            conv = conv.reshape(x_data.shape[:-1] + (conv.shape[-1],))
        else:
            size = n + kernel.size - 1
            nfft = 1 << int(np.ceil(np.log2(size)))
            fd = np.fft.fft(x_data, nfft, axis=-1)
            fk = np.fft.fft(kernel, nfft)
            conv = np.fft.ifft(fd * fk, axis=-1)[..., :size]
            if not (np.iscomplexobj(x_data) or np.iscomplexobj(kernel)):
                conv = conv.real
        coef = -np.sqrt(scale) * np.diff(conv, axis=-1)
        if out.dtype.kind != "c":
            coef = coef.real
        d = (coef.shape[-1] - n) / 2.0
        if d > 0:
            coef = coef[..., int(np.floor(d)):-int(np.ceil(d))]
        elif d < 0:
            raise ValueError("Selected scale of {} too small.".format(scale))
        out[i] = coef
    frequencies = scale2frequency(wavelet, scales, precision=10)
    if np.isscalar(frequencies):
        frequencies = np.array([frequencies])
    frequencies = frequencies / sampling_period
    out = np.moveaxis(out, -1, axis + 1) if axis != data.ndim - 1 else out
    return out, frequencies

"""One level of the decimated transform along one axis of an array, in
every extension mode, and its inverse (NumPy, tap by tap over whole slabs)."""

import numpy as np

from ._extension import extend

__all__ = []


def _filter_down(xe, h, start, count, out_dtype):
    """out[..., k] = sum_j h[j] xe[..., start + 2k - j], k < count (last axis)."""
    out = np.zeros(xe.shape[:-1] + (count,), dtype=out_dtype)
    stop_extra = 2 * count - 1
    for j, c in enumerate(h):
        if c == 0:
            continue
        s = start - j
        out += c * xe[..., s:s + stop_extra + 1:2]
    return out


def coeff_len(n, F, mode):
    if mode == "periodization":
        return (n + 1) // 2
    return (n + F - 1) // 2


def dwt_last(x, dec_lo, dec_hi, mode):
    """(cA, cD) of the signals along the last axis of `x`."""
    n = x.shape[-1]
    F = len(dec_lo)
    dtype = np.result_type(x.dtype, dec_lo.dtype)
    if mode == "periodization":
        m = n + n % 2
        count = m // 2
        left, right = F // 2 - 1 + F % 2, F // 2 + F
        xe = extend(x, left + 0, right, "periodization", -1) if True else None
        # xe[i + left] is the (wrapped) sample i of the evened signal
        start = left + F // 2
        return (_filter_down(xe, dec_lo, start, count, dtype), _filter_down(xe, dec_hi, start, count, dtype))
    count = (n + F - 1) // 2
    xe = extend(x, F - 1, F - 1, mode, -1)
    # a[k] = full convolution of xe with h at F - 1 + 2k + 1
    start = F - 1 + 1
    return (_filter_down(xe, dec_lo, start, count, dtype), _filter_down(xe, dec_hi, start, count, dtype))


def _upsample_filter(c, g, out, start):
    """out[..., i] += sum_k c[..., k] g[start + i - 2k] for every i (last axis)."""
    n = out.shape[-1]
    K = c.shape[-1]
    F = len(g)
    # i = 2k - start + t, for tap t: out[2k - start + t] += g[t] c[k]
    for t, coef in enumerate(g):
        if coef == 0:
            continue
        first = t - start           # the position that k = 0 feeds
        # positions first + 2k within [0, n)
        k0 = 0 if first >= 0 else (-first + 1) // 2
        k1 = min(K, (n - 1 - first) // 2 + 1) if n - 1 - first >= 0 else 0
        if k1 <= k0:
            continue
        p0 = first + 2 * k0
        out[..., p0:p0 + 2 * (k1 - k0) - 1:2] += coef * c[..., k0:k1]
    del F


def idwt_last(cA, cD, rec_lo, rec_hi, mode, dtype):
    """The signal rebuilt from bands along the last axis (either may be None)."""
    ref = cA if cA is not None else cD
    K = ref.shape[-1]
    F = len(rec_lo)
    if mode == "periodization":
        n = 2 * K
        # x[m] = sum_k c[k] g[(m - 2k + F/2 - 1) mod n], folded by wrapping c
        # over an extended output.
        pad = F
        out = np.zeros(ref.shape[:-1] + (n + 2 * pad,), dtype=dtype)
        for c, g in ((cA, rec_lo), (cD, rec_hi)):
            if c is not None:
                _upsample_filter(c, g, out, F // 2 - 1 - pad)
        # fold the extension back
        y = out[..., pad:pad + n].copy()
        left = out[..., :pad]
        right = out[..., pad + n:]
        for i in range(pad):
            y[..., (i - pad) % n] += left[..., i]
            y[..., i % n] += right[..., i]
        return y
    n = 2 * K - F + 2
    out = np.zeros(ref.shape[:-1] + (max(n, 0),), dtype=dtype)
    for c, g in ((cA, rec_lo), (cD, rec_hi)):
        if c is not None:
            _upsample_filter(c, g, out, F - 2)
    return out

"""Signal extension at the two ends of an axis, in every mode of `Modes`."""

import numpy as np

__all__ = []


def _symmetric_index(i, n):
    """Index and sign count of a half-sample reflection (x1 | x1 x2 ... xn | xn)."""
    p = np.mod(i, 2 * n)
    flips = np.floor_divide(i, n)
    return np.where(p < n, p, 2 * n - 1 - p), flips


def _reflect_index(i, n):
    """Whole-sample reflection (x2 | x1 x2 ... xn | xn-1)."""
    if n == 1:
        return np.zeros_like(i)
    p = np.mod(i, 2 * n - 2)
    return np.where(p < n, p, 2 * n - 2 - p)


def extend(x, left, right, mode, axis=-1):
    """`x` with `left` values before and `right` after it along `axis`."""
    x = np.asarray(x)
    axis = axis % x.ndim
    n = x.shape[axis]
    if left == 0 and right == 0:
        return x
    if mode == "periodization":
        if n % 2:
            last = np.take(x, [n - 1], axis=axis)
            x = np.concatenate([x, last], axis=axis)
            n += 1
        mode = "periodic"
    if mode != "antireflect" or (left < n and right < n):
        # Only the two ends are computed; the signal itself is copied once.
        parts = []
        if left:
            parts.append(_values(x, np.arange(-left, 0), mode, axis, n))
        parts.append(x)
        if right:
            parts.append(_values(x, np.arange(n, n + right), mode, axis, n))
        dtype = np.result_type(*parts)
        return np.concatenate([p.astype(dtype, copy=False) for p in parts], axis=axis)
    return _values(x, np.arange(-left, n + right), mode, axis, n)


def _values(x, i, mode, axis, n):
    """The extended signal at the indices i (any, inside or outside 0 .. n-1)."""
    left = int(max(0, -i[0])) if len(i) else 0
    right = int(max(0, i[-1] - (n - 1))) if len(i) else 0
    if mode == "zero":
        shape = list(x.shape)
        shape[axis] = len(i)
        inside = (i >= 0) & (i < n)
        if not inside.any():
            return np.zeros(shape, dtype=x.dtype)
        return np.take(x, np.clip(i, 0, n - 1), axis=axis) * inside.reshape(
            [len(i) if k == axis else 1 for k in range(x.ndim)]).astype(x.dtype)
    if mode == "constant":
        return np.take(x, np.clip(i, 0, n - 1), axis=axis)
    if mode == "periodic":
        return np.take(x, np.mod(i, n), axis=axis)
    if mode == "symmetric":
        return np.take(x, _symmetric_index(i, n)[0], axis=axis)
    if mode == "reflect":
        return np.take(x, _reflect_index(i, n), axis=axis)
    if mode == "antisymmetric":
        idx, flips = _symmetric_index(i, n)
        y = np.take(x, idx, axis=axis)
        shape = [1] * x.ndim
        shape[axis] = len(i)
        sign = np.where(flips % 2, -1, 1).reshape(shape)
        return y * sign.astype(y.real.dtype)
    if mode == "smooth":
        y = np.take(x, np.clip(i, 0, n - 1), axis=axis)
        if n < 2:
            return y
        shape = [1] * x.ndim
        shape[axis] = len(i)
        first, second = np.take(x, [0], axis=axis), np.take(x, [1], axis=axis)
        end, before = np.take(x, [n - 1], axis=axis), np.take(x, [n - 2], axis=axis)
        k = i.reshape(shape).astype(y.real.dtype)
        low = first + k * (second - first)
        high = end + (k - (n - 1)) * (end - before)
        return np.where(i.reshape(shape) < 0, low, np.where(i.reshape(shape) >= n, high, y))
    if mode == "antireflect" and left < n and right < n:
        # x[-k] = 2 x[0] - x[k], x[n-1+k] = 2 x[n-1] - x[n-1-k]
        first = np.take(x, [0], axis=axis)
        end = np.take(x, [n - 1], axis=axis)
        shape = [len(i) if k == axis else 1 for k in range(x.ndim)]
        mirrored = np.take(x, np.where(i < 0, -i, np.where(i >= n, 2 * (n - 1) - i, i)), axis=axis)
        ii = i.reshape(shape)
        return np.where(ii < 0, 2 * first - mirrored, np.where(ii >= n, 2 * end - mirrored, mirrored))
    if mode == "antireflect":
        # Whole-sample point reflection about each end, repeated for long
        # extensions: x[-k] = 2 x[0] - x[k], x[n-1+k] = 2 x[n-1] - x[n-1-k].
        y = x
        cur_left, cur_right = 0, 0
        while cur_left < left or cur_right < right:
            m = y.shape[axis]
            add_l = min(left - cur_left, m - 1) if m > 1 else left - cur_left
            add_r = min(right - cur_right, m - 1) if m > 1 else right - cur_right
            parts = []
            if add_l:
                if m > 1:
                    first = np.take(y, [0], axis=axis)
                    parts.append(2 * first - np.take(y, np.arange(add_l, 0, -1), axis=axis))
                else:
                    parts.append(np.repeat(y, add_l, axis=axis))
            parts.append(y)
            if add_r:
                if m > 1:
                    end = np.take(y, [m - 1], axis=axis)
                    parts.append(2 * end - np.take(y, np.arange(m - 2, m - 2 - add_r, -1), axis=axis))
                else:
                    parts.append(np.repeat(y, add_r, axis=axis))
            y = np.concatenate(parts, axis=axis)
            cur_left += add_l
            cur_right += add_r
        return y
    raise ValueError("Unknown mode name '%s'." % mode)

"""Multilevel decimated transforms (1-D, 2-D, n-D, fully separable) and the
helpers that lay their coefficients out as one array."""

import numbers
import warnings
from itertools import product

import numpy as np

from . import _fast, _onecall
from ._dwt import dwt, dwt_coeff_len, dwt_max_level, dwtn, idwt, idwtn
from ._utils import as_data, as_mode, as_wavelet, check_axes, check_axis, per_axis

__all__ = ["wavedec", "waverec", "wavedec2", "waverec2", "wavedecn", "waverecn", "fswavedecn", "fswaverecn",
           "FswavedecnResult", "coeffs_to_array", "array_to_coeffs", "ravel_coeffs", "unravel_coeffs",
           "wavedecn_shapes", "wavedecn_size"]


def _check_level(sizes, dec_lens, level):
    if np.isscalar(sizes):
        sizes = (sizes,)
    if np.isscalar(dec_lens):
        dec_lens = (dec_lens,)
    max_level = min(dwt_max_level(s, d) for s, d in zip(sizes, dec_lens)) if sizes else 0
    if level is None:
        return max_level
    if isinstance(level, bool) or not isinstance(level, numbers.Integral):
        raise TypeError("level must be an integer or None, got %r" % (level,))
    level = int(level)
    if level < 0:
        raise ValueError("Level value of %d is too low : minimum level is 0." % level)
    if level > max_level:
        warnings.warn("Level value of {} is too high: all coefficients will experience boundary effects.".format(level))
    return level


def wavedec(data, wavelet, mode="symmetric", level=None, axis=-1, *, workers=1):
    """Multilevel 1-D decomposition: [cA_n, cD_n, ..., cD_1]."""
    x = as_data(data)
    if x.ndim == 0:
        raise ValueError("wavedec requires at least one dimension; got a scalar")
    w = as_wavelet(wavelet)
    axis = check_axis(axis, x.ndim)
    level = _check_level(x.shape[axis], w.dec_len, level)
    m = as_mode(mode)
    workers = _onecall.threads(workers)
    # A short line in one call through the n-D transforms (the cheaper call
    # there), a long one or a batch of lines through the 1-D library path
    # (a batch on several threads through the n-D transforms).
    one = _onecall.wavedecn(x, [w], [m], level, [axis], workers) if x.ndim == 1 or workers > 1 else None
    if one is not None:
        return [one[0]] + [d["d"] for d in one[1:]]
    fast = _fast.wavedec(x, w, m, level, axis)
    if fast is not None:
        return fast
    one = _onecall.wavedecn(x, [w], [m], level, [axis])
    if one is not None:
        return [one[0]] + [d["d"] for d in one[1:]]
    coeffs = []
    a = x
    for _ in range(level):
        a, d = dwt(a, w, mode, axis, workers=workers)
        coeffs.append(d)
    coeffs.append(a)
    coeffs.reverse()
    return coeffs


def waverec(coeffs, wavelet, mode="symmetric", axis=-1, *, workers=1):
    """Multilevel 1-D reconstruction from [cA_n, cD_n, ..., cD_1]."""
    if not isinstance(coeffs, (list, tuple)):
        raise ValueError("Expected sequence of coefficient arrays.")
    if len(coeffs) < 1:
        raise ValueError("Coefficient list too short (minimum 1 arrays required).")
    if len(coeffs) == 1:
        return as_data(coeffs[0])
    a, ds = coeffs[0], coeffs[1:]
    w = as_wavelet(wavelet)
    mode = as_mode(mode)
    workers = _onecall.threads(workers)
    if all(isinstance(c, np.ndarray) for c in coeffs):
        one = _onecall.waverecn(coeffs[0], [{"d": d} for d in ds], w, mode, axis, workers)
        if one is not None:
            return one
    fast = _fast.waverec(list(coeffs), w, mode, axis)
    if fast is not None:
        return fast
    for d in ds:
        if a is not None and d is not None:
            a = np.asarray(a)
            d = np.asarray(d)
            ax = check_axis(axis, a.ndim)
            try:
                if a.shape[ax] == d.shape[ax] + 1:
                    a = a[tuple(slice(s) for s in d.shape)]
                elif a.shape != d.shape:
                    raise ValueError("coefficient shape mismatch")
            except IndexError:
                raise ValueError("Axis greater than coefficient dimensions") from None
            except ValueError:
                raise ValueError("Coefficient shape mismatch: an approximation of shape %s with a detail of shape %s"
                                 % (a.shape, d.shape)) from None
        a = idwt(a, d, w, mode, axis, workers=workers)
    return a


def _is_detail_tuple(d):
    return isinstance(d, (tuple, list)) and len(d) == 3


def wavedec2(data, wavelet, mode="symmetric", level=None, axes=(-2, -1), *, workers=1):
    """Multilevel 2-D decomposition: [cA_n, (cH_n, cV_n, cD_n), ..., (cH_1, cV_1, cD_1)]."""
    x = np.asarray(data)
    if x.ndim < 2:
        raise ValueError("Expected input data to have at least 2 dimensions.")
    axes = tuple(axes)
    if len(axes) != 2:
        raise ValueError("Expected 2 axes")
    workers = _onecall.threads(workers)
    xa = as_data(x)
    try:
        w = as_wavelet(wavelet)
        m = as_mode(mode)
        ax = check_axes(axes, xa.ndim)
    except (TypeError, ValueError):
        w = None
    if w is not None and len(ax) == 2 and ax[0] != ax[1]:
        lev = _check_level([xa.shape[a] for a in ax], [w.dec_len] * 2, level)
        one = _onecall.wavedecn(xa, [w, w], [m, m], lev, ax, workers)
        if one is not None:
            return [one[0]] + [(d["da"], d["ad"], d["dd"]) for d in one[1:]]
        fast = _fast.wavedec2(xa, w, m, lev, axes)
        if fast is not None:
            return fast
        coeffs = wavedecn(xa, w, m, lev, axes, workers=workers)
    else:
        coeffs = wavedecn(x, wavelet, mode, level, axes, workers=workers)
    return [coeffs[0]] + [(d["da"], d["ad"], d["dd"]) for d in coeffs[1:]]


def waverec2(coeffs, wavelet, mode="symmetric", axes=(-2, -1), *, workers=1):
    """Multilevel 2-D reconstruction from [cA_n, (cH_n, cV_n, cD_n), ...]."""
    if not isinstance(coeffs, (list, tuple)):
        raise ValueError("Expected sequence of coefficient arrays.")
    if len(coeffs) < 1:
        raise ValueError("Coefficient list too short (minimum 1 array required).")
    if len(coeffs) == 1:
        return as_data(coeffs[0])
    axes = tuple(axes)
    if len(axes) != 2:
        raise ValueError("Expected 2 axes")
    if isinstance(coeffs[0], np.ndarray) and all(_is_detail_tuple(d) and all(isinstance(b, np.ndarray) for b in d)
                                                 for d in coeffs[1:]):
        one = _onecall.waverecn(coeffs[0], [{"da": d[0], "ad": d[1], "dd": d[2]} for d in coeffs[1:]], wavelet,
                                mode, axes, _onecall.threads(workers))
        if one is not None:
            return one
    if isinstance(wavelet, (str,)) or hasattr(wavelet, "_builtin"):
        try:
            fast = _fast.waverec2(list(coeffs), as_wavelet(wavelet), as_mode(mode), axes)
        except (TypeError, ValueError):
            fast = None
        if fast is not None:
            return fast
    nd = [coeffs[0]]
    for d in coeffs[1:]:
        if not _is_detail_tuple(d):
            raise ValueError(
                "Unexpected detail coefficient type: {}. Detail coefficients must be a 3-tuple of arrays as returned "
                "by wavedec2. If you are using pywt.array_to_coeffs or pywt.unravel_coeffs, please specify "
                "output_format='wavedec2'".format(type(d)))
        nd.append({k: v for k, v in (("da", d[0]), ("ad", d[1]), ("dd", d[2])) if v is not None})
    return waverecn(nd, wavelet, mode, axes, workers=workers)


def wavedecn(data, wavelet, mode="symmetric", level=None, axes=None, *, workers=1):
    """Multilevel n-D decomposition: [cA_n, {details_n}, ..., {details_1}],
    each dict keyed by 'a'/'d' strings (all but the all-'a' key)."""
    x = as_data(data)
    if x.ndim < 1:
        raise ValueError("Expected at least 1D input data.")
    axes = check_axes(axes, x.ndim)
    if len(axes) == 0:
        raise ValueError("axes must name at least one axis")
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    modes = [as_mode(m) for m in per_axis(mode, len(axes), "modes")]
    level = _check_level([x.shape[a] for a in axes], [w.dec_len for w in wavelets], level)
    workers = _onecall.threads(workers)
    one = _onecall.wavedecn(x, wavelets, modes, level, axes, workers)
    if one is not None:
        return one
    coeffs = []
    a = x
    for _ in range(level):
        c = dwtn(a, wavelets, modes, axes, workers=workers)
        a = c.pop("a" * len(axes))
        coeffs.append(c)
    coeffs.append(a)
    coeffs.reverse()
    return coeffs


def _match_shape(a, d):
    """The approximation cut to the detail bands' shape where it is one longer."""
    if a is None or d is None:
        return a
    if a.shape == d.shape:
        return a
    if a.ndim != d.ndim or any(s - t not in (0, 1) for s, t in zip(a.shape, d.shape)):
        raise ValueError("Shape mismatch between the approximation %s and the detail coefficients %s"
                         % (a.shape, d.shape))
    return a[tuple(slice(s) for s in d.shape)]


def waverecn(coeffs, wavelet, mode="symmetric", axes=None, *, workers=1):
    """Multilevel n-D reconstruction from [cA_n, {details_n}, ..., {details_1}]."""
    if not isinstance(coeffs, (list, tuple)):
        raise ValueError("Expected sequence of coefficient arrays.")
    if len(coeffs) < 1:
        raise ValueError("Coefficient list too short (minimum 1 array required).")
    a, ds = coeffs[0], list(coeffs[1:])
    for d in ds:
        if not isinstance(d, dict):
            raise ValueError("Unexpected detail coefficient type: {}. Detail coefficients must be a dictionary of "
                             "arrays as returned by wavedecn. If you are using pywt.array_to_coeffs or "
                             "pywt.unravel_coeffs, please specify output_format='wavedecn'".format(type(d)))
    if not ds:
        return as_data(a)
    dkeys = set(k for d in ds for k in d)
    if dkeys:
        ndim_t = len(next(iter(dkeys)))
        if any(len(k) != ndim_t for k in dkeys):
            raise ValueError("All detail keys must have the same length")
    elif a is not None:
        ndim_t = np.ndim(a) if axes is None else len(tuple(axes) if not np.isscalar(axes) else (axes,))
    else:
        raise ValueError("Coefficients are all None")
    axes_given = axes
    if axes is None:
        axes = tuple(range(ndim_t))
    elif np.isscalar(axes):
        axes = (axes,)
    if len(tuple(axes)) != ndim_t:
        raise ValueError("Number of axes used in the transform (%d) does not match the detail keys (%d letters)"
                         % (len(tuple(axes)), ndim_t))
    workers = _onecall.threads(workers)
    one = _onecall.waverecn(a, ds, wavelet, mode, axes_given, workers)
    if one is not None:
        return one
    for d in ds:
        unset = [k for k, v in d.items() if v is None]
        if unset:
            raise ValueError("The following detail coefficients were set to None:\n{0}\nFor multilevel "
                             "transforms, rather than setting\n\tcoeffs[key] = None\nuse\n\tcoeffs[key] = "
                             "np.zeros_like(coeffs[key])\n".format(unset))
        if axes_given is None:
            for v in list(d.values()) + ([a] if a is not None else []):
                if np.ndim(v) != ndim_t:
                    raise ValueError("The keys of the detail coefficients have %d letters but an array has %d "
                                     "dimensions; give axes for a transform over some of them"
                                     % (ndim_t, np.ndim(v)))
        key = "a" * ndim_t
        d = dict(d)
        sample = next((v for v in d.values() if v is not None), None)
        if a is not None and sample is not None:
            a = _match_shape(np.asarray(a), np.asarray(sample))
        d[key] = a
        if all(v is None for v in d.values()):
            raise ValueError("At least one coefficient must be not None at every level")
        a = idwtn(d, wavelet, mode, axes, workers=workers)
    return a


def wavedecn_shapes(shape, wavelet, mode="symmetric", level=None, axes=None):
    """The shapes of the arrays `wavedecn` returns for data of `shape`."""
    shape = tuple(shape)
    ndim = len(shape)
    axes = check_axes(axes, ndim)
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    modes = [as_mode(m) for m in per_axis(mode, len(axes), "modes")]
    level = _check_level([shape[a] for a in axes], [w.dec_len for w in wavelets], level)
    shapes = []
    a_shape = list(shape)
    for _ in range(level):
        for a, w, m in zip(axes, wavelets, modes):
            a_shape[a] = dwt_coeff_len(a_shape[a], w.dec_len, m)
        keys = ["".join(k) for k in product("ad", repeat=len(axes))][1:]
        shapes.append({k: tuple(a_shape) for k in keys})
    shapes.append(tuple(a_shape))
    shapes.reverse()
    return shapes


def wavedecn_size(shapes):
    """The number of coefficients of the shapes `wavedecn_shapes` gives."""
    def count(s):
        # A shape (tuple) or, from wavedecn itself, the array.
        if s is None:
            return 0
        if isinstance(s, np.ndarray):
            return int(s.size)
        return int(np.prod(s))

    size = count(shapes[0])
    for d in shapes[1:]:
        for s in d.values():
            size += count(s)
    return size


def _coeffs_axes(coeffs, axes):
    a = coeffs[0]
    if axes is None:
        if len(coeffs) > 1:
            d = coeffs[1]
            if isinstance(d, dict):
                n = len(next(iter(d)))
            elif _is_detail_tuple(d):
                n = 2
            else:
                n = 1
        else:
            n = np.ndim(a)
        if a is not None and np.ndim(a) != n and len(coeffs) > 1 and not isinstance(coeffs[1], dict) and n == 1:
            pass
        return None, n
    return axes, None


def _as_nd(coeffs):
    """Any of the three formats as [cA, {dict}, ...]."""
    out = [coeffs[0]]
    for d in coeffs[1:]:
        if isinstance(d, dict):
            out.append(d)
        elif _is_detail_tuple(d):
            out.append({"ad": d[1], "da": d[0], "dd": d[2]})
        else:
            out.append({"d": d})
    return out


def _prepare(coeffs, axes):
    if not isinstance(coeffs, (list, tuple)) or len(coeffs) == 0:
        raise ValueError("coeffs must be a non-empty list of coefficients")
    if coeffs[0] is None:
        raise ValueError("coeffs_to_array does not support missing coefficients.")
    nd = _as_nd(coeffs)
    a = np.asarray(nd[0])
    if len(nd) > 1:
        ndim_t = len(next(iter(nd[1])))
    else:
        ndim_t = a.ndim if axes is None else len(axes)
    if axes is None:
        if ndim_t == a.ndim:
            axes = tuple(range(a.ndim))
        elif ndim_t == 1:
            axes = (a.ndim - 1,)
        elif ndim_t == 2:
            axes = (a.ndim - 2, a.ndim - 1)
        else:
            raise ValueError("axes must be given for coefficients of fewer transformed axes than dimensions")
    axes = check_axes(axes, a.ndim)
    if len(axes) != ndim_t:
        raise ValueError("The length of axes doesn't match the number of dimensions transformed.")
    for d in nd[1:]:
        for k, v in d.items():
            if v is None:
                raise ValueError("coeffs_to_array does not support missing coefficients.")
            if np.ndim(v) != a.ndim:
                raise ValueError("All coefficients must have a matching number of dimensions")
    return nd, a, axes


def coeffs_to_array(coeffs, padding=0, axes=None):
    """The coefficients of wavedec/wavedec2/wavedecn as one array (the
    approximation at the corner, each level's details beside it), and the
    slices that find each band in it."""
    if (axes is None and len(coeffs) > 1 and not isinstance(coeffs[1], (dict, tuple, list))
            and np.ndim(coeffs[0]) != 1):
        raise ValueError("expected a 1D coefficient array (give axes for the details of a transform along one axis)")
    nd, a, axes = _prepare(coeffs, axes)
    ndim = a.ndim
    arr_shape = list(a.shape)
    for d in nd[1:]:
        sample = next(iter(d.values()))
        shape = np.shape(sample)
        for ax in axes:
            arr_shape[ax] += shape[ax]
    dtypes = [np.asarray(a).dtype] + [np.asarray(v).dtype for d in nd[1:] for v in d.values()]
    dtype = np.result_type(*dtypes)
    if padding is None:
        arr = np.empty(arr_shape, dtype=dtype)
    else:
        arr = np.full(arr_shape, padding, dtype=np.result_type(dtype, np.asarray(padding).dtype)
                      if not (isinstance(padding, (int, float)) and padding == 0) else dtype)
    a_slices = tuple(slice(None, s) if i in axes else slice(None) for i, s in enumerate(a.shape))
    arr[a_slices] = a
    slices = [a_slices]
    offsets = list(a.shape)
    for d in nd[1:]:
        level_slices = {}
        sample = next(iter(d.values()))
        for key in sorted(d):
            v = np.asarray(d[key])
            sl = [slice(None)] * ndim
            for letter, ax in zip(key, axes):
                if letter == "a":
                    sl[ax] = slice(None, v.shape[ax])
                else:
                    sl[ax] = slice(offsets[ax], offsets[ax] + v.shape[ax])
            sl = tuple(sl)
            arr[sl] = v
            level_slices[key] = sl
        for ax in axes:
            offsets[ax] += np.shape(sample)[ax]
        slices.append(level_slices)
    if len(axes) == 1 and ndim == 1:
        pass
    return arr, slices


def _output(coeffs, output_format):
    if output_format == "wavedecn":
        return coeffs
    if output_format == "wavedec2":
        out = [coeffs[0]]
        for d in coeffs[1:]:
            out.append((d["da"], d["ad"], d["dd"]))
        return out
    if output_format == "wavedec":
        out = [coeffs[0]]
        for d in coeffs[1:]:
            out.append(d["d"])
        return out
    raise ValueError("Unrecognized output format: {}".format(output_format))


def array_to_coeffs(arr, coeff_slices, output_format="wavedecn"):
    """The inverse of `coeffs_to_array`: the coefficient list in
    `output_format` ('wavedec', 'wavedec2' or 'wavedecn')."""
    arr = np.asarray(arr)
    if not isinstance(coeff_slices, (list, tuple)) or len(coeff_slices) == 0:
        raise ValueError("empty list of coefficient slices")
    coeffs = [arr[coeff_slices[0]]]
    for d in coeff_slices[1:]:
        if output_format == "wavedec2" and len(d) != 3:
            raise ValueError("output_format='wavedec2' needs 2-D detail slices")
        coeffs.append({k: arr[v] for k, v in d.items()})
    if output_format == "wavedec":
        if any(len(next(iter(d))) != 1 for d in coeff_slices[1:]):
            raise ValueError("output_format='wavedec' needs 1-D detail slices")
    return _output(coeffs, output_format)


def ravel_coeffs(coeffs, axes=None):
    """The coefficients of wavedec/wavedec2/wavedecn as one 1-D array, with
    their slices and shapes."""
    nd, a, axes = _prepare(coeffs, axes)
    parts = [np.ravel(a)]
    slices = [slice(None, a.size)]
    shapes = [a.shape]
    offset = a.size
    for d in nd[1:]:
        ls, lsh = {}, {}
        for key in sorted(d):
            v = np.asarray(d[key])
            parts.append(v.ravel())
            ls[key] = slice(offset, offset + v.size)
            lsh[key] = v.shape
            offset += v.size
        slices.append(ls)
        shapes.append(lsh)
    dtype = np.result_type(*[p.dtype for p in parts])
    return np.concatenate([p.astype(dtype, copy=False) for p in parts]), slices, shapes


def unravel_coeffs(arr, coeff_slices, coeff_shapes, output_format="wavedecn"):
    """The inverse of `ravel_coeffs`."""
    arr = np.asarray(arr)
    if len(coeff_slices) != len(coeff_shapes):
        raise ValueError("coeff_shapes must have the same length as coeff_slices")
    if arr.ndim != 1:
        raise ValueError("unravel_coeffs expects a 1D array")
    coeffs = [arr[coeff_slices[0]].reshape(coeff_shapes[0])]
    for ds, dsh in zip(coeff_slices[1:], coeff_shapes[1:]):
        coeffs.append({k: arr[ds[k]].reshape(dsh[k]) for k in ds})
    return _output(coeffs, output_format)


class FswavedecnResult(object):
    """The result of `fswavedecn`: every axis transformed to its own depth
    in full before the next; the coefficients as one array."""

    def __init__(self, coeffs, coeff_slices, wavelets, mode_enums, axes):
        self._coeffs = coeffs
        self._coeff_slices = coeff_slices
        self._axes = tuple(axes)
        self._ndim_transform = len(axes)
        self._wavelets = list(wavelets)
        self._modes = list(mode_enums)

    @property
    def coeffs(self):
        return self._coeffs

    @coeffs.setter
    def coeffs(self, c):
        if c.shape != self._coeffs.shape:
            raise ValueError("new coefficient array must match the existing shape")
        self._coeffs = c

    @property
    def coeff_slices(self):
        return self._coeff_slices

    @property
    def ndim(self):
        return self._coeffs.ndim

    @property
    def ndim_transform(self):
        return self._ndim_transform

    @property
    def axes(self):
        return self._axes

    @property
    def levels(self):
        return [len(s) - 1 for s in self._coeff_slices]

    @property
    def wavelets(self):
        return self._wavelets

    @property
    def wavelet_names(self):
        return [w.name for w in self._wavelets]

    @property
    def modes(self):
        return self._modes

    def _get_coef_sl(self, levels):
        sl = [slice(None)] * self.ndim
        for n, (ax, lev) in enumerate(zip(self._axes, levels)):
            sl[ax] = self._coeff_slices[n][lev]
        return tuple(sl)

    @property
    def approx(self):
        return self._coeffs[self._get_coef_sl((0,) * self._ndim_transform)]

    @approx.setter
    def approx(self, a):
        sl = self._get_coef_sl((0,) * self._ndim_transform)
        if self._coeffs[sl].shape != a.shape:
            raise ValueError("x does not match the shape of the requested coefficient")
        self._coeffs[sl] = a

    def _validate_index(self, levels):
        levels = tuple(levels)
        if len(levels) != len(self._axes):
            raise ValueError("levels must match the number of transformed axes")
        for lev, lmax in zip(levels, self.levels):
            if lev < 0 or lev > lmax:
                raise ValueError("levels must be in the range [0, %d]" % lmax)
        return levels

    def __getitem__(self, levels):
        levels = self._validate_index(levels)
        return self._coeffs[self._get_coef_sl(levels)]

    def __setitem__(self, levels, x):
        levels = self._validate_index(levels)
        sl = self._get_coef_sl(levels)
        current = self._coeffs[sl]
        if current.shape != x.shape:
            raise ValueError("x does not match the shape of the requested coefficient")
        if x.dtype != current.dtype:
            warnings.warn("dtype mismatch: converting the provided array to dtype {}".format(current.dtype))
        self._coeffs[sl] = x

    def detail_keys(self):
        keys = list(product(*(range(lev + 1) for lev in self.levels)))
        keys.remove((0,) * len(self.levels))
        return keys


def fswavedecn(data, wavelet, mode="symmetric", levels=None, axes=None):
    """Fully separable n-D decomposition: `wavedec` along each axis in turn."""
    x = as_data(data)
    axes = check_axes(axes, x.ndim)
    wavelets = [as_wavelet(w) for w in per_axis(wavelet, len(axes), "wavelets")]
    modes = [as_mode(m) for m in per_axis(mode, len(axes), "modes")]
    if levels is None or np.isscalar(levels):
        levels = [levels] * len(axes)
    if len(levels) != len(axes):
        raise ValueError("levels must match the length of the axes list")
    coeff_slices = []
    for ax, w, m, lev in zip(axes, wavelets, modes, levels):
        c = wavedec(x, w, m, lev, ax)
        sizes = [s.shape[ax] for s in c]
        ends = np.cumsum(sizes)
        starts = ends - sizes
        coeff_slices.append([slice(int(s), int(e)) for s, e in zip(starts, ends)])
        x = np.concatenate(c, axis=ax)
    return FswavedecnResult(x, coeff_slices, wavelets, modes, axes)


def fswaverecn(fswavedecn_result):
    """The inverse of `fswavedecn`."""
    r = fswavedecn_result
    if not isinstance(r, FswavedecnResult):
        raise TypeError("fswaverecn takes the result of fswavedecn (a FswavedecnResult)")
    x = r.coeffs
    for ax, w, m, sl in reversed(list(zip(r.axes, r.wavelets, r.modes, r.coeff_slices))):
        idx = [slice(None)] * x.ndim
        c = []
        for s in sl:
            idx[ax] = s
            c.append(x[tuple(idx)])
        x = waverec(c, w, m, ax)
    return x

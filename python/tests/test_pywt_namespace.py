"""korvane.pywt against PyWavelets (python3-pywt) from tables: modes x
wavelets x lengths x dtypes x axes, equal to 1e-12 relative to the largest
value (float32 to its own precision), the same structures and dtypes."""

import pickle
import warnings

import numpy as np
import pytest

import korvane.pywt as kp

pywt = pytest.importorskip("pywt")

MODES = ["zero", "constant", "symmetric", "periodic", "smooth", "periodization", "reflect", "antisymmetric",
         "antireflect"]
WAVELETS = ["haar", "db3", "sym5", "coif2", "bior3.5", "rbio2.4", "dmey"]
DTYPES = [np.float64, np.float32]


@pytest.fixture(autouse=True)
def _quiet():
    # Both packages warn alike (deep levels, parameterless continuous names); values are compared here.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


def same(ours, theirs, path="result"):
    """The same nested structure, dtypes and values."""
    if isinstance(theirs, (list, tuple)):
        assert isinstance(ours, (list, tuple)) and type(ours) is type(theirs), path
        assert len(ours) == len(theirs), path
        for i, (a, b) in enumerate(zip(ours, theirs)):
            same(a, b, "%s[%d]" % (path, i))
        return
    if isinstance(theirs, dict):
        assert isinstance(ours, dict) and sorted(ours) == sorted(theirs), path
        for k in theirs:
            same(ours[k], theirs[k], "%s[%r]" % (path, k))
        return
    a, b = np.asarray(ours), np.asarray(theirs)
    assert a.shape == b.shape, (path, a.shape, b.shape)
    assert a.dtype == b.dtype, (path, a.dtype, b.dtype)
    rtol = 1e-12 if b.dtype in (np.float64, np.complex128) else 2e-5
    # Relative to the largest value, and to 1 (the scale of the test data) for
    # a band that is nought but rounding.
    scale = max(float(np.max(np.abs(b), initial=0.0)), 1.0)
    err = float(np.max(np.abs(a - b), initial=0.0))
    assert err <= rtol * scale, (path, err / scale)


def _data(rng, shape, dtype):
    return rng.standard_normal(shape).astype(dtype)


def _hangs(mode, n):
    # python3-pywt 1.1.1 loops for ever on a one-sample signal in these two modes.
    return n == 1 and mode in ("reflect", "antireflect")


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("wavelet", WAVELETS)
@pytest.mark.parametrize("n", [1, 2, 5, 16, 33])
def test_dwt_idwt(rng, mode, wavelet, n):
    if _hangs(mode, n):
        pytest.skip("the peer does not return")
    for dtype in DTYPES:
        x = _data(rng, n, dtype)
        ours, theirs = kp.dwt(x, wavelet, mode), pywt.dwt(x, wavelet, mode)
        same(ours, theirs)
        same(kp.idwt(*ours, wavelet, mode), pywt.idwt(*theirs, wavelet, mode))
        same(kp.idwt(None, ours[1], wavelet, mode), pywt.idwt(None, theirs[1], wavelet, mode))
        same(kp.idwt(ours[0], None, wavelet, mode), pywt.idwt(theirs[0], None, wavelet, mode))
    assert kp.dwt_coeff_len(n, kp.Wavelet(wavelet), mode) == pywt.dwt_coeff_len(n, pywt.Wavelet(wavelet), mode)


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("axis", [0, 1, -1])
@pytest.mark.parametrize("dtype", DTYPES)
def test_dwt_along_an_axis(rng, mode, axis, dtype):
    x = _data(rng, (9, 12), dtype)
    ours, theirs = kp.dwt(x, "db2", mode, axis), pywt.dwt(x, "db2", mode, axis)
    same(ours, theirs)
    same(kp.idwt(*ours, "db2", mode, axis), pywt.idwt(*theirs, "db2", mode, axis))


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("wavelet", ["haar", "db4", "bior2.2", "sym3"])
@pytest.mark.parametrize("n", [31, 64])
@pytest.mark.parametrize("level", [None, 1, 3])
def test_wavedec_waverec(rng, mode, wavelet, n, level):
    for dtype in DTYPES:
        x = _data(rng, (3, n), dtype)
        ours, theirs = kp.wavedec(x, wavelet, mode, level), pywt.wavedec(x, wavelet, mode, level)
        same(ours, theirs)
        same(kp.waverec(ours, wavelet, mode), pywt.waverec(theirs, wavelet, mode))
        xt = np.ascontiguousarray(x.T)
        same(kp.wavedec(xt, wavelet, mode, level, axis=0), pywt.wavedec(xt, wavelet, mode, level, axis=0))


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("wavelet", ["haar", "db3", "bior3.3"])
@pytest.mark.parametrize("shape, axes", [((16, 16), (-2, -1)), ((13, 20), (-2, -1)), ((13, 20), (1, 0)),
                                         ((6, 11, 3), (0, 1)), ((4, 9, 10), (-1, 1))])
def test_two_dimensional(rng, mode, wavelet, shape, axes):
    for dtype in DTYPES:
        x = _data(rng, shape, dtype)
        ours, theirs = kp.dwt2(x, wavelet, mode, axes), pywt.dwt2(x, wavelet, mode, axes)
        same(ours, theirs)
        same(kp.idwt2(ours, wavelet, mode, axes), pywt.idwt2(theirs, wavelet, mode, axes))
        ours, theirs = kp.wavedec2(x, wavelet, mode, 2, axes), pywt.wavedec2(x, wavelet, mode, 2, axes)
        same(ours, theirs)
        same(kp.waverec2(ours, wavelet, mode, axes), pywt.waverec2(theirs, wavelet, mode, axes))


@pytest.mark.parametrize("mode", ["zero", "symmetric", "periodization", "smooth", "antireflect"])
@pytest.mark.parametrize("shape, axes", [((7,), None), ((6, 9), None), ((5, 8, 7), None), ((5, 8, 7), (0, 2)),
                                         ((4, 5, 6, 7), (3, 1)), ((9, 1, 4), (0,))])
def test_n_dimensional(rng, mode, shape, axes):
    x = _data(rng, shape, np.float64)
    ours, theirs = kp.dwtn(x, "db2", mode, axes), pywt.dwtn(x, "db2", mode, axes)
    same(ours, theirs)
    same(kp.idwtn(ours, "db2", mode, axes), pywt.idwtn(theirs, "db2", mode, axes))
    # a missing band is zeros
    some = {k: v for k, v in ours.items() if k != sorted(ours)[-1]}
    same(kp.idwtn(some, "db2", mode, axes), pywt.idwtn({k: theirs[k] for k in some}, "db2", mode, axes))
    ours, theirs = kp.wavedecn(x, "db1", mode, 2, axes), pywt.wavedecn(x, "db1", mode, 2, axes)
    same(ours, theirs)
    same(kp.waverecn(ours, "db1", mode, axes), pywt.waverecn(theirs, "db1", mode, axes))
    same(kp.wavedecn_shapes(x.shape, "db1", mode, 2, axes), pywt.wavedecn_shapes(x.shape, "db1", mode, 2, axes))
    r, s = kp.fswavedecn(x, "db1", mode, 1, axes), pywt.fswavedecn(x, "db1", mode, 1, axes)
    same(r.coeffs, s.coeffs)
    assert r.coeff_slices == s.coeff_slices and r.levels == s.levels and tuple(r.axes) == tuple(s.axes)
    same(kp.fswaverecn(r), pywt.fswaverecn(s))


def test_per_axis_wavelets_and_modes(rng):
    x = _data(rng, (12, 10), np.float64)
    args = (["db2", "haar"], ["zero", "periodization"])
    same(kp.dwtn(x, *args), pywt.dwtn(x, *args))
    same(kp.wavedecn(x, *args, level=2), pywt.wavedecn(x, *args, level=2))


@pytest.mark.parametrize("wavelet", ["haar", "db2", "sym4", "bior2.4"])
@pytest.mark.parametrize("norm", [False, True])
@pytest.mark.parametrize("start_level", [0, 1])
@pytest.mark.parametrize("trim_approx", [False, True])
def test_stationary(rng, wavelet, norm, start_level, trim_approx):
    kw = dict(start_level=start_level, trim_approx=trim_approx, norm=norm)
    for dtype in DTYPES:
        x = _data(rng, 32, dtype)
        ours, theirs = kp.swt(x, wavelet, 2, **kw), pywt.swt(x, wavelet, 2, **kw)
        same(ours, theirs)
        same(kp.iswt(ours, wavelet, norm=norm), pywt.iswt(theirs, wavelet, norm=norm))
        x = _data(rng, (16, 8), dtype)
        ours, theirs = kp.swt2(x, wavelet, 2, **kw), pywt.swt2(x, wavelet, 2, **kw)
        same(ours, theirs)
        same(kp.iswt2(ours, wavelet, norm=norm), pywt.iswt2(theirs, wavelet, norm=norm))
        x = _data(rng, (8, 3, 16), dtype)
        ours, theirs = kp.swtn(x, wavelet, 2, axes=(0, 2), **kw), pywt.swtn(x, wavelet, 2, axes=(0, 2), **kw)
        same(ours, theirs)
        same(kp.iswtn(ours, wavelet, (0, 2), norm), pywt.iswtn(theirs, wavelet, (0, 2), norm))


@pytest.mark.parametrize("wavelet", ["db2", ["db2", "haar"]])
@pytest.mark.parametrize("missing", [(0, "dd"), (1, "da")])
def test_iswtn_missing_band(rng, wavelet, missing):
    # A band left out of a level is taken as zeros, by the library's inverse
    # and by the axis-by-axis one alike.
    x = _data(rng, (8, 16), np.float64)
    ours, theirs = kp.swtn(x, wavelet, 2), pywt.swtn(x, wavelet, 2)
    same(ours, theirs)
    level, key = missing
    del ours[level][key], theirs[level][key]
    same(kp.iswtn(ours, wavelet), pywt.iswtn(theirs, wavelet))


@pytest.mark.parametrize("mode", ["soft", "hard", "garrote", "greater", "less"])
@pytest.mark.parametrize("dtype", DTYPES)
def test_threshold_special_values(mode, dtype):
    # Zeros of either sign, the threshold itself, NaN and the infinities,
    # a threshold of 0 and a negative one: equal to PyWavelets', bit for bit.
    x = np.array([0.0, -0.0, 1.2, -1.2, 0.5, -3.0, 7.25, np.nan, np.inf, -np.inf], dtype=dtype)
    with np.errstate(all="ignore"):
        for value in (1.2, 0.0, -1.0, 3):
            for substitute in (0, -5, 2.5):
                ours = kp.threshold(x, value, mode, substitute)
                theirs = pywt.threshold(x, value, mode, substitute)
                assert ours.dtype == theirs.dtype
                np.testing.assert_array_equal(ours, theirs)
                np.testing.assert_array_equal(np.signbit(ours), np.signbit(theirs))


@pytest.mark.parametrize("mode", MODES)
def test_long_lines(rng, mode):
    # Lines of thousands of samples (another route through the library than
    # the short ones), odd and even, to 1e-12 of each band's largest value.
    for n in (4099, 6000):
        x = _data(rng, n, np.float64)
        same(kp.dwt(x, "db4", mode), pywt.dwt(x, "db4", mode))
        ours, theirs = kp.wavedec(x, "sym5", mode), pywt.wavedec(x, "sym5", mode)
        for a, b in zip(ours, theirs):
            same(a / max(np.max(np.abs(b)), 1.0), b / max(np.max(np.abs(b)), 1.0))
        same(kp.waverec(theirs, "sym5", mode), pywt.waverec(theirs, "sym5", mode))
        a, d = pywt.dwt(x, "db4", mode)
        same(kp.idwt(a, d, "db4", mode), pywt.idwt(a, d, "db4", mode))
        same(kp.idwt(None, d, "db4", mode), pywt.idwt(None, d, "db4", mode))


def test_stationary_default_level_and_max_level(rng):
    x = _data(rng, 96, np.float64)
    same(kp.swt(x, "db1"), pywt.swt(x, "db1"))
    for n in (1, 2, 96, 1024):
        assert kp.swt_max_level(n) == pywt.swt_max_level(n)


@pytest.mark.parametrize("wavelet", ["haar", "db2", "bior3.3"])
@pytest.mark.parametrize("level", [1, 2, 3])
@pytest.mark.parametrize("take", [0, 7, 30])
def test_one_branch(rng, wavelet, level, take):
    c = _data(rng, 6, np.float64)
    x = _data(rng, 40, np.float64)
    for part in "ad":
        same(kp.upcoef(part, c, wavelet, level, take), pywt.upcoef(part, c, wavelet, level, take))
        for mode in ("symmetric", "zero", "periodization"):
            same(kp.downcoef(part, x, wavelet, mode, level), pywt.downcoef(part, x, wavelet, mode, level))


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("widths", [0, 2, (1, 3), ((2, 1), (0, 4)), ((6, 0), (7, 7)), ((9, 1), (2, 15))])
def test_pad(rng, mode, widths):
    # Pads up to the axis' length (the library's extension) and longer ones
    # (the package's own). At the full length the peer fails in 'smooth' and
    # 'antisymmetric' (a broadcasting error): there the two extensions of
    # korvane must agree; past one period the peer stops being periodic in
    # 'periodization', which korvane does not copy.
    from korvane.pywt._extension import extend

    for dtype in DTYPES:
        x = _data(rng, (6, 7), dtype)
        if widths == ((9, 1), (2, 15)) and mode == "periodization":
            continue
        try:
            expected = pywt.pad(x, widths, mode)
        except ValueError:
            # (and with no pad at all in those two modes: then x itself)
            assert widths in (0, ((6, 0), (7, 7))) and mode in ("smooth", "antisymmetric")
            expected = x if widths == 0 else extend(extend(x, 6, 0, mode, 0), 7, 7, mode, 1)
        same(kp.pad(x, widths, mode), expected)
        # A short line: the library's extension.
        line, w = x[0], (widths if np.ndim(widths) < 2 else widths[1])
        if w == (2, 15) and mode == "periodization":
            continue
        try:
            expected = pywt.pad(line, w, mode)
        except ValueError:
            assert w in (0, (7, 7)) and mode in ("smooth", "antisymmetric")
            expected = line if w == 0 else extend(line, 7, 7, mode, 0)
        same(kp.pad(line, w, mode), expected)


def test_coefficient_arrays(rng):
    cases = [pywt.wavedec(_data(rng, 30, np.float64), "db2"),
             pywt.wavedec2(_data(rng, (30, 21), np.float64), "db2", level=2),
             pywt.wavedecn(_data(rng, (9, 10, 11), np.float64), "haar", level=2)]
    for c, fmt in zip(cases, ["wavedec", "wavedec2", "wavedecn"]):
        arr, slices = kp.coeffs_to_array(c)
        parr, pslices = pywt.coeffs_to_array(c)
        same(arr, parr)
        assert slices == pslices
        same(kp.array_to_coeffs(arr, slices, fmt), pywt.array_to_coeffs(parr, pslices, fmt))
        flat, fslices, shapes = kp.ravel_coeffs(c)
        pflat, pfslices, pshapes = pywt.ravel_coeffs(c)
        same(flat, pflat)
        assert fslices == pfslices and shapes == pshapes
        same(kp.unravel_coeffs(flat, fslices, shapes, fmt), pywt.unravel_coeffs(pflat, pfslices, pshapes, fmt))
    shapes = pywt.wavedecn_shapes((9, 10, 11), "db3", "zero", 2)
    assert kp.wavedecn_size(shapes) == pywt.wavedecn_size(shapes)


@pytest.mark.parametrize("mode", ["soft", "hard", "garrote", "greater", "less"])
def test_threshold(rng, mode):
    x = 3 * _data(rng, 100, np.float64)
    x[:4] = [1.2, -1.2, 0.0, 3.0]   # at the threshold, of either sign, and at 0
    same(kp.threshold(x, 1.2, mode), pywt.threshold(x, 1.2, mode))
    same(kp.threshold(x, 1.2, mode, substitute=-5), pywt.threshold(x, 1.2, mode, substitute=-5))
    same(kp.threshold(x.astype(np.float32), 1.2, mode), pywt.threshold(x.astype(np.float32), 1.2, mode))
    if mode not in ("greater", "less"):
        z = x + 1j * x[::-1]
        same(kp.threshold(z, 1.2, mode), pywt.threshold(z, 1.2, mode))
    same(kp.threshold_firm(x, 1, 2.5), pywt.threshold_firm(x, 1, 2.5))


def test_complex_input(rng):
    z = _data(rng, (8, 12), np.float64) + 1j * _data(rng, (8, 12), np.float64)
    same(kp.dwt(z, "db2", "smooth"), pywt.dwt(z, "db2", "smooth"))
    same(kp.wavedec(z, "db2", "symmetric", 2), pywt.wavedec(z, "db2", "symmetric", 2))
    same(kp.waverec(kp.wavedec(z, "db2"), "db2"), pywt.waverec(pywt.wavedec(z, "db2"), "db2"))
    same(kp.dwt2(z, "haar"), pywt.dwt2(z, "haar"))
    same(kp.wavedecn(z, "haar", level=2), pywt.wavedecn(z, "haar", level=2))
    same(kp.swt(z, "haar", 2), pywt.swt(z, "haar", 2))
    z32 = z.astype(np.complex64)
    same(kp.dwt(z32, "db2"), pywt.dwt(z32, "db2"))


@pytest.mark.parametrize("name", pywt.wavelist(kind="discrete"))
def test_wavelet_properties(name):
    ours, theirs = kp.Wavelet(name), pywt.Wavelet(name)
    for attr in ("name", "family_name", "short_family_name", "orthogonal", "biorthogonal", "symmetry",
                 "vanishing_moments_psi", "vanishing_moments_phi", "number", "dec_len", "rec_len"):
        assert getattr(ours, attr) == getattr(theirs, attr), attr
    same(ours.filter_bank, theirs.filter_bank)
    same(ours.inverse_filter_bank, theirs.inverse_filter_bank)
    same(ours.wavefun(level=4), theirs.wavefun(level=4))


def test_wavelet_lists_and_user_filter_banks():
    assert kp.wavelist() == pywt.wavelist()
    for kind in ("discrete", "continuous"):
        assert kp.wavelist(kind=kind) == pywt.wavelist(kind=kind)
    for family in pywt.families():
        assert kp.wavelist(family) == pywt.wavelist(family)
    assert kp.families() == pywt.families() and kp.families(False) == pywt.families(False)
    bank = pywt.Wavelet("db3").filter_bank
    ours, theirs = kp.Wavelet("mine", filter_bank=bank), pywt.Wavelet("mine", filter_bank=bank)
    for attr in ("orthogonal", "biorthogonal", "symmetry", "dec_len", "number", "vanishing_moments_psi"):
        assert getattr(ours, attr) == getattr(theirs, attr), attr
    x = np.arange(20.0)
    same(kp.wavedec(x, ours, "zero"), pywt.wavedec(x, theirs, "zero"))
    same(kp.Wavelet("same", filter_bank=kp.Wavelet("bior2.2")).filter_bank, pywt.Wavelet("bior2.2").filter_bank)
    w = pickle.loads(pickle.dumps(ours))
    same(w.filter_bank, ours.filter_bank)
    assert pickle.loads(pickle.dumps(kp.Wavelet("sym4"))) == kp.Wavelet("sym4")
    for v in kp.Modes.modes:
        assert kp.Modes.from_object(v) == pywt.Modes.from_object(v) == getattr(kp.Modes, v)


CONTINUOUS = pywt.wavelist(kind="continuous") + ["cmor1.5-1.0", "shan1-1.5", "fbsp1-1.5-1.0", "fbsp2-1-0.5"]


@pytest.mark.parametrize("name", CONTINUOUS)
def test_continuous(rng, name):
    ours, theirs = kp.ContinuousWavelet(name), pywt.ContinuousWavelet(name)
    for attr in ("family_name", "short_family_name", "symmetry", "complex_cwt", "lower_bound", "upper_bound",
                 "center_frequency", "bandwidth_frequency", "fbsp_order", "orthogonal", "biorthogonal"):
        assert getattr(ours, attr) == getattr(theirs, attr), attr
    same(ours.wavefun(8), theirs.wavefun(8))
    assert abs(kp.central_frequency(name) - pywt.central_frequency(name)) < 1e-12
    same(kp.integrate_wavelet(name), pywt.integrate_wavelet(name))
    x = _data(rng, (2, 90), np.float64)
    scales = np.arange(1, 24)
    same(kp.cwt(x, scales, name, 0.5), pywt.cwt(x, scales, name, 0.5))
    same(kp.cwt(x.T, scales, name, 1.0, "fft", axis=0), pywt.cwt(x.T, scales, name, 1.0, "fft", axis=0))
    same(kp.cwt(x.astype(np.float32), [2.0], name), pywt.cwt(x.astype(np.float32), [2.0], name))
    f = kp.scale2frequency(name, scales)
    same(f, pywt.scale2frequency(name, scales))
    same(kp.frequency2scale(name, f), scales.astype(np.float64))


def test_frequency_helpers_of_discrete_wavelets():
    for name in ("db2", "bior2.2", "sym5"):
        assert abs(kp.central_frequency(name) - pywt.central_frequency(name)) < 1e-12
        same(kp.integrate_wavelet(name), pywt.integrate_wavelet(name))


@pytest.mark.parametrize("mode", ["symmetric", "periodization", "zero"])
def test_packets(rng, mode):
    x = _data(rng, 64, np.float64)
    ours, theirs = kp.WaveletPacket(x, "db2", mode, maxlevel=3), pywt.WaveletPacket(x, "db2", mode, maxlevel=3)
    same(ours["ad"].data, theirs["ad"].data)
    for order in ("natural", "freq"):
        assert [n.path for n in ours.get_level(3, order)] == [n.path for n in theirs.get_level(3, order)]
        same([n.data for n in ours.get_level(2, order)], [n.data for n in theirs.get_level(2, order)])
    assert [n.path for n in ours.get_leaf_nodes()] == [n.path for n in theirs.get_leaf_nodes()]
    same(ours.reconstruct(), theirs.reconstruct())
    ours["aa"] = np.zeros_like(ours["aa"].data)
    theirs["aa"] = np.zeros_like(theirs["aa"].data)
    del ours["ad"]
    del theirs["ad"]
    same(ours.reconstruct(update=False), theirs.reconstruct(update=False))
    assert ours.maxlevel == theirs.maxlevel and ours["da"].level == theirs["da"].level
    again = pickle.loads(pickle.dumps(ours))
    same(again.reconstruct(update=False), ours.reconstruct(update=False))
    image = _data(rng, (32, 24), np.float64)
    ours, theirs = kp.WaveletPacket2D(image, "db2", mode, 2), pywt.WaveletPacket2D(image, "db2", mode, 2)
    same(ours["hv"].data, theirs["hv"].data)
    assert [n.path for n in ours.get_level(2)] == [n.path for n in theirs.get_level(2)]
    assert ([[n.path for n in row] for row in ours.get_level(2, "freq")] ==
            [[n.path for n in row] for row in theirs.get_level(2, "freq")])
    same(ours.reconstruct(), theirs.reconstruct())


def test_packets_nd(rng):
    x = _data(rng, (16, 12, 8), np.float64)
    wp = kp.WaveletPacketND(x, "haar", "symmetric", maxlevel=2)
    c = pywt.dwtn(pywt.dwtn(x, "haar", "symmetric")["ada"], "haar", "symmetric")
    same(wp["ada" + "dda"].data, c["dda"])
    assert len(wp.get_level(2)) == 64
    same(wp.reconstruct(), x)
    two = kp.WaveletPacketND(x[0], "db2", maxlevel=2, axes=(0, 1))
    p2 = pywt.WaveletPacket2D(x[0], "db2", maxlevel=2)
    same(two["adda"].data, p2["vh"].data)


@pytest.mark.parametrize("transform, args", [("swt", {}), ("dwt", {"mode": "symmetric"}),
                                             ("dwt", {"mode": "periodization"})])
def test_multiresolution_analysis_adds_up(rng, transform, args):
    x = _data(rng, (3, 64), np.float64)
    parts = kp.mra(x, "db2", 3, transform=transform, **args)
    assert len(parts) == 4 and all(p.shape == x.shape for p in parts)
    same(kp.imra(parts), x)
    image = x[:, :48].reshape(12, 12)[:12, :12]
    parts = kp.mra2(np.tile(image, (2, 2)), "haar", 2, transform=transform + "2", **args)
    same(kp.imra2(parts), np.tile(image, (2, 2)))
    vol = _data(rng, (8, 8, 4), np.float64)
    same(kp.imran(kp.mran(vol, "haar", 2, transform=transform + "n", **args)), vol)
    # the approximation of the stationary analysis is the signal's low-pass part
    if transform == "swt":
        c = kp.mra(np.ones(32), "db2", 2)
        same(c[0], np.ones(32))


# The decimated transforms on several threads: the same values, bit for
# bit, for every thread count, in every mode, along any axes, with the
# blocks cut along the first axis or another one, along an axis shorter than
# the count (6 images, 8 threads), or not at all (every axis transformed).
WORKER_CASES = [   # (large enough to be shared out: 2^16 values or more a thread)
    ("dwt", (13, 20011), dict(axis=0)),
    ("dwt", (20011, 13), dict(axis=-1)),
    ("dwtn", (9, 170, 161), dict(axes=(0, 2))),
    ("dwtn", (3, 90001), dict()),
    ("dwt2", (6, 211, 200), dict(axes=(2, 1))),
    ("wavedec", (21, 12000), dict(axis=1, level=3)),
    ("wavedec2", (5, 211, 199), dict(level=2)),
    ("wavedecn", (40, 50, 12, 10), dict(level=2, axes=(1, 0, 3))),
]
INVERSES = {"dwt": "idwt", "dwtn": "idwtn", "dwt2": "idwt2", "wavedec": "waverec", "wavedec2": "waverec2",
            "wavedecn": "waverecn"}


def _bits_equal(a, b, path="result"):
    if isinstance(a, (list, tuple)):
        assert type(a) is type(b) and len(a) == len(b), path
        for i, (p, q) in enumerate(zip(a, b)):
            _bits_equal(p, q, "%s[%d]" % (path, i))
    elif isinstance(a, dict):
        assert sorted(a) == sorted(b), path
        for k in a:
            _bits_equal(a[k], b[k], "%s[%r]" % (path, k))
    else:
        assert a.dtype == b.dtype and a.shape == b.shape and np.array_equal(a, b), path


@pytest.mark.parametrize("name, shape, kw", WORKER_CASES)
@pytest.mark.parametrize("mode", ["symmetric", "zero", "periodization", "antireflect"])
def test_workers_give_the_same_values(rng, name, shape, kw, mode):
    x = _data(rng, shape, np.float64)
    f, inv = getattr(kp, name), getattr(kp, INVERSES[name])
    one = f(x, "db3", mode, **kw)
    same(one, getattr(pywt, name)(x, "db3", mode, **kw))
    ikw = {k: v for k, v in kw.items() if k != "level"}
    if name in ("dwt", "dwt2"):
        back = inv(*one, "db3", mode, **ikw) if name == "dwt" else inv(one, "db3", mode, **ikw)
    else:
        back = inv(one, "db3", mode, **ikw)
    # The values do not depend on the memory layout either.
    _bits_equal(f(np.asfortranarray(x), "db3", mode, **kw, workers=3), one)
    for workers in (2, 3, 8):
        many = f(x, "db3", mode, **kw, workers=workers)
        _bits_equal(many, one)
        if name == "dwt":
            _bits_equal(inv(*many, "db3", mode, **ikw, workers=workers), back)
        else:
            _bits_equal(inv(many, "db3", mode, **ikw, workers=workers), back)
    assert kp.wavedec(x.astype(np.float32), "db3", mode, workers=4)[0].dtype == np.float32


def test_workers_refusals():
    x = np.ones((8, 8))
    for bad in (0, -2, 1.5, "2"):
        with pytest.raises((ValueError, TypeError), match="workers"):
            kp.wavedec2(x, "db1", workers=bad)
    assert kp.dwtn(x, "db1", workers=-1)["aa"].shape == (4, 4)

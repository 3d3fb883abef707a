"""Agreement with PyWavelets where the conventions are the same: equal to
1e-12 relative to the largest coefficient."""

import warnings

import numpy as np
import pytest

import korvane
from conftest import assert_close

pywt = pytest.importorskip("pywt")

WAVELETS = ["haar", "db4", "sym5", "coif2", "bior3.5", "rbio2.4", "dmey"]
MODES = [("sym", "symmetric"), ("per", "periodization"), ("symmetric", "symmetric"),
         ("periodization", "periodization")]


def _quiet(f, *args, **kwargs):
    # PyWavelets warns when a level is deep enough for every coefficient to
    # feel the boundary; the values are what is compared.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        return f(*args, **kwargs)


def _assert_blocks(ours, theirs):
    assert len(ours) == len(theirs)
    for a, b in zip(ours, theirs):
        assert_close(a, b)


@pytest.mark.parametrize("wavelet", WAVELETS)
@pytest.mark.parametrize("mode, pywt_mode", MODES)
@pytest.mark.parametrize("n", [64, 67, 200])
def test_wavedec_and_waverec(rng, wavelet, mode, pywt_mode, n):
    x = rng.standard_normal(n)
    J = 3
    ours = korvane.wavedec(x, wavelet, mode, J)
    theirs = _quiet(pywt.wavedec, x, wavelet, pywt_mode, J)
    _assert_blocks(ours, theirs)
    # The same length as PyWavelets rebuilds (one more for an odd signal) ...
    assert_close(korvane.waverec(ours, wavelet, mode), pywt.waverec(theirs, wavelet, pywt_mode))
    # ... or the signal's own.
    if wavelet != "dmey":
        assert_close(korvane.waverec(ours, wavelet, mode, length=n), x, rtol=1e-10)


@pytest.mark.parametrize("wavelet", ["db2", "sym4", "bior2.2"])
def test_wavedec_of_a_batch_along_an_axis(rng, wavelet):
    x = rng.standard_normal((40, 3, 5))
    _assert_blocks(korvane.wavedec(x, wavelet, "sym", 2, axis=0), pywt.wavedec(x, wavelet, "symmetric", 2, axis=0))


def test_default_level_is_pywavelets(rng):
    x = rng.standard_normal(1000)
    assert len(korvane.wavedec(x, "db4")) == len(pywt.wavedec(x, "db4"))
    assert korvane.dwt_max_level(1000, "db4") == pywt.dwt_max_level(1000, 8)


@pytest.mark.parametrize("mode, pywt_mode", MODES[:2])
def test_dwt_and_idwt(rng, mode, pywt_mode):
    x = rng.standard_normal(77)
    cA, cD = korvane.dwt(x, "db3", mode)
    pA, pD = pywt.dwt(x, "db3", pywt_mode)
    _assert_blocks([cA, cD], [pA, pD])
    assert_close(korvane.idwt(cA, cD, "db3", mode), pywt.idwt(pA, pD, "db3", pywt_mode))
    # A missing block counts as zeros, as in PyWavelets.
    assert_close(korvane.idwt(cA, None, "db3", mode), pywt.idwt(pA, None, "db3", pywt_mode))
    assert_close(korvane.idwt(None, cD, "db3", mode), pywt.idwt(None, pD, "db3", pywt_mode))


@pytest.mark.parametrize("wavelet", ["haar", "db4", "sym6", "coif3", "bior2.6"])
@pytest.mark.parametrize("n, J", [(64, 3), (256, 5), (96, 5)])
def test_swt_and_iswt(rng, wavelet, n, J):
    x = rng.standard_normal(n)
    ours = korvane.swt(x, wavelet, J)
    theirs = pywt.swt(x, wavelet, J)
    assert len(ours) == len(theirs) == J
    for (a, d), (pa, pd) in zip(ours, theirs):
        assert_close(a, pa)
        assert_close(d, pd)
    trimmed = korvane.swt(x, wavelet, J, trim_approx=True)
    _assert_blocks(trimmed, pywt.swt(x, wavelet, J, trim_approx=True))
    assert_close(korvane.iswt(ours, wavelet), pywt.iswt(theirs, wavelet))
    assert_close(korvane.iswt(trimmed, wavelet), x, rtol=1e-10)


def test_swt_of_a_batch_along_an_axis(rng):
    x = rng.standard_normal((4, 128, 2))
    ours = korvane.swt(x, "db2", 3, axis=1)
    theirs = pywt.swt(x, "db2", 3, axis=1)
    for (a, d), (pa, pd) in zip(ours, theirs):
        assert_close(a, pa)
        assert_close(d, pd)


@pytest.mark.parametrize("name", WAVELETS + ["db1", "sym2", "coif1", "bior1.1", "rbio3.1"])
def test_wavelet_filters(name):
    ours = korvane.Wavelet(name)
    theirs = pywt.Wavelet(name)
    for a, b in zip(ours.filter_bank, theirs.filter_bank):
        assert_close(a, np.array(b))
    assert ours.dec_len == theirs.dec_len
    assert ours.orthogonal == theirs.orthogonal
    assert ours.short_family_name == theirs.short_family_name


def _assert_2d(ours, theirs):
    assert len(ours) == len(theirs)
    assert_close(ours[0], theirs[0])
    for mine, pw in zip(ours[1:], theirs[1:]):
        assert len(mine) == len(pw) == 3
        for a, b in zip(mine, pw):      # (H, V, D) = PyWavelets' (cH, cV, cD)
            assert_close(a, b)


@pytest.mark.parametrize("wavelet", ["haar", "db2", "sym4", "bior2.2", "coif1"])
@pytest.mark.parametrize("mode, pywt_mode", MODES[:2])
@pytest.mark.parametrize("shape", [(32, 24), (33, 20), (17, 40)])
def test_wavedec2_and_waverec2(rng, wavelet, mode, pywt_mode, shape):
    x = rng.standard_normal(shape)
    ours = korvane.wavedec2(x, wavelet, mode, 2)
    theirs = _quiet(pywt.wavedec2, x, wavelet, pywt_mode, 2)
    _assert_2d(ours, theirs)
    assert_close(korvane.waverec2(ours, wavelet, mode), pywt.waverec2(theirs, wavelet, pywt_mode))
    rebuilt = korvane.waverec2(ours, wavelet, mode, shape=shape)
    assert_close(rebuilt, x, rtol=1e-10)


def test_wavedec2_of_a_batch_over_other_axes(rng):
    x = rng.standard_normal((20, 3, 18))
    _assert_2d(korvane.wavedec2(x, "db2", "sym", 2, axes=(0, 2)),
               pywt.wavedec2(x, "db2", "symmetric", 2, axes=(0, 2)))
    assert len(korvane.wavedec2(x[:, 0, :], "db2")) == len(pywt.wavedec2(x[:, 0, :], "db2"))


@pytest.mark.parametrize("wavelet", ["haar", "db3", "sym4"])
def test_swt2_and_iswt2(rng, wavelet):
    x = rng.standard_normal((32, 16))
    ours = korvane.swt2(x, wavelet, 3)
    theirs = pywt.swt2(x, wavelet, 3)
    assert len(ours) == len(theirs) == 3
    for (a, hvd), (pa, phvd) in zip(ours, theirs):
        assert_close(a, pa)
        for u, v in zip(hvd, phvd):
            assert_close(u, v)
    trimmed = korvane.swt2(x, wavelet, 3, trim_approx=True)
    _assert_2d(trimmed, pywt.swt2(x, wavelet, 3, trim_approx=True))
    assert_close(korvane.iswt2(ours, wavelet), pywt.iswt2(theirs, wavelet))
    assert_close(korvane.iswt2(trimmed, wavelet), x, rtol=1e-10)


@pytest.mark.parametrize("wavelet", ["db3", "sym4", "coif2"])
@pytest.mark.parametrize("mode, pywt_mode", MODES[:2])
@pytest.mark.parametrize("n", [64, 75])
def test_packet_nodes_in_natural_order(rng, wavelet, mode, pywt_mode, n):
    x = rng.standard_normal(n)
    J = 3
    theirs = pywt.WaveletPacket(x, wavelet, mode=pywt_mode, maxlevel=J)
    packets = korvane.WaveletPacket(x, wavelet, mode, maxlevel=J)
    tree = korvane.WaveletTree(x, wavelet, mode, maxlevel=J)
    for j in range(1, J + 1):
        nodes = [node.data for node in theirs.get_level(j, "natural")]
        assert len(nodes) == 2 ** j
        for a, b, c in zip(packets.get_level(j), tree.get_level(j), nodes):
            assert_close(a, c)
            assert_close(b, c)

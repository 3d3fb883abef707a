"""The library's own transforms through the package (those PyWavelets does
not share): maximal overlap in 1-D and 2-D, the continuous transform, best
bases, statistics. Their numbers are the C++ tests' concern; here, what the
package adds: shapes, axes, batches, round trips, changed coefficients."""

import numpy as np
import pytest

import korvane
import korvane.stats as ks
from conftest import assert_close


@pytest.mark.parametrize("conv, extension, factor", [("direct", "per", 1), ("fft", "per", 1), ("fft", "sym", 2)])
def test_modwt_round_trip_and_layout(rng, conv, extension, factor):
    x = rng.standard_normal((3, 100))
    c = korvane.modwt(x, "sym4", 4, conv, extension)
    assert [b.shape for b in c] == [(3, factor * 100)] * 5
    assert_close(korvane.imodwt(c, "sym4", conv, extension), x, rtol=1e-10)
    one = korvane.modwt(x[1], "sym4", 4, conv, extension)
    for a, b in zip(c, one):
        assert np.array_equal(a[1], b)


def test_modwt_of_a_signal_is_a_view_that_outlives_its_siblings(rng):
    x = rng.standard_normal(4096)
    c = korvane.modwt(x, "db4", 3)
    detail = c[-1]
    del c
    assert detail.base is not None and np.isfinite(detail).all()
    assert np.array_equal(detail, korvane.modwt(x, "db4", 3)[-1])


def test_swt_levels_of_one_signal_and_of_a_batch(rng):
    # One signal's arrays view its transform (which outlives the list); a
    # batch's are copied out: the same bits, level by level.
    x = rng.standard_normal((3, 96))
    batch = korvane.swt(x, "sym3", 4, workers=2)
    one = korvane.swt(x[2], "sym3", 4)
    grids = rng.standard_normal((2, 24, 20))
    batch2 = korvane.swt2(grids, "db2", 3)
    one2 = korvane.swt2(grids[1], "db2", 3)
    finest, finest2 = one[-1][0], one2[-1][0]
    del one[:-1], one2[:-1]
    for (a, d), (a1, d1) in zip(batch, korvane.swt(x[2], "sym3", 4)):
        assert np.array_equal(a[2], a1) and np.array_equal(d[2], d1)
    assert np.array_equal(finest, batch[-1][0][2])
    for (a, hvd), (a1, hvd1) in zip(batch2, korvane.swt2(grids[1], "db2", 3)):
        assert np.array_equal(a[1], a1) and all(np.array_equal(u[1], v) for u, v in zip(hvd, hvd1))
    assert np.array_equal(finest2, batch2[-1][0][1])


@pytest.mark.parametrize("extension, factor", [("per", 1), ("sym", 2)])
def test_modwt2_round_trip_and_batches(rng, extension, factor):
    x = rng.standard_normal((2, 24, 20))
    c = korvane.modwt2(x, "db2", 2, extension)
    assert c[0].shape == (2, factor * 24, factor * 20) and len(c) == 3
    assert_close(korvane.imodwt2(c, "db2", extension), x, rtol=1e-10)
    single = korvane.modwt2(x[1], "db2", 2, extension)
    assert np.array_equal(c[1][2][1], single[1][2])


def test_changed_coefficients_are_what_the_inverse_reads(rng):
    x = rng.standard_normal(256)
    c = korvane.wavedec(x, "db4", "per", 3)
    c[1][:] = 0
    expected = korvane.waverec([c[0], None, c[2], c[3]], "db4", "per")
    assert np.array_equal(korvane.waverec(c, "db4", "per"), expected)


@pytest.mark.parametrize("mode, n", [("sym", 301), ("per", 256), ("per", 301)])
def test_branches_are_the_blocks_rebuilt_alone_and_add_up_to_the_signal(rng, mode, n):
    x = rng.standard_normal((2, n))
    c = korvane.wavedec(x, "db4", mode, 3)
    branches = [korvane.reconstruct_branch(c, "db4", "appx", 3, mode, length=n)]
    for level in (1, 2, 3):
        d = korvane.reconstruct_branch(c, "db4", "det", level, mode, length=n, workers=2)
        alone = [None] * 4
        alone[4 - level] = c[4 - level]
        assert_close(d, korvane.waverec(alone, "db4", mode, length=n))
        branches.append(d)
    assert_close(branches[0], korvane.waverec([c[0], None, None, None], "db4", mode, length=n))
    assert_close(sum(branches), x, rtol=1e-12)
    # Along another axis; the default level is J, the default length waverec's.
    along0 = korvane.reconstruct_branch([b.T for b in c], "db4", mode=mode, axis=0)
    assert np.array_equal(along0.T, korvane.reconstruct_branch(c, "db4", mode=mode))


def test_waverec_refuses_blocks_that_do_not_fit(rng):
    c = korvane.wavedec(rng.standard_normal(128), "db2", level=3)
    with pytest.raises(ValueError, match="coefficient block 1 has 10 values"):
        korvane.waverec([c[0], c[1][:10], c[2], c[3]], "db2")


# ---- continuous transform ---------------------------------------------------

def test_cwt_shapes_and_axes(rng):
    x = rng.standard_normal((3, 200))
    r = korvane.cwt(x, "morlet", dj=0.5)
    J = len(r.scales)
    assert r.coefficients.shape == (J, 3, 200) and r.coefficients.dtype == np.complex128
    assert r.coi.shape == (200,) and r.periods.shape == (J,) and r.signal_mean.shape == (3,)
    one = korvane.cwt(x[2], "morlet", dj=0.5)
    assert np.array_equal(r.coefficients[:, 2, :], one.coefficients)
    assert one.signal_mean == pytest.approx(x[2].mean(), abs=1e-12)
    along0 = korvane.cwt(x.T, "morlet", dj=0.5, axis=0)
    assert along0.coefficients.shape == (J, 200, 3)
    assert np.array_equal(along0.coefficients, np.swapaxes(r.coefficients, 1, 2))
    # Torrence and Compo's default count: scales up to the length of the series.
    assert r.scales[0] == 2.0 and r.scales[-1] <= 200 < r.scales[-1] * 2 ** 0.5


@pytest.mark.parametrize("wavelet, parameter", [("morlet", 6), ("paul", 4), ("dog", 2)])
def test_icwt_rebuilds_and_is_linear_in_the_coefficients(rng, wavelet, parameter):
    t = np.arange(512)
    x = np.sin(2 * np.pi * t / 40) + 0.5 * np.sin(2 * np.pi * t / 25) + 3.0
    r = korvane.cwt(x, wavelet, parameter, dj=0.125)
    y = korvane.icwt(r)
    assert np.sqrt(np.mean((y - x) ** 2)) < 0.1 * np.std(x)
    # Filtering in scale: the rebuilt signal follows the changed coefficients.
    doubled = korvane.icwt(r, 2 * r.coefficients)
    assert_close(doubled - r.signal_mean, 2 * (y - r.signal_mean), rtol=1e-12)
    slow = korvane.icwt(r, r.coefficients * (r.periods > 32)[:, None])
    assert np.corrcoef(slow, np.sin(2 * np.pi * t / 40))[0, 1] > 0.95
    assert abs(np.corrcoef(slow, np.sin(2 * np.pi * t / 25))[0, 1]) < 0.2


def test_icwt_of_a_batch(rng):
    x = rng.standard_normal((4, 128))
    r = korvane.cwt(x, "paul")
    y = korvane.icwt(r, workers=2)
    for i in range(4):
        assert np.array_equal(y[i], korvane.icwt(korvane.cwt(x[i], "paul")))


# ---- packets ------------------------------------------------------------------

@pytest.mark.parametrize("entropy, p", [("shannon", 0), ("logenergy", 0), ("threshold", 0.5), ("norm", 1.5)])
def test_best_basis_covers_the_signal_and_rebuilds_it(rng, entropy, p):
    x = np.cumsum(rng.standard_normal(256))
    wp = korvane.WaveletPacket(x, "db4", "per", 4, entropy, p)
    # The basis tiles the frequency axis: the widths 2^-level add up to one.
    assert sum(2.0 ** -level for level, _ in wp.basis) == 1.0
    assert [len(c) for c in wp.coefficients] == [256 >> level for level, _ in wp.basis]
    assert_close(wp.reconstruct(), x, rtol=1e-10)


def test_changed_basis_coefficients_are_rebuilt_from(rng):
    x = rng.standard_normal(128)
    wp = korvane.WaveletPacket(x, "haar", "per", 3)
    for c in wp.coefficients:
        c *= 2.0
    assert_close(wp.reconstruct(), 2.0 * x, rtol=1e-12)


# ---- statistics ----------------------------------------------------------------

def test_statistics_along_an_axis(rng):
    x = rng.standard_normal((5, 301))
    assert_close(ks.mean(x), x.mean(axis=1))
    assert_close(ks.var(x), x.var(axis=1))
    assert_close(ks.median(x), np.median(x, axis=1))
    assert_close(ks.mad(x), np.median(np.abs(x - np.median(x, axis=1)[:, None]), axis=1))
    assert np.array_equal(ks.minindex(x), x.argmin(axis=1))
    assert ks.mean(x[0]) == pytest.approx(x[0].mean(), rel=1e-12)
    y = x.copy()
    y[3, 7] = np.inf
    assert list(ks.all_finite(y)) == [True, True, True, False, True]
    # The library works on copies: the caller's array stays as it was.
    before = x.copy()
    ks.median(x)
    assert np.array_equal(x, before)


def test_autocorrelation_and_autocovariance(rng):
    x = rng.standard_normal((2, 200))
    d = x - x.mean(axis=1, keepdims=True)
    cov = np.stack([[np.dot(d[i, :200 - k], d[i, k:]) / 200 for k in range(10)] for i in range(2)])
    assert_close(ks.autocovariance(x, 10), cov)
    assert_close(ks.autocorrelation(x, 10), cov / cov[:, :1])
    assert ks.autocorrelation(x[:, :5], 10).shape == (2, 5)
    assert_close(ks.autocorrelation(x.T, 4, axis=0), (cov / cov[:, :1])[:, :4].T)


def test_read_signal(tmp_path):
    p = tmp_path / "s.txt"
    p.write_text("1 2.5\n-3e2\n")
    assert np.array_equal(korvane.read_signal(p), [1.0, 2.5, -300.0])


def test_wavelist_and_wavelet_properties():
    names = korvane.wavelist()
    assert len(names) == 106 and names.count("db4") == 1
    assert korvane.wavelist("coif") == ["coif%d" % i for i in range(1, 18)]
    w = korvane.Wavelet("bior3.5")
    assert (w.family, w.orthogonal, w.filter_length) == ("bior", False, 12)
    assert korvane.Wavelet("db4") == korvane.Wavelet(korvane.Wavelet("db4"))
    with pytest.raises(ValueError):
        w.dec_lo[0] = 1.0

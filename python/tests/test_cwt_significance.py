"""Torrence and Compo's significance tests through the package: the C++
interface's numbers bit for bit, the README's NINO3 checkpoints, the
formulas of their paper written out in NumPy, batches, and refusals."""

import os

import numpy as np
import pytest

import korvane
from korvane import RefusalError
from conftest import assert_close, cxx_reference

scipy_stats = pytest.importorskip("scipy.stats")


@pytest.fixture(scope="module")
def nino3():
    x = np.loadtxt(os.path.join(os.environ.get("KORVANE_SOURCE_DIR", "."), "data", "sst_nino3.dat"))
    return x, korvane.cwt(x, "morlet", 6, dt=0.25, s0=0.25, dj=0.25, J=44)


def test_nino3_is_what_the_cxx_interface_gives(nino3):
    x, r = nino3
    J, N = 44, len(x)
    ref = iter(np.split(cxx_reference("cwt-tests", x, "morlet", 6.0, 0.25, 0.25, 0.25, J, 0.72, 0.95, 2.0, 8.0),
                        np.cumsum([1, 1, J, J, J, J, J, J, J, J, N, 1, 1, 1])))
    same = lambda a, b: np.array_equal(np.asarray(a, dtype=float).ravel().view(np.uint64), b.view(np.uint64))
    assert same(r.lag1(), next(ref)) and same(r.signal_variance, next(ref))
    assert same(r.background(0.72), next(ref))
    assert same(r.significance(0.72), next(ref))
    for outside in (False, True):
        g = r.global_spectrum(0.72, outside_coi=outside)
        assert same(g.power, next(ref)) and same(g.signif, next(ref)) and same(g.dof, next(ref))
    b = r.scale_average(2, 8, 0.72)
    assert same(b.average, next(ref))
    assert [b.first_scale, b.last_scale, b.dof, b.signif] == [v for v in np.concatenate(list(ref))]


def test_nino3_checkpoints_of_the_readme(nino3):
    _, r = nino3
    assert round(r.lag1(), 4) == 0.7203 and round(r.signal_variance, 4) == 0.5392
    bg, sig, g = r.background(0.72), r.significance(0.72), r.global_spectrum(0.72, count="samples")
    for period, row in [(1.033, (0.3330, 0.5380, 0.1767, 108.6, 0.2215)),
                        (2.066, (1.0141, 1.6382, 0.7847, 54.3, 0.7300)),
                        (3.475, (2.1591, 3.4879, 2.5690, 32.4, 1.6777)),
                        (8.264, (4.6160, 7.4567, 1.3684, 13.7, 4.2297))]:
        j = int(np.argmin(np.abs(r.periods - period)))
        assert round(r.periods[j], 3) == period
        got = (bg[j], sig[j], g.power[j], g.dof[j], g.signif[j])
        assert [round(v, 1 if k == 3 else 4) for k, v in enumerate(got)] == list(row), period
    above = r.periods[g.power > g.signif]
    assert (round(above.min(), 2), round(above.max(), 2)) == (1.74, 4.13)
    b = r.scale_average(2, 8, 0.72)
    assert (b.first_scale, b.last_scale, round(b.dof, 2), round(b.signif, 4)) == (12, 19, 6.44, 0.4397)
    # Above its level during six spans of years.
    years = 1871.0 + 0.25 * np.arange(len(b.average))
    above = np.diff(np.concatenate([[0], (b.average > b.signif).astype(int), [0]]))
    spans = list(zip(years[above[:-1] == 1], years[np.flatnonzero(above == -1) - 1]))
    assert spans == [(1875.75, 1880.25), (1887.75, 1890.75), (1901.5, 1904.75), (1912.25, 1919.25),
                     (1968.5, 1975.25), (1981.75, 1988.0)]


@pytest.mark.parametrize("wavelet, parameter, dof, gamma", [("morlet", 6, 2, 2.32), ("paul", 4, 2, 1.17),
                                                            ("dog", 2, 1, 1.43), ("dog", 6, 1, 1.37)])
def test_the_papers_formulas(rng, wavelet, parameter, dof, gamma):
    n, dt = 300, 0.5
    x = np.cumsum(rng.standard_normal(n)) * 0.2 + rng.standard_normal(n)
    r = korvane.cwt(x, wavelet, parameter, dt=dt, dj=0.25)
    a = 0.4
    assert_close(r.signal_variance, np.var(x, ddof=1))
    # Eq. 16 at frequency index dt / period, and white noise flat.
    f = dt / r.periods
    assert_close(r.background(a), (1 - a * a) / (1 + a * a - 2 * a * np.cos(2 * np.pi * f)))
    assert np.array_equal(r.background(0.0), np.ones(len(r.scales)))
    # Eq. 18: the chi-square quantile of dof degrees of freedom over dof.
    q = scipy_stats.chi2.ppf(0.9, dof) / dof
    assert_close(r.significance(a, 0.9), np.var(x, ddof=1) * r.background(a) * q)
    # Eqs. 22 and 23: the time average of the power; dof from gamma.
    power = np.abs(r.coefficients) ** 2
    g = r.global_spectrum(a, 0.9)
    assert_close(g.power, power.mean(axis=-1))
    # The degrees of freedom count N - s samples (s in the units of dt, at
    # least 1), the published NINO3 program's count; "samples" counts N.
    trimmed = np.maximum(n - r.scales, 1.0)
    assert_close(g.dof, dof * np.sqrt(1 + (trimmed * dt / (gamma * r.scales)) ** 2))
    assert_close(g.signif, np.var(x, ddof=1) * r.background(a) * scipy_stats.chi2.ppf(0.9, g.dof) / g.dof)
    all_n = r.global_spectrum(a, 0.9, count="samples")
    assert np.array_equal(all_n.power, g.power)
    assert_close(all_n.dof, dof * np.sqrt(1 + (n * dt / (gamma * r.scales)) ** 2))
    assert np.array_equal(r.global_spectrum(a, 0.9, count="trimmed").signif, g.signif)
    assert np.array_equal(r.global_spectrum(a, 0.9, count="outside").signif,
                          r.global_spectrum(a, 0.9, outside_coi=True).signif, equal_nan=True)
    with pytest.raises(ValueError, match="count is 'trimmed', 'samples' or 'outside'; got 'all'"):
        r.global_spectrum(a, 0.9, count="all")
    inside = r.global_spectrum(a, 0.9, outside_coi=True)
    outside = r.coi[None, :] > r.periods[:, None]
    with np.errstate(invalid="ignore"):
        expected = np.where(outside.any(axis=1), (power * outside).sum(axis=1) / outside.sum(axis=1), np.nan)
    assert np.array_equal(np.isnan(inside.power), np.isnan(expected))
    assert_close(np.nan_to_num(inside.power), np.nan_to_num(expected))
    # Eq. 24: the band average.
    lo, hi = r.periods[3], r.periods[9]
    b = r.scale_average(lo, hi, a)
    band = (r.periods >= lo) & (r.periods <= hi)
    assert (b.first_scale, b.last_scale) == (3, 9)
    assert_close(b.average, r.dj * dt / r.cdelta * (power[band] / r.scales[band, None]).sum(axis=0))


def test_batches_along_an_axis(rng):
    x = np.cumsum(rng.standard_normal((200, 3)), axis=0)
    r = korvane.cwt(x, "paul", dj=0.5, axis=0)
    ones = [korvane.cwt(x[:, i], "paul", dj=0.5) for i in range(3)]
    assert r.signal_variance.shape == (3,) and r.lag1().shape == (3,)
    assert np.array_equal(r.lag1(), [o.lag1() for o in ones])
    J = len(r.scales)
    sig = r.significance(workers=2)   # each signal's own lag1
    assert sig.shape == (J, 3)
    for i, o in enumerate(ones):
        assert np.array_equal(sig[:, i], o.significance())
        assert np.array_equal(r.global_spectrum([0.1, 0.2, 0.3]).dof[:, i], o.global_spectrum(0.1 * (i + 1)).dof)
    b = r.scale_average(4, 16, 0.3)
    assert b.average.shape == x.shape and b.dof.shape == (3,)
    assert np.array_equal(b.average[:, 1], ones[1].scale_average(4, 16, 0.3).average)
    # Significance against the power, broadcast along the samples.
    assert (np.abs(r.coefficients) ** 2 >= sig[:, None, :]).shape == r.coefficients.shape


def test_the_series_is_kept_apart_from_the_callers_array(rng):
    x = rng.standard_normal(128)
    r = korvane.cwt(x)
    before = r.significance(0.3)
    x[:] = 0.0
    r.coefficients[:] = 0.0
    assert np.array_equal(r.significance(0.3), before)


def test_refusals(rng):
    x = rng.standard_normal(64)
    r = korvane.cwt(x, J=8)
    rows = [
        (lambda: r.background(1.0), "cwt_background: the lag-1 autocorrelation must lie in [0, 1), got 1"),
        (lambda: r.significance(-0.2), "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got -0.2"),
        (lambda: r.significance(np.nan), "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got nan"),
        (lambda: r.significance(0.5, 1.0), "cwt_significance: the significance level must lie between 0 and 1, got 1"),
        (lambda: r.global_spectrum(0.5, -0.5),
         "cwt_global_spectrum: the significance level must lie between 0 and 1, got -0.5"),
        (lambda: korvane.cwt(x, "morlet", 8, J=8).global_spectrum(0.5),
         "cwt_global_spectrum: no decorrelation factors for the morlet wavelet with parameter 8 "
         "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)"),
        (lambda: r.scale_average(8, 2), "cwt_scale_average: the band must be two positive periods, the shorter first, "
                                        "got 8:2"),
        (lambda: r.scale_average(5000, 9000), "cwt_scale_average: no scale has its period in the band, got 5000:9000"),
        (lambda: korvane.cwt(x, J=4, s0=1.0, dj=1.0, scale_type="lin").scale_average(2, 3),
         'cwt_scale_average: the scale average needs "pow" scales, got "lin"'),
        (lambda: korvane.cwt(x[:2], J=1).lag1(), "cwt_lag1: the lag-1 autocorrelation needs at least 3 samples, got 2"),
        (lambda: korvane.cwt(np.ones(64), J=4).significance(),
         "cwt_lag1: the lag-1 autocorrelation of a constant series is undefined"),
    ]
    wrong = []
    for call, text in rows:
        try:
            call()
        except RefusalError as e:
            if str(e) != text:
                wrong.append("%r, expected %r" % (str(e), text))
        else:
            wrong.append("%r: not refused" % text)
    assert not wrong, "\n".join(wrong)
    with pytest.raises(ValueError, match="lag1 is 'auto'"):
        r.significance("estimate")
    with pytest.raises(ValueError, match="one number per signal"):
        korvane.cwt(np.zeros((2, 64)) + x, J=4).significance([0.1, 0.2, 0.3])

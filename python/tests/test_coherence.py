"""The two-series analysis through the package: the whole plane against the
independent NumPy reference (tools/reference/coherence_reference.py), the
methods of the cwt result, the Monte Carlo levels for any thread count, and
refusals."""

import importlib.util
import os

import numpy as np
import pytest

import korvane
from korvane import RefusalError

pytest.importorskip("scipy.signal")

SOURCE = os.environ.get("KORVANE_SOURCE_DIR", ".")


@pytest.fixture(scope="module")
def reference():
    spec = importlib.util.spec_from_file_location(
        "coherence_reference", os.path.join(SOURCE, "tools", "reference", "coherence_reference.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def pair(reference):
    x, y, dt = reference.pair(os.path.join(SOURCE, "data", "sst_nino3.dat"))
    return x, y, dt


def test_the_whole_plane_is_the_reference(reference, pair):
    x, y, dt = pair
    s0, dj, J = 0.25, 0.25, 44
    r = korvane.coherence(x, y, dt=dt, s0=s0, dj=dj, J=J, surrogates=0)
    scales = s0 * 2.0 ** (dj * np.arange(J))
    wx, wy = reference.morlet_cwt(x, dt, scales), reference.morlet_cwt(y, dt, scales)
    r2, phase = reference.coherence(wx, wy, dt, scales, dj)
    assert np.max(np.abs(r.coherence - r2)) < 1e-9
    # The phase where it is defined well enough to compare (|S_xy| not tiny).
    assert np.max(np.abs(np.angle(np.exp(1j * (r.phase - phase)))[r2 > 1e-6])) < 1e-7
    cross = wx * np.conj(wy)
    assert np.max(np.abs(r.cross - cross)) < 1e-9 * np.max(np.abs(cross))
    assert r.lag1 == pytest.approx((reference.lag1(x), reference.lag1(y)), abs=1e-12)
    bx = reference.background(r.lag1[0], dt, r.periods)
    by = reference.background(r.lag1[1], dt, r.periods)
    level = np.sqrt(x.var(ddof=1) * y.var(ddof=1)) * reference.Z2_95 / 2 * np.sqrt(bx * by)
    np.testing.assert_allclose(r.cross_signif, level, rtol=2e-4)  # Z_2 = 3.99852 against the published 3.999
    assert r.coherence_signif is None
    with pytest.raises(ValueError):
        r.significant


@pytest.mark.parametrize("wavelet,parameter,gamma", [("morlet", 0.0, 3.0), ("morse", 10.0, 2.0)])
def test_methods_of_the_cwt_result(pair, wavelet, parameter, gamma):
    x, y, dt = pair
    a = korvane.cwt(x, wavelet, parameter, dt=dt, s0=0.25, dj=0.25, J=44, gamma=gamma)
    b = korvane.cwt(y, wavelet, parameter, dt=dt, s0=0.25, dj=0.25, J=44, gamma=gamma)
    direct = korvane.coherence(x, y, wavelet, parameter, dt=dt, s0=0.25, dj=0.25, J=44, surrogates=20, seed=3,
                               gamma=gamma)
    via = a.coherence(b, surrogates=20, seed=3, threads=4)
    assert np.array_equal(via.coherence, direct.coherence)
    assert np.array_equal(via.coherence_signif, direct.coherence_signif)
    assert np.array_equal(a.cross(b), direct.cross)
    c = korvane.cwt(y, wavelet, parameter, dt=dt, s0=0.25, dj=0.5, J=22, gamma=gamma)
    with pytest.raises(RefusalError, match="differ"):
        a.coherence(c)
    if wavelet == "morse":
        d = korvane.cwt(y, wavelet, parameter, dt=dt, s0=0.25, dj=0.25, J=44, gamma=3.0)
        with pytest.raises(RefusalError, match="differ"):
            a.coherence(d)


def test_levels_do_not_depend_on_threads(pair):
    x, y, dt = pair
    one = korvane.coherence(x, y, dt=dt, J=30, surrogates=16, seed=11, threads=1, lag1=(0.3, 0.6))
    many = korvane.coherence(x, y, dt=dt, J=30, surrogates=16, seed=12, threads=6, lag1=(0.3, 0.6))
    again = korvane.coherence(x, y, dt=dt, J=30, surrogates=16, seed=12, threads=1, lag1=(0.3, 0.6))
    assert np.array_equal(many.coherence_signif, again.coherence_signif)
    assert not np.array_equal(one.coherence_signif, many.coherence_signif)
    m = many.mean_phase(2, 8, where=many.significant)
    assert 0 < m.count and 0 <= m.resultant <= 1


@pytest.mark.parametrize("call, message", [
    (lambda x, y: korvane.coherence(x, y[:-1]), "wtc: the two series must have the same length, got 504 and 503"),
    (lambda x, y: korvane.coherence(x, np.where(np.arange(len(y)) == 7, np.inf, y)), "wtc: sample 7 is not finite"),
    (lambda x, y: korvane.coherence(x, y, surrogates=-1), "the surrogate count must lie in 1 to 100000, got -1"),
    (lambda x, y: korvane.coherence(x, y, surrogates=10 ** 6), "the surrogate count must lie in 1 to 100000"),
    (lambda x, y: korvane.coherence(x, y, lag1=(1.2, 0.1)), "lag-1 autocorrelation must lie in \\[0, 1\\)"),
    (lambda x, y: korvane.coherence(x, y, surrogates=0).mean_phase(1e4, 2e4), "no scale has its period in the band"),
    (lambda x, y: korvane.coherence(x, y, surrogates=0).mean_phase(1, 8, 0, 600), "not a range within the 504"),
    (lambda x, y: korvane.coherence(x, y, scale_type="lin", surrogates=0), "needs \"pow\" scales"),
])
def test_refusals(pair, call, message):
    x, y, _ = pair
    with pytest.raises(RefusalError, match=message):
        call(x, y)

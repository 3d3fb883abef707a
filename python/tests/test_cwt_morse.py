"""The Morse wavelets through the package: the coefficients of the NumPy
script tools/reference/morse_reference.py (written from the papers'
formulas) to 1e-9, the round trip, gamma given, and refusals."""

import importlib.util
import os

import numpy as np
import pytest

import korvane
from korvane import RefusalError

pytest.importorskip("scipy.special")

SOURCE = os.environ.get("KORVANE_SOURCE_DIR", ".")


@pytest.fixture(scope="module")
def reference():
    spec = importlib.util.spec_from_file_location(
        "morse_reference", os.path.join(SOURCE, "tools", "reference", "morse_reference.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def nino3():
    return np.loadtxt(os.path.join(SOURCE, "data", "sst_nino3.dat"))


@pytest.mark.parametrize("gamma,beta", [(3.0, 20.0), (3.0, 3.0), (2.0, 6.0), (1.5, 12.0)])
def test_coefficients_are_the_reference_scripts(reference, nino3, gamma, beta):
    r = korvane.cwt(nino3, "morse", beta, dt=0.25, s0=0.25, dj=0.25, J=40, gamma=gamma)
    want = reference.morse_cwt(nino3, 0.25, r.scales, beta, gamma)
    assert np.max(np.abs(r.coefficients - want)) < 1e-9 * np.max(np.abs(want))
    assert np.allclose(r.periods, 2 * np.pi / reference.peak(beta, gamma) * r.scales, rtol=1e-12)
    assert r.psi0 == pytest.approx(reference.psi0(beta, gamma), rel=1e-12)
    assert r.efolding_factor == pytest.approx(reference.efolding(beta, gamma), rel=2e-3)
    assert (r.wavelet, r.parameter, r.gamma) == ("morse", beta, gamma)


def test_default_is_gamma_3_beta_20_and_the_round_trip_holds(nino3):
    # The smallest period (0.33) below the Nyquist period, 0.5: every frequency covered.
    r = korvane.cwt(nino3, "morse", dt=0.25, s0=0.1, dj=0.125, J=90)
    assert (r.parameter, r.gamma) == (20.0, 3.0)
    back = korvane.icwt(r)
    inner = slice(40, -40)
    err = np.linalg.norm(back[inner] - nino3[inner]) / np.linalg.norm(nino3[inner] - nino3.mean())
    assert err < 0.05
    assert r.significance(0.72).shape == (90,)


def test_global_and_band_tests_use_the_derived_decorrelation(nino3):
    # Morse 3,20: gamma 9.608 and delta j0 0.4766 (tools/reference/morse_decorrelation.py).
    r = korvane.cwt(nino3, "morse", dt=0.25, s0=0.5, dj=0.25, J=27)
    g = r.global_spectrum(0.72)
    # Averages of N - s samples (the published NINO3 count).
    dof = 2 * np.sqrt(1 + ((len(nino3) - r.scales) * 0.25 / (9.608 * r.scales)) ** 2)
    np.testing.assert_allclose(g.dof, dof, rtol=2e-3)
    band = r.scale_average(2.0, 8.0, 0.72)
    first, last = band.first_scale, band.last_scale
    na = last - first + 1
    savg = 1 / np.sum(1 / r.scales[first:last + 1])
    smid = np.sqrt(r.scales[first] * r.scales[last])
    expected = 2 * na * savg / smid * np.sqrt(1 + (na * 0.25 / 0.4766) ** 2)
    assert band.dof == pytest.approx(expected, rel=2e-3)


@pytest.mark.parametrize("beta,gamma", [(20.0, 0.0), (20.0, -1.0), (-2.0, 3.0), (20.0, float("nan"))])
def test_bad_gamma_or_beta_refused(beta, gamma):
    with pytest.raises(RefusalError, match="the Morse wavelet needs gamma > 0 and beta > 0"):
        korvane.cwt(np.ones(64), "morse", beta, gamma=gamma)


def two_tones(n=2048):
    i = np.arange(n)
    return 1.5 + np.cos(2 * np.pi * 0.03 * i) + 0.7 * np.cos(2 * np.pi * 0.11 * i + 0.4)


@pytest.mark.parametrize("wavelet,parameter,gamma", [("morse", 20, 3.0), ("morse", 20, 2.0), ("morlet", 6, 3.0)])
def test_synchrosqueezing_concentrates_and_a_band_rebuilds_one_tone(wavelet, parameter, gamma):
    x = two_tones()
    r = korvane.cwt(x, wavelet, parameter, s0=1.0, dj=1 / 16, J=112, gamma=gamma)
    q = r.synchrosqueeze()
    assert q.values.shape == r.coefficients.shape and np.allclose(q.frequencies, 1 / r.periods)
    inner = slice(256, -256)
    energy = np.abs(q.values[:, inner]) ** 2
    near = [int(np.argmin(np.abs(np.log(q.frequencies / f)))) for f in (0.03, 0.11)]
    rows = np.zeros(len(q.frequencies), bool)
    for j in near:
        rows[max(j - 1, 0):j + 2] = True
    assert energy[rows].sum() > 0.999 * energy.sum()
    tone = 0.7 * np.cos(2 * np.pi * 0.11 * np.arange(len(x)) + 0.4)
    high = q.band(0.08, 0.15)
    assert np.linalg.norm(high[inner] - tone[inner]) < 0.005 * np.linalg.norm(tone[inner])
    # A batch: each row squeezed as alone.
    b = korvane.cwt(np.stack([x, 2 * x]), wavelet, parameter, s0=1.0, dj=1 / 16, J=112, gamma=gamma).synchrosqueeze()
    assert np.allclose(b.values[:, 1], 2 * q.values, atol=1e-12) and b.band(0.08, 0.15).shape == (2, len(x))


def test_synchrosqueezing_refusals():
    x = two_tones(256)
    with pytest.raises(RefusalError, match="the dog wavelet with parameter 2 is not analytic"):
        korvane.cwt(x, "dog", 2).synchrosqueeze()
    with pytest.raises(RefusalError, match=r"the threshold must lie in \[0, 1\)"):
        korvane.cwt(x, "morse").synchrosqueeze(1.5)
    q = korvane.cwt(x, "morse").synchrosqueeze()
    with pytest.raises(RefusalError, match="the band must be two positive frequencies, the lower first, got 0.2:0.1"):
        q.band(0.2, 0.1)
    with pytest.raises(RefusalError, match="no bin has its frequency in the band, got 5:6"):
        q.band(5, 6)

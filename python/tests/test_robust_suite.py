"""The robustness suite's generator (tools/robust_suite_signals.py) and a short
run of the suite (tools/robust_suite.py) with the package's default."""

import json
import os
import sys

import numpy as np
import pytest

import korvane.denoise as kd

TOOLS = os.path.join(os.environ.get("KORVANE_SOURCE_DIR",
                                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")), "tools")
sys.path.insert(0, TOOLS)

import robust_suite  # noqa: E402
import robust_suite_signals as signals  # noqa: E402

FAMILIES = list(signals.FAMILIES)


def test_there_are_at_least_twenty_families():
    assert len(FAMILIES) >= 20
    for name in ("blocks", "bumps", "heavisine", "doppler", "high_sine", "low_sine", "linear_chirp",
                 "quadratic_chirp", "hyperbolic_chirp", "two_tone_chirp", "sum_of_oscillations", "ecg", "speech",
                 "vibration"):
        assert name in FAMILIES


@pytest.mark.parametrize("name", FAMILIES)
@pytest.mark.parametrize("n", [1000, 1024, 65536])
def test_family_is_finite_of_its_length_and_snr(name, n):
    for params in (None, np.random.default_rng(11)):
        x = signals.clean(name, n, 7.0, params)
        assert x.shape == (n,)
        assert np.all(np.isfinite(x))
        assert np.std(x) == pytest.approx(7.0, rel=1e-12)


@pytest.mark.parametrize("name", FAMILIES)
def test_family_is_deterministic_per_seed(name):
    assert np.array_equal(signals.clean(name, 2048, 3.0), signals.clean(name, 2048, 3.0))
    a = signals.clean(name, 2048, 3.0, np.random.default_rng(5))
    assert np.array_equal(a, signals.clean(name, 2048, 3.0, np.random.default_rng(5)))
    # A held-out draw is another signal.
    assert not np.allclose(a, signals.clean(name, 2048, 3.0, np.random.default_rng(6)))


@pytest.mark.parametrize("kind", ["white", "ar1"])
def test_noise_has_unit_variance_and_its_correlation(kind):
    e = signals.noise(kind, 1 << 16, np.random.default_rng(3), count=4)
    assert e.shape == (4, 1 << 16)
    assert np.std(e) == pytest.approx(1.0, abs=0.01)
    lag1 = np.mean(e[:, 1:] * e[:, :-1]) / np.mean(e * e)
    assert lag1 == pytest.approx(signals.AR_PHI if kind == "ar1" else 0.0, abs=0.01)
    # Stationary from the first sample on.
    first = signals.noise(kind, 8, np.random.default_rng(4), count=20000)[:, 0]
    assert np.std(first) == pytest.approx(1.0, abs=0.02)


def test_cells_are_deterministic_and_held_out_differs():
    x, y = robust_suite.cell_data("doppler", 1024, 7.0, "ar1", 3, robust_suite.SUITE_SEED, False)
    x2, y2 = robust_suite.cell_data("doppler", 1024, 7.0, "ar1", 3, robust_suite.SUITE_SEED, False)
    assert np.array_equal(x, x2) and np.array_equal(y, y2)
    assert y.shape == (3, 1024)
    # The replicates are different draws; the noisy input's MSE is the noise's variance.
    assert not np.allclose(y[0], y[1])
    assert robust_suite.mse(y, x) == pytest.approx(1.0, abs=0.15)
    xh, yh = robust_suite.cell_data("doppler", 1024, 7.0, "ar1", 3, robust_suite.HELD_OUT_SEED, True)
    assert not np.allclose(x, xh) and not np.allclose(y - x, yh - xh)


def test_a_short_run_reports_what_the_package_gives(tmp_path):
    out = tmp_path / "suite.json"
    assert robust_suite.main(["--families", "blocks", "doppler", "--n", "1024", "--snr", "7", "--noise", "white",
                              "--reps", "2", "--methods", "sureselect,visushrink", "--peers", "none",
                              "--workers", "1", "--json", str(out)]) == 0
    result = json.loads(out.read_text())
    cell = result["cells"]["1024|7|white"]
    assert cell["noisy_mse"] == pytest.approx(1.0, abs=0.15)
    x, y = robust_suite.cell_data("doppler", 1024, 7.0, "white", 2, robust_suite.SUITE_SEED, False)
    direct = float(np.mean((kd.denoise(y) - x) ** 2))
    assert result["signals"]["doppler|1024|7|white"]["methods"]["sureselect"] == pytest.approx(direct, rel=1e-12)
    # On the signals the default was made for it removes most of the noise.
    assert cell["methods"]["sureselect"]["mean_mse"] < 0.25
    assert cell["methods"]["sureselect"]["worse_than_noisy"] == []


HARD_CELLS = [("high_sine", 1024, 7.0), ("linear_chirp", 1024, 3.0), ("linear_chirp", 4096, 3.0),
              ("two_tone_chirp", 1024, 3.0), ("sum_of_oscillations", 1024, 7.0)]


@pytest.mark.parametrize("name,n,snr", HARD_CELLS)
def test_default_is_not_worse_than_the_noisy_input_on_hard_cells(name, n, snr):
    x, y = robust_suite.cell_data(name, n, snr, "white", 3, robust_suite.SUITE_SEED, False)
    assert robust_suite.mse(kd.denoise(y), x) <= robust_suite.mse(y, x)


# Cells where a method's estimate with its default settings came back worse
# than the noisy input before each method had its guard (tones and chirps
# near the Nyquist frequency, a square wave, an FM tone, a random walk, an AM
# tone for the default).
GUARDED_CELLS = [("high_sine", 1024, 7.0), ("two_tone_chirp", 1024, 3.0), ("square_wave", 1024, 3.0),
                 ("fm_sine", 1024, 7.0), ("random_walk", 1024, 10.0), ("am_sine", 1024, 3.0)]


@pytest.mark.parametrize("method", kd.methods())
def test_every_methods_default_is_not_worse_than_the_noisy_input(method):
    for name, n, snr in GUARDED_CELLS:
        x, y = robust_suite.cell_data(name, n, snr, "white", 3, robust_suite.SUITE_SEED, False)
        assert robust_suite.mse(kd.denoise(y, method=method), x) <= robust_suite.mse(y, x), (name, n, snr)

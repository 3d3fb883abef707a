"""korvane.pywt.data against PyWavelets' pywt.data: the test signals, the ECG, the refusals."""

import numpy as np
import pytest

import korvane.pywt as kpywt

pywt = pytest.importorskip("pywt")
import pywt.data  # noqa: E402

SIGNALS = kpywt.data.demo_signal('list')
SIZED = [name for name in SIGNALS if name not in ('Gabor', 'sineoneoverx')]


def _lengths(name):
    return [1024, 2048, 4096] if name == 'Riemann' else [512, 1024, 2048]


@pytest.mark.parametrize("name, n", [(name, n) for name in SIZED for n in _lengths(name)])
def test_sized_signals_match_pywavelets(name, n):
    ours = kpywt.data.demo_signal(name, n)
    theirs = pywt.data.demo_signal(name, n)
    assert ours.dtype == theirs.dtype and ours.shape == theirs.shape == (n,)
    np.testing.assert_allclose(ours, theirs, rtol=0, atol=1e-12)


def test_riemann_where_the_rounded_root_overshoots():
    # PyWavelets fails with an IndexError at n = 512 (round(sqrt(512))**2 = 529 > 512).
    # Ours keeps the spikes 1/k at frequency k**2 - 1 for the 22 squares within 512.
    sig = kpywt.data.demo_signal('Riemann', 512)
    m, k = np.arange(512)[:, None], np.arange(1, 23)[None, :]
    expected = (np.cos(2 * np.pi * (k ** 2 - 1) * m / 512) / k).sum(axis=1) / 512
    np.testing.assert_allclose(sig, expected, rtol=0, atol=1e-12)


@pytest.mark.parametrize("name", ['Blocks', 'Bumps', 'HeaviSine', 'Doppler', 'Ramp', 'LinChirps', 'HypChirps',
                                  'Chirps'])
def test_signals_at_a_length_not_a_power_of_two(name):
    np.testing.assert_allclose(kpywt.data.demo_signal(name, 1000), pywt.data.demo_signal(name, 1000),
                               rtol=0, atol=1e-12)


def test_fixed_length_signals():
    gabor = kpywt.data.demo_signal('Gabor')
    assert gabor.dtype == np.complex128 and gabor.shape == (512,)
    np.testing.assert_allclose(gabor, pywt.data.demo_signal('Gabor'), rtol=0, atol=1e-12)
    ours, theirs = kpywt.data.demo_signal('sineoneoverx'), pywt.data.demo_signal('sineoneoverx')
    assert ours.shape == theirs.shape == (1024,)
    # Sample 511 is x = 0, where sin(1/x) has no value; elsewhere the signals agree.
    keep = np.arange(1024) != 511
    np.testing.assert_allclose(ours[keep], theirs[keep], rtol=0, atol=1e-12)
    assert np.all(np.isfinite(ours))


def test_list_names_and_case():
    assert SIGNALS == pywt.data.demo_signal('list')
    assert kpywt.data.demo_signal('LIST') == SIGNALS
    np.testing.assert_array_equal(kpywt.data.demo_signal('heavisine', 64), kpywt.data.demo_signal('HeaviSine', 64))
    np.testing.assert_array_equal(kpywt.data.demo_signal('PIECE-REGULAR', 1024),
                                  pywt.data.demo_signal('piece-regular', 1024))


@pytest.mark.parametrize("args", [("nope", 10), ("Bumps", None), ("Bumps",), ("gabor", 512), ("sineoneoverx", 8)])
def test_refusals_match_pywavelets(args):
    with pytest.raises(ValueError) as theirs:
        pywt.data.demo_signal(*args)
    with pytest.raises(ValueError) as ours:
        kpywt.data.demo_signal(*args)
    if args[0] != "nope":  # the unknown-name message lists the names, and our list is shorter
        assert str(ours.value) == str(theirs.value)
    else:
        assert str(ours.value).startswith("unknown name: nope.  name must be one of: ")


def test_ecg_is_pywavelets_record():
    ours, theirs = kpywt.data.ecg(), pywt.data.ecg()
    assert ours.dtype == theirs.dtype and ours.shape == (1024,)
    np.testing.assert_array_equal(ours, theirs)


@pytest.mark.parametrize("name", ["nino", "camera", "ascent", "aero"])
def test_data_sets_not_shipped_raise_oserror(name):
    with pytest.raises(OSError, match="korvane does not ship"):
        getattr(kpywt.data, name)()


@pytest.mark.parametrize("name, n", [('HypChirps', 8), ('Chirps', 8), ('Chirps', 100), ('HypChirps', 3)])
def test_chirps_at_lengths_too_short_for_their_tapers(name, n):
    # A taper of one sample is its first value, 0 (PyWavelets gives NaN there,
    # and raises for a Chirps length that 8 does not divide); the taper of the
    # chirps covers the first and last eighth whatever n.
    sig = kpywt.data.demo_signal(name, n)
    assert sig.shape == (n,) and np.all(np.isfinite(sig))
    if name == 'Chirps':
        q = n // 8
        assert sig[0] == 0 and (q < 2 or sig[-1] == 0)

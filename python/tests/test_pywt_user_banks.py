"""User-made wavelets (a filter bank passed by hand) through korvane.pywt's
transforms against PyWavelets (python3-pywt): 1-D, 2-D and n-D, one level
and many, every mode, float64 and float32, 1e-12 relative. A table
wavelet's own bank passed by hand gives the table wavelet's numbers bit for
bit (both run on the library's transforms)."""

import warnings

import numpy as np
import pytest

import korvane.pywt as kp

pywt = pytest.importorskip("pywt")

from test_pywt_namespace import MODES, same  # noqa: E402

# name -> the filter bank (dec_lo, dec_hi, rec_lo, rec_hi)
_rng = np.random.default_rng(25)
BANKS = {
    "db2 by hand": pywt.Wavelet("db2").filter_bank,
    "bior2.2 by hand": pywt.Wavelet("bior2.2").filter_bank,
    "rbio3.3 by hand": pywt.Wavelet("rbio3.3").filter_bank,
    "six random taps": tuple(_rng.standard_normal(6).tolist() for _ in range(4)),
    "three taps (padded to four)": ([0.25, 0.5, 0.25], [0.25, -0.5, 0.25], [0.25, 0.5, 0.25], [-0.25, 0.5, -0.25]),
}


@pytest.fixture(autouse=True)
def _quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


def _pair(key):
    return kp.Wavelet("mine", filter_bank=BANKS[key]), pywt.Wavelet("mine", filter_bank=BANKS[key])


def _calls(x, w, mode, p):
    """Each transform of the table on x (1-D, 2-D or 3-D) with wavelet w in package p."""
    out = {}
    if x.ndim == 1:
        a, d = p.dwt(x, w, mode)
        out["dwt"] = (a, d)
        out["idwt"] = p.idwt(a, d, w, mode)
        out["idwt a only"] = p.idwt(a, None, w, mode)
        c = p.wavedec(x, w, mode, level=2)
        out["wavedec"] = c
        out["waverec"] = p.waverec(c, w, mode)
    elif x.ndim == 2:
        c = p.dwt2(x, w, mode)
        out["dwt2"] = c
        out["idwt2"] = p.idwt2(c, w, mode)
        c = p.wavedec2(x, w, mode, level=2)
        out["wavedec2"] = c
        out["waverec2"] = p.waverec2(c, w, mode)
        out["dwt2 axes (1, 0)"] = p.dwt2(x, w, mode, axes=(1, 0))
    else:
        c = p.dwtn(x, w, mode)
        out["dwtn"] = c
        out["idwtn"] = p.idwtn(c, w, mode)
        c = p.wavedecn(x, w, mode, level=2)
        out["wavedecn"] = c
        out["waverecn"] = p.waverecn(c, w, mode)
        out["dwtn axes (0, 2)"] = p.dwtn(x, w, mode, axes=(0, 2))
    return out


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("bank", list(BANKS))
@pytest.mark.parametrize("shape", [(37,), (16,), (9, 14), (6, 5, 8)])
@pytest.mark.parametrize("dtype", [np.float64, np.float32])
def test_user_banks_agree(rng, mode, bank, shape, dtype):
    x = rng.standard_normal(shape).astype(dtype)
    ours, theirs = _pair(bank)
    got, want = _calls(x, ours, mode, kp), _calls(x, theirs, mode, pywt)
    if dtype == np.float32:
        # PyWavelets sums float32 input in float32 (its error grows over the
        # levels): the values to meet are its float64 ones, the dtypes its own.
        exact = _calls(x.astype(np.float64), theirs, mode, pywt)
        want = {name: _like(want[name], exact[name]) for name in want}
    for name in want:
        same(got[name], want[name], name)


def _like(typed, values):
    """values in the structure and dtypes of typed."""
    if isinstance(typed, (list, tuple)):
        return type(typed)(_like(t, v) for t, v in zip(typed, values))
    if isinstance(typed, dict):
        return {k: _like(typed[k], values[k]) for k in typed}
    return np.asarray(values).astype(np.asarray(typed).dtype)


@pytest.mark.parametrize("name", ["db2", "bior2.2", "sym4"])
@pytest.mark.parametrize("mode", ["symmetric", "periodization", "smooth"])
def test_table_bank_by_hand_is_the_table_wavelet(rng, name, mode):
    by_hand = kp.Wavelet("mine", filter_bank=kp.Wavelet(name).filter_bank)
    for x in (rng.standard_normal(50), rng.standard_normal((12, 10)), rng.standard_normal((4, 6, 5))):
        got, want = _calls(x, by_hand, mode, kp), _calls(x, kp.Wavelet(name), mode, kp)
        for key in want:
            np.testing.assert_equal(got[key], want[key], err_msg=key)


def test_non_finite_bank_gives_what_pywavelets_gives():
    bank = ([0.5, np.nan], [0.5, -0.5], [0.5, 0.5], [-0.5, 0.5])
    ours, theirs = kp.Wavelet("nan", filter_bank=bank), pywt.Wavelet("nan", filter_bank=bank)
    x = np.arange(8.0)
    np.testing.assert_equal(kp.dwt(x, ours), pywt.dwt(x, theirs))
    np.testing.assert_equal(kp.wavedec2(np.ones((8, 8)), ours, level=1), pywt.wavedec2(np.ones((8, 8)), theirs, level=1))


@pytest.mark.parametrize("name", ["db1", "db4", "sym3", "bior3.5", "rbio1.3", "coif1", "hand"])
@pytest.mark.parametrize("level", [1, 2, 5, 10])
def test_wavefun_levels(name, level):
    if name == "hand":
        ours, theirs = _pair("six random taps")
    else:
        ours, theirs = kp.Wavelet(name), pywt.Wavelet(name)
    same(list(ours.wavefun(level=level)), list(theirs.wavefun(level=level)))


@pytest.mark.parametrize("name", ["morl", "cmor1.5-1.0", "gaus3", "cgau2", "mexh"])
@pytest.mark.parametrize("method", ["conv", "fft"])
@pytest.mark.parametrize("kind", ["real", "complex", "float32"])
def test_cwt_lines_and_axes(rng, name, method, kind):
    x = rng.standard_normal((3, 41, 2))
    if kind == "complex":
        x = x + 1j * rng.standard_normal(x.shape)
    elif kind == "float32":
        x = x.astype(np.float32)
    scales = [1.0, 1.7, 6.0, 30.0]
    got, want = kp.cwt(x, scales, name, 0.1, method, axis=1), pywt.cwt(x, scales, name, 0.1, method, axis=1)
    same(got, want)
    # one sample: the kernels are longer than the line
    same(kp.cwt(x[:, :1], [3.0], name, method=method, axis=1), pywt.cwt(x[:, :1], [3.0], name, method=method, axis=1))

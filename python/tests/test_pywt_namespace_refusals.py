"""Bad calls to korvane.pywt raise what PyWavelets raises for them (and a
ValueError or TypeError naming the argument where PyWavelets fails by
accident); the interpreter never dies."""

import numpy as np
import pytest

import korvane.pywt as kp

pywt = pytest.importorskip("pywt")

x = np.arange(16.0)
g = x.reshape(4, 4)

# (name, call, the exception both raise)
SAME = [
    ("unknown mode", lambda p: p.dwt(x, "db2", "foo"), ValueError),
    ("unknown wavelet", lambda p: p.dwt(x, "foo"), ValueError),
    ("continuous wavelet in dwt", lambda p: p.dwt(x, "morl"), ValueError),
    ("axis out of range", lambda p: p.dwt(x, "db2", axis=1), ValueError),
    ("scalar data", lambda p: p.dwt(3.0, "db2"), ValueError),
    ("empty data", lambda p: p.dwt(np.array([]), "db2"), ValueError),
    ("strings as data", lambda p: p.dwt(["a", "b"], "db2"), ValueError),
    ("idwt without bands", lambda p: p.idwt(None, None, "db2"), ValueError),
    ("idwt of unequal bands", lambda p: p.idwt(x[:5], x[:6], "db2"), ValueError),
    ("idwt of bands too short for the wavelet", lambda p: p.idwt([1, 2, 4], [4, 1, 3], "db4"), ValueError),
    ("waverec of bands too short for the wavelet", lambda p: p.waverec([np.ones(3), np.ones(3)], "db4"), ValueError),
    ("negative level", lambda p: p.wavedec(x, "db2", level=-1), ValueError),
    ("level not an integer", lambda p: p.wavedec(x, "db2", level=1.5), TypeError),
    ("waverec of nothing", lambda p: p.waverec([], "db2"), ValueError),
    ("waverec2 of a 1-D layout", lambda p: p.waverec2([g, g], "db2"), ValueError),
    ("wavedec2 of 1-D data", lambda p: p.wavedec2(x, "db2"), ValueError),
    ("dwt2 of 1-D data", lambda p: p.dwt2(x, "db2"), ValueError),
    ("idwtn of unequal bands", lambda p: p.idwtn({"a": x[:4], "d": x[:5]}, "db2"), ValueError),
    ("idwtn key", lambda p: p.idwtn({"a": x[:4], "x": x[:4]}, "db2"), ValueError),
    ("swt of an odd length", lambda p: p.swt(x[:15], "db2", 1), ValueError),
    ("swt too deep", lambda p: p.swt(x, "db2", 5), ValueError),
    ("swt level 0", lambda p: p.swt(x, "db2", 0), ValueError),
    ("swt2 of 1-D data", lambda p: p.swt2(x, "db2", 1), ValueError),
    ("threshold mode", lambda p: p.threshold(x, 1, "foo"), ValueError),
    ("greater of complex data", lambda p: p.threshold(x + 1j, 1, "greater"), ValueError),
    ("firm thresholds reversed", lambda p: p.threshold_firm(x, 2, 1), ValueError),
    ("firm threshold negative", lambda p: p.threshold_firm(x, -1, 1), ValueError),
    ("Wavelet name", lambda p: p.Wavelet("foo"), ValueError),
    ("filter bank of two filters", lambda p: p.Wavelet("x", filter_bank=[[1, 1], [1, -1]]), ValueError),
    ("ContinuousWavelet of a discrete name", lambda p: p.ContinuousWavelet("db2"), ValueError),
    ("wavelist kind", lambda p: p.wavelist(kind="foo"), ValueError),
    ("wavelist family", lambda p: p.wavelist("foo"), ValueError),
    ("Modes name", lambda p: p.Modes.from_object("foo"), ValueError),
    ("Modes number", lambda p: p.Modes.from_object(99), ValueError),
    ("upcoef part", lambda p: p.upcoef("x", x, "db2"), ValueError),
    ("upcoef level", lambda p: p.upcoef("a", x, "db2", level=0), ValueError),
    ("downcoef part", lambda p: p.downcoef("x", x, "db2"), ValueError),
    ("downcoef of 2-D data", lambda p: p.downcoef("a", g, "db2"), ValueError),
    ("dwt_max_level filter", lambda p: p.dwt_max_level(10, 1), ValueError),
    ("dwt_coeff_len of nothing", lambda p: p.dwt_coeff_len(0, 4, "zero"), ValueError),
    ("dwt_coeff_len mode", lambda p: p.dwt_coeff_len(10, 4, "foo"), ValueError),
    ("swt_max_level of nothing", lambda p: p.swt_max_level(0), ValueError),
    ("packet node name", lambda p: p.WaveletPacket(x, "db2")["x"], ValueError),
    ("packet path too deep", lambda p: p.WaveletPacket(x, "db2", maxlevel=2)["aaa"], IndexError),
    ("packet path type", lambda p: p.WaveletPacket(x, "db2")[3], TypeError),
    ("2-D packet node name", lambda p: p.WaveletPacket2D(g, "db1")["x"], ValueError),
    ("packet level too deep", lambda p: p.WaveletPacket(x, "db2", maxlevel=2).get_level(3), ValueError),
    ("array_to_coeffs format",
     lambda p: p.array_to_coeffs(*p.coeffs_to_array(p.wavedec(x, "db1")), output_format="foo"), ValueError),
    ("coeffs_to_array without approximation", lambda p: p.coeffs_to_array([None, x]), ValueError),
    ("pad mode", lambda p: p.pad(x, 2, "foo"), ValueError),
    ("idwt2 layout", lambda p: p.idwt2((g,), "db2"), ValueError),
    ("waverecn layout", lambda p: p.waverecn([g, x], "db2"), ValueError),
]


@pytest.mark.parametrize("name, call, error", SAME, ids=[c[0] for c in SAME])
def test_the_same_exception(name, call, error):
    with pytest.raises(error):
        call(pywt)
    with pytest.raises(error):
        call(kp)


# Where PyWavelets fails by accident (AttributeError, IndexError, RuntimeError,
# AssertionError) or computes from inconsistent input, korvane.pywt refuses
# with a ValueError or TypeError whose message names the argument.
OURS = [
    ("wavelet given as a number", lambda: kp.dwt(x, 5), TypeError, "wavelet"),
    ("Wavelet of a number", lambda: kp.Wavelet(3), TypeError, "name"),
    ("negative scale", lambda: kp.cwt(x, [-1], "morl"), ValueError, "scales"),
    ("discrete wavelet in cwt", lambda: kp.cwt(x, [1], "db2"), ValueError, "continuous"),
    ("repeated axes", lambda: kp.dwtn(g, "db2", axes=(0, 0)), ValueError, "axes"),
    ("axes out of range", lambda: kp.dwtn(g, "db2", axes=(0, 2)), ValueError, "axis"),
    ("bands of different dimensions", lambda: kp.idwt(x[:4], g[:2, :2], "db2"), ValueError, "dimensions"),
    ("packet order", lambda: kp.WaveletPacket(x, "db2").get_level(1, "foo"), ValueError, "order"),
    ("iswt of unequal bands", lambda: kp.iswt([(x, x[:8])], "db2"), ValueError, "shape"),
    ("fswaverecn of an array", lambda: kp.fswaverecn(x), TypeError, "fswavedecn"),
]


@pytest.mark.parametrize("name, call, error, word", OURS, ids=[c[0] for c in OURS])
def test_refusals_name_the_argument(name, call, error, word):
    with pytest.raises(error, match=word):
        call()


def test_warnings_as_the_peer_gives_them():
    with pytest.warns(UserWarning, match="too high"):
        kp.wavedec(np.ones(8), "db4", level=3)
    with pytest.warns(FutureWarning):
        kp.ContinuousWavelet("cmor")
    with pytest.warns(UserWarning, match="orthogonal"):
        kp.swt(np.ones(8), "bior2.2", 1, norm=True)
    # PyWavelets' deprecated names
    for call in (lambda: kp.MODES.symmetric, lambda: kp.Modes.from_object("sym"), lambda: kp.dwt(x, "db2", "zpd"),
                 lambda: kp.intwave("db2"), lambda: kp.centrfrq("db2"), lambda: kp.scal2frq("db2", 2),
                 lambda: kp.orthfilt(range(6)), lambda: kp.integrate_wavelet(([0, 1, 2, 3], [0, 1, 2, 3]))):
        with pytest.warns(DeprecationWarning):
            call()
    with pytest.warns(DeprecationWarning):
        assert np.array_equal(kp.dwt(x, "db2", "per")[0], kp.dwt(x, "db2", "periodization")[0])

"""The shrinkage rules through the package: each setting reaches the library
(checked against VisuShrink written out with PyWavelets and NumPy), the
documented defaults, and the method dispatch."""

import numpy as np
import pytest

import korvane
import korvane.denoise as kd
from conftest import assert_close

pywt = pytest.importorskip("pywt")

_PYWT_MODE = {"sym": "symmetric", "per": "periodization"}


def _visushrink_by_hand(x, wavelet, J, transform, ext, rule, noise):
    """VisuShrink as the library documents it: the universal threshold
    sigma sqrt(2 ln M), M the number of coefficients of the whole transform,
    sigma = median(|d|) / 0.6745 of the finest level ("first") or of each
    level ("all")."""
    if transform == "dwt":
        c = pywt.wavedec(x, wavelet, _PYWT_MODE[ext], J)
    else:
        c = pywt.swt(x, wavelet, J, trim_approx=True)
    M = sum(len(b) for b in c)
    finest = np.median(np.abs(c[-1])) / 0.6745
    out = [c[0]]
    for d in c[1:]:
        sigma = finest if noise == "first" else np.median(np.abs(d)) / 0.6745
        out.append(pywt.threshold(d, sigma * np.sqrt(2 * np.log(M)), rule))
    y = pywt.waverec(out, wavelet, _PYWT_MODE[ext]) if transform == "dwt" else pywt.iswt(out, wavelet)
    return y[:len(x)]


@pytest.mark.parametrize("transform, extension", [("dwt", "sym"), ("dwt", "per"), ("swt", "per"),
                                                  ("dwt", "symmetric"), ("dwt", "periodization")])
@pytest.mark.parametrize("rule", ["soft", "hard"])
@pytest.mark.parametrize("noise", ["first", "all"])
@pytest.mark.parametrize("n", [256, 301])
def test_visushrink_is_the_documented_rule(rng, transform, extension, rule, noise, n):
    if transform == "swt" and n % 8:
        pytest.skip("PyWavelets' swt needs a multiple of 2^level")
    x = np.cumsum(rng.standard_normal(n))
    ext = {"symmetric": "sym", "periodization": "per"}.get(extension, extension)
    y = kd.visushrink(x, "db4", 3, transform, extension, rule, noise)
    assert_close(y, _visushrink_by_hand(x, "db4", 3, transform, ext, rule, noise))


def test_defaults_are_the_documented_ones(rng):
    # The library's table of methods: sym8 and 4 levels (fewer where the
    # signal is too short), noise "robust" and the guard, for every
    # interface; a named noise estimate turns the guard off.
    x = np.cumsum(rng.standard_normal(512))
    assert np.array_equal(kd.visushrink(x), kd.visushrink(x, "sym8", 4, "dwt", "sym", "soft", "robust", guard=True))
    assert np.array_equal(kd.sureshrink(x), kd.sureshrink(x, "sym8", 4, "dwt", "sym", "soft", "robust", guard=True))
    assert np.array_equal(kd.visushrink(x, noise="first"), kd.visushrink(x, noise="first", guard=False))
    assert np.array_equal(kd.modwtshrink(x), kd.modwtshrink(x, "sym8", 4, "direct", "per", "soft", guard=True))
    assert np.array_equal(kd.denoise(x), kd.denoise(x, method=kd.DEFAULT_METHOD))
    # 64 samples take 2 levels of sym8 (15 taps): the default is 2 there.
    assert np.array_equal(kd.visushrink(x[:64]), kd.visushrink(x[:64], "sym8", 2))
    assert np.array_equal(kd.bayesshrink(x), kd.bayesshrink(x, "sym8", kd.auto_levels(512, "sym8"), noise="robust"))
    rows = kd.method_info()
    assert sorted(r["name"] for r in rows) == sorted(kd.methods()) and rows[0]["name"] == kd.DEFAULT_METHOD
    visu = kd.method_info("visushrink")
    assert (visu["wavelet"], visu["level_count"], visu["noise"], visu["transforms"]) == ("sym8", 4, "robust",
                                                                                         ["dwt", "swt"])
    assert kd.method_info("sureselect")["own_wavelets"] == ["haar", "db2", "sym4", "sym6", "sym8", "sym12"]
    with pytest.raises(ValueError, match="unknown denoising method 'wiener'"):
        kd.method_info("wiener")


def test_fixed_thresholds_per_level(rng):
    x = np.cumsum(rng.standard_normal(256))
    # Zero thresholds give the signal back; a huge one keeps only the approximation.
    assert np.allclose(kd.visushrink(x, "db4", 3, thresholds=[0, 0, 0]), x, atol=1e-9)
    smooth = kd.visushrink(x, "db4", 3, "dwt", "per", thresholds=[1e9] * 3)
    c = korvane.wavedec(x, "db4", "per", 3)
    rebuilt = korvane.waverec([c[0]] + [np.zeros_like(d) for d in c[1:]], "db4", "per")
    assert np.allclose(smooth, rebuilt[:256], atol=1e-9)
    # The same over every method that takes them, and a batch row by row.
    for f in (kd.sureshrink, kd.bayesshrink, kd.neighcoeff):
        assert np.array_equal(f(x, "db4", 3, thresholds=[0.5, 1, 2]), kd.visushrink(x, "db4", 3, thresholds=[0.5, 1, 2]))
    b = np.stack([x, -x])
    assert np.array_equal(kd.visushrink(b, "db4", 3, thresholds=[0.5, 1, 2])[1],
                          kd.visushrink(-x, "db4", 3, thresholds=[0.5, 1, 2]))
    for call, text in [
        (lambda: kd.visushrink(x, "db4", 3, thresholds=[1, 2]),
         "visushrink: 2 fixed thresholds were given for 3 levels (one per level)"),
        (lambda: kd.visushrink(x, "db4", 2, thresholds=[1, -2]),
         "visushrink: fixed threshold 2 must be a finite number of at least 0, got -2"),
    ]:
        with pytest.raises(korvane.RefusalError) as e:
            call()
        assert str(e.value) == text


def test_the_settings_change_the_result(rng):
    # A setting that were dropped on the way would leave the result as it is.
    x = np.cumsum(rng.standard_normal(512)) + rng.standard_normal(512)
    base = kd.sureshrink(x)
    for changed in [dict(wavelet="sym6"), dict(level=3), dict(transform="swt", extension="per"),
                    dict(extension="per"), dict(rule="hard"), dict(noise="all")]:
        assert not np.array_equal(kd.sureshrink(x, **changed), base), changed
    base = kd.modwtshrink(x)
    for changed in [dict(wavelet="sym6"), dict(level=3), dict(rule="hard"), dict(conv="fft", extension="sym")]:
        assert not np.array_equal(kd.modwtshrink(x, **changed), base), changed
    assert_close(kd.modwtshrink(x, conv="fft"), base)


def test_denoise_dispatches_by_name(rng):
    x = np.cumsum(rng.standard_normal((3, 256)), axis=1)
    for name in kd.methods():
        rule = getattr(kd, name)
        assert np.array_equal(kd.denoise(x, method=name, level=3), rule(x, level=3))
    with pytest.raises(ValueError, match="unknown denoising method 'bayes'"):
        kd.denoise(x, method="bayes")


def test_every_function_has_a_docstring():
    import korvane

    public = [getattr(korvane, n) for n in korvane.__all__] + [getattr(kd, n) for n in kd.__all__]
    for f in public:
        if callable(f):
            assert f.__doc__ and f.__doc__.strip(), f

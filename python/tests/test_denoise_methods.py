"""Every denoising method of the library through the package: each method
and option against the C++ call bit for bit, the default the library's best
method, the sureselect choices, batches on threads, and the refusals the
package can express."""

import numpy as np
import pytest

import korvane
import korvane.denoise as kd
from korvane import RefusalError
from conftest import cxx_reference


def _clean(n):
    t = np.arange(n) / n
    steps = np.zeros(n)
    for at, height in [(100, 2.0), (260, -3.0), (300, 3.0), (500, -2.0), (700, 3.0), (810, -2.0)]:
        steps[at * n // 1024:] += height
    return 3 * steps + 4 * np.sin(4 * np.pi * t)


def _noisy(rng, n=1024):
    return _clean(n) + rng.standard_normal(n)


def _bits(a):
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


# (method, options of the package's function, what the C++ options are; a noise
# of None leaves the method's default, whose guard is on)
CASES = [
    ("visushrink", dict(wavelet="db4", level=4, rule="hard", noise="all"),
     ("db4", 4, "dwt", "sym", "direct", "hard", "all", "laplace", None, 1, None)),
    ("visushrink", dict(wavelet="sym6", level=None, transform="dwt", extension="per", shifts=8),
     ("sym6", "auto", "dwt", "per", "direct", "soft", None, "laplace", None, 8, None)),
    ("sureshrink", dict(wavelet="db4", level=3, transform="swt", sigma=0.9),
     ("db4", 3, "swt", "sym", "direct", "soft", None, "laplace", None, 1, 0.9)),
    ("modwtshrink", dict(wavelet="sym4", level=5, conv="fft", extension="sym", rule="hard"),
     ("sym4", 5, "modwt", "sym", "fft", "hard", "all", "laplace", None, 1, None)),
    ("modwtsure", dict(), ("sym8", "auto", "modwt", "per", "direct", "soft", None, "laplace", None, 1, None)),
    ("modwtsure", dict(wavelet="db3", level=4, rule="hard", noise="all"),
     ("db3", 4, "modwt", "per", "direct", "hard", "all", "laplace", None, 1, None)),
    ("bayesshrink", dict(), ("sym8", "auto", "dwt", "sym", "direct", "soft", None, "laplace", None, 1, None)),
    ("bayesshrink", dict(transform="modwt", noise="all", rule="hard"),
     ("sym8", "auto", "modwt", "per", "direct", "hard", "all", "laplace", None, 1, None)),
    ("bayesshrink", dict(wavelet="db2", level=5, extension="per", shifts=4),
     ("db2", 5, "dwt", "per", "direct", "soft", None, "laplace", None, 4, None)),
    ("empbayes", dict(), ("sym8", "auto", "dwt", "sym", "direct", "soft", None, "laplace", None, 1, None)),
    ("empbayes", dict(transform="modwt", prior="cauchy"),
     ("sym8", "auto", "modwt", "per", "direct", "soft", None, "cauchy", None, 1, None)),
    ("empbayes", dict(transform="swt", laplace_scale=0.5, sigma=1.0),
     ("sym8", "auto", "swt", "per", "direct", "soft", None, "laplace", 0.5, 1, 1.0)),
    ("neighcoeff", dict(), ("sym8", "auto", "dwt", "sym", "direct", "soft", None, "laplace", None, 1, None)),
    ("neighcoeff", dict(transform="modwt", conv="fft"),
     ("sym8", "auto", "modwt", "per", "fft", "soft", None, "laplace", None, 1, None)),
    ("neighblock", dict(wavelet="coif2", level=4, extension="per", shifts=3),
     ("coif2", 4, "dwt", "per", "direct", "soft", None, "laplace", None, 3, None)),
    ("neighblock", dict(transform="swt", noise="all"),
     ("sym8", "auto", "swt", "per", "direct", "soft", "all", "laplace", None, 1, None)),
    ("sureselect", dict(level=5), ("sym8", 5, "dwt", "sym", "direct", "soft", "robust", "laplace", None, 1, None)),
    ("sureselect", dict(sigma=1.0), ("sym8", "auto", "dwt", "sym", "direct", "soft", "robust", "laplace", None, 1, 1.0)),
    ("sureselect", dict(noise="all"), ("sym8", "auto", "dwt", "sym", "direct", "soft", "all", "laplace", None, 1, None)),
]


@pytest.mark.parametrize("method, options, cxx", CASES)
def test_every_method_gives_the_cxx_result(rng, method, options, cxx):
    x = _noisy(rng)
    y = kd.denoise(x, method=method, **options)
    args = ["-" if v is None else (repr(v) if isinstance(v, float) else v) for v in cxx]
    ref = cxx_reference("denoise", x, method, *args)
    assert np.array_equal(_bits(y), ref[:len(x)].view(np.uint64))
    assert not np.array_equal(y, x)
    assert np.array_equal(y, getattr(kd, method)(x, **options))


def test_the_default_is_the_librarys_best_method(rng):
    x = _noisy(rng, 2048)
    ref = cxx_reference("denoise", x)             # the C++ default options
    y, choice = kd.sureselect(x, return_choice=True)
    assert kd.DEFAULT_METHOD == "sureselect" and kd.methods()[0] == "sureselect"
    assert np.array_equal(_bits(kd.denoise(x)), ref[:2048].view(np.uint64))
    assert np.array_equal(_bits(y), ref[:2048].view(np.uint64))
    # The choice, as the C++ denoiser gives it.
    index, levels, two_stage, risk, sigma = ref[2048:]
    assert korvane.wavelist()[int(index)] == choice.wavelet
    assert choice.wavelet in ("haar", "db2", "sym4", "sym6", "sym8", "sym12")
    assert (choice.levels, choice.two_stage, choice.risk, choice.sigma) == (levels, bool(two_stage), risk, sigma)
    assert 0.8 < choice.sigma < 1.2
    # Far better than the historic default on the same signal.
    clean = _clean(2048)
    assert np.mean((y - clean) ** 2) < 0.5 * np.mean((kd.sureshrink(x) - clean) ** 2)


def test_batches_on_threads_give_each_signals_own_result(rng):
    x = np.stack([_noisy(rng, 512) for _ in range(7)], axis=1)   # signals along axis 0
    y, choice = kd.sureselect(x, axis=0, workers=3, return_choice=True)
    assert y.shape == x.shape and choice.levels.shape == (7,) and choice.wavelet.shape == (7,)
    for i in range(7):
        one, c = kd.sureselect(x[:, i], return_choice=True)
        assert np.array_equal(y[:, i], one)
        assert (choice.wavelet[i], choice.levels[i], choice.risk[i]) == (c.wavelet, c.levels, c.risk)
    for method in ("empbayes", "neighblock", "bayesshrink"):
        assert np.array_equal(kd.denoise(x, method, axis=0, workers=4), kd.denoise(x, method, axis=0))


def test_library_threads_change_nothing_but_the_time(rng):
    x = _noisy(rng, 4096)
    one = kd.denoise(x)
    before = korvane.threads()
    try:
        korvane.set_threads(4)
        assert korvane.threads() == 4
        assert np.array_equal(_bits(kd.denoise(x)), _bits(one))
        with pytest.raises(RefusalError):
            korvane.set_threads(0)
        assert korvane.threads() == 4
    finally:
        korvane.set_threads(before)


def test_auto_levels_is_the_documented_rule():
    for n in (8, 64, 100, 1000, 2048, 2 ** 16):
        for w in ("haar", "db5", "sym8"):
            L = korvane.Wavelet(w).filter_length
            limit = korvane.dwt_max_level(n, w)
            want = min(max(int(np.floor(np.log2(n))) - 3, 1), limit) if limit >= 1 else 0
            assert kd.auto_levels(n, w) == want, (n, w)
            if want:
                assert np.array_equal(kd.bayesshrink(np.sin(np.arange(n)), w), kd.bayesshrink(np.sin(np.arange(n)), w,
                                                                                               level=want))


def test_refusals():
    x64 = np.sin(0.1 * np.arange(64)) + 0.01 * (np.arange(64) % 7)
    rows = [
        (lambda: kd.bayesshrink(x64, "db4", 2, shifts=65), "bayesshrink: 65 shifts are more than the 64 samples"),
        (lambda: kd.bayesshrink(x64, "db4", 2, shifts=0), "bayesshrink: the number of shifts must be at least 1, got 0"),
        (lambda: kd.empbayes(x64, "db4", 2, laplace_scale=-1.0),
         "empbayes: the Laplace scale must be a finite number above 0, got -1"),
        (lambda: kd.empbayes(x64, "db4", 2, prior="normal"), 'parse_prior: prior "normal" is not one of laplace, cauchy'),
        (lambda: kd.empbayes(x64, "db4", 2, transform="modwt", extension="sym"),
         "Symmetric Extension is not available for direct method"),
        (lambda: kd.sureselect(x64, sigma=-2.0), "sureselect: the noise level must be a finite number of at least 0, got -2"),
        (lambda: kd.sureselect(np.ones(1)), "sureselect: 1 samples, too few for one level with haar (at least 2)"),
        (lambda: kd.neighcoeff(np.sin(np.arange(8)), "db5"),
         "neighcoeff: 8 samples, too few for one level with db5 (at least 18)"),
        (lambda: kd.denoise(np.array([])), "sureselect: the signal holds no values"),
        (lambda: kd.visushrink(np.arange(1.0), "db4"),
         "visushrink: 1 samples, too few for one level with db4 (at least 14)"),
        (lambda: kd.neighcoeff(x64, "db4", 7), "\n Error - The Signal Can only be iterated 3 times using this wavelet. Exiting"),
        (lambda: kd.neighblock(x64, "db99"), 'neighblock: unknown wavelet "db99"'),
        (lambda: kd.bayesshrink(x64, "db4", 2, transform="cwt"), 'parse_method: method "cwt" is not one of dwt, swt, modwt'),
        (lambda: kd.modwtsure(x64, "db4", 2, noise="none"),
         'parse_noise_estimate: noise estimate "none" is not one of first, all, robust'),
        (lambda: kd.auto_levels(64, "db99"), 'auto_levels: unknown wavelet "db99"'),
        (lambda: kd.sureselect(np.array([0.0, np.inf] * 32), refuse_non_finite=True),
         "sureselect: sample 1 is not finite (inf)"),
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
    with pytest.raises(ValueError, match="unknown denoising method 'SureSelect'"):
        kd.denoise(x64, method="SureSelect")
    with pytest.raises(TypeError):
        kd.empbayes(x64, laplace_scale="0.5")


def test_the_choice_says_when_the_guard_kept_the_input():
    # Three tones at SNR 3: no estimate's risk is below 95% of the input's.
    rng = np.random.default_rng(77)
    t = np.arange(1024)
    tones = np.sin(2 * np.pi * 0.05 * t) + np.sin(2 * np.pi * 0.21 * t) + np.sin(2 * np.pi * 0.43 * t)
    x = 3 * np.sqrt(2 / 3) * tones + rng.standard_normal(1024)
    y, c = kd.sureselect(x, return_choice=True)
    assert c.input_kept and np.array_equal(y, x)
    w, levels, two, risk, sigma = c  # still five fields
    assert risk == sigma * sigma
    smooth = np.sin(2 * np.pi * t / 1024 * 3) * 7 + rng.standard_normal(1024)
    _, c = kd.sureselect(np.stack([x, smooth]), return_choice=True)
    assert c.input_kept.tolist() == [True, False]


@pytest.mark.parametrize("method", ["visushrink", "neighcoeff", "neighblock", "modwtshrink"])
def test_a_rules_choice_says_what_its_guard_did(method):
    # A tone near the Nyquist frequency, which these rules flatten: the guard
    # returns the blend x + a (e - x) with the rule's estimate e, the weight
    # a as the choice says; a batch reports each signal's.
    rng = np.random.default_rng(5)
    t = np.arange(1024)
    x = 3 * np.sin(2 * np.pi * 0.4 * t) + rng.standard_normal(1024)
    smooth = 7 * np.sqrt(2) * np.sin(2 * np.pi * t / 1024 * 3) + rng.standard_normal(1024)
    f = getattr(kd, method)
    y, c = f(x, return_choice=True)
    e = f(x, guard=False)
    assert c.weight < 1 and c.input_kept == (c.weight == 0)
    np.testing.assert_allclose(y, x + c.weight * (e - x), rtol=0, atol=1e-12 * np.max(np.abs(x)))
    assert c.wavelet == "sym8" and c.sigma > 0
    _, cb = f(np.stack([x, smooth]), return_choice=True)
    assert cb.weight.tolist()[0] == c.weight and cb.weight.tolist()[1] == 1.0

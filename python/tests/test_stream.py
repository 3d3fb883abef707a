"""The stream denoiser through the package: with fixed thresholds its output
is the offline shrinkage, written out here with the package's transforms and
NumPy, whatever the chunking; the settings reach the library; refusals."""

import threading

import numpy as np
import pytest

import korvane
import korvane.denoise as kd
from korvane import RefusalError, StreamDenoiser
from conftest import assert_close, cxx_reference


def _signal(rng, n):
    t = np.arange(n)
    return np.sin(0.02 * t) + 1.5 * (t % 300 < 120) + 0.4 * rng.standard_normal(n)


def _shrink(d, T, rule):
    if rule == "soft":
        return np.sign(d) * np.maximum(np.abs(d) - T, 0.0)
    return np.where(np.abs(d) > T, d, 0.0)


def _offline_fixed(x, wavelet, transform, thresholds, rule):
    """The circular shrinkage of x with one threshold per level, finest first."""
    J = len(thresholds)
    if transform == "modwt":
        c = korvane.modwt(x, wavelet, J)
    else:
        c = korvane.swt(x, wavelet, J, trim_approx=True)
    c = [c[0]] + [_shrink(d, thresholds[J - k], rule) for k, d in enumerate(c[1:], 1)]
    return korvane.imodwt(c, wavelet) if transform == "modwt" else korvane.iswt(c, wavelet)


def _chunkings(rng, n):
    """Random cuts (with empty chunks among them), samples one by one, and one chunk of all."""
    cuts = np.sort(rng.integers(0, n + 1, size=40))
    cuts[5] = cuts[4]   # an empty chunk
    return [np.diff(np.concatenate([[0], cuts, [n]])), np.ones(n, dtype=int), np.array([n])]


def _run(stream, x, sizes):
    out = []
    start = 0
    for size in sizes:
        before = stream.pushed
        y = stream.push(x[start:start + size])
        # Output t comes with sample t + delay.
        assert len(y) == max(0, before + size - stream.delay) - max(0, before - stream.delay)
        assert y.dtype == np.float64
        out.append(y)
        start += size
    assert stream.pending == min(len(x), stream.delay)
    out.append(stream.flush())
    assert stream.ended and stream.written == len(x)
    return np.concatenate(out)


@pytest.mark.parametrize("wavelet, transform, thresholds, rule", [
    ("db4", "modwt", [0.6, 0.4, 0.3], "soft"),
    ("sym5", "swt", [0.9, 0.5, 0.35, 0.2], "hard"),
    ("bior3.5", "modwt", [0.5, 0.5], "hard"),
    ("haar", "swt", [0.7], "soft"),
])
def test_fixed_thresholds_give_the_offline_shrinkage_whatever_the_chunks(rng, wavelet, transform, thresholds, rule):
    n = 1500
    x = _signal(rng, n)
    s = StreamDenoiser(wavelet, len(thresholds), transform, rule, thresholds)
    L = korvane.Wavelet(wavelet).filter_length
    D = (2 ** len(thresholds) - 1) * (L - 1)
    assert s.delay == D
    offline = _offline_fixed(x, wavelet, transform, thresholds, rule)
    # Everywhere: the offline shrinkage of the signal followed by its mirror image.
    mirrored = _offline_fixed(np.concatenate([x, x[::-1]]), wavelet, transform, thresholds, rule)[:n]
    for sizes in _chunkings(rng, n):
        s.reset()
        y = _run(s, x, sizes)
        assert_close(y[D:n - D], offline[D:n - D])
        assert_close(y, mirrored)
    assert np.max(np.abs(offline - x)) > 0.1   # the thresholds do remove something


@pytest.mark.parametrize("transform, rule", [("modwt", "soft"), ("swt", "hard")])
def test_a_known_sigma_gives_the_offline_rules_universal_thresholds(rng, transform, rule):
    # With sigma and the nominal length N the thresholds are those of
    # modwtshrink and of visushrink over swt given that sigma.
    n = 2000
    x = _signal(rng, n)
    s = StreamDenoiser("sym4", 4, transform, rule, sigma=0.4, nominal_length=n)
    y = _run(s, x, _chunkings(rng, n)[0])
    if transform == "modwt":
        offline = kd.modwtshrink(x, "sym4", 4, rule=rule, sigma=0.4)
    else:
        offline = kd.visushrink(x, "sym4", 4, "swt", "per", rule, sigma=0.4)
    D = s.delay
    assert_close(y[D:n - D], offline[D:n - D])


@pytest.mark.parametrize("wavelet, J, transform, rule, thresholds, sigma, nominal, window", [
    ("db5", 4, "modwt", "soft", "universal", None, 0, 1024),
    ("sym4", 3, "swt", "hard", "universal", 0.4, 5000, 256),
    ("coif1", 3, "modwt", "soft", "sure", None, 0, 300),
    ("db2", 2, "swt", "soft", "bayes", 0.4, 0, 128),
    ("bior3.5", 3, "modwt", "hard", (0.6, 0.4, 0.3), None, 0, 1024),
])
def test_every_setting_gives_the_cxx_stream(rng, wavelet, J, transform, rule, thresholds, sigma, nominal, window):
    x = _signal(rng, 5000)
    s = StreamDenoiser(wavelet, J, transform, rule, thresholds, sigma=sigma, nominal_length=nominal, window=window)
    y = _run(s, x, _chunkings(rng, 5000)[0])
    method = thresholds if isinstance(thresholds, str) else "fixed"
    fixed = [] if isinstance(thresholds, str) else list(thresholds)
    ref = cxx_reference("stream", x, wavelet, J, transform, rule, method, "-" if sigma is None else repr(sigma),
                        nominal, window, 333, *fixed)
    assert np.array_equal(y.view(np.uint64), ref.view(np.uint64))


def test_the_settings_reach_the_library(rng):
    x = _signal(rng, 3000)
    s = StreamDenoiser("db4", 3, thresholds="sure", window=200)
    assert s.delay == 49 + 199   # a block rule waits for its block
    base = _run(StreamDenoiser("db4", 3), x, [3000])
    for changed in [dict(wavelet="sym6"), dict(level=2), dict(transform="swt"), dict(rule="hard"),
                    dict(thresholds="sure"), dict(thresholds="bayes"), dict(sigma=0.3), dict(window=256)]:
        settings = dict(wavelet="db4", level=3)
        settings.update(changed)
        assert not np.array_equal(_run(StreamDenoiser(**settings), x, [3000]), base), changed
    assert np.array_equal(_run(StreamDenoiser("db4", 3, sigma=0.3, nominal_length=5000), x, [3000]),
                          _run(StreamDenoiser("db4", 3, sigma=0.3, nominal_length=5000, window=64), x, [3000]))


def test_chunks_as_users_pass_them(rng):
    x = _signal(rng, 600).astype(np.float32).astype(np.float64)
    want = _run(StreamDenoiser("db2", 2), x, [600])
    s = StreamDenoiser(korvane.Wavelet("db2"), 2)
    parts = [s.push(x[:100].astype(np.float32)), s.push(list(x[100:200])),
             s.push(x[200:400][::-1][::-1]), s.push(np.asfortranarray(x[400:599]))]
    parts += [s.push(x[599]), s.flush()]   # one number is a chunk of one
    assert np.array_equal(np.concatenate(parts), want)
    with pytest.raises(ValueError, match="1-D chunk"):
        s.push(np.zeros((2, 3)))
    with pytest.raises(TypeError):
        s.push(np.ones(3, dtype=complex))


def test_a_stream_shared_by_threads_takes_turns(rng):
    # Threads push the same chunk into one stream at once: whatever the order,
    # the stream takes that chunk 40 times over, and the pushes' outputs are
    # the pieces of that stream's output.
    chunk = _signal(rng, 1000)
    s = StreamDenoiser("db4", 3, thresholds=[0.5, 0.4, 0.3])
    outs = [[] for _ in range(4)]

    def pusher(k):
        for _ in range(10):
            outs[k].append(s.push(chunk))

    threads = [threading.Thread(target=pusher, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    got = np.concatenate([y for out in outs for y in out] + [s.flush()])
    want = _run(StreamDenoiser("db4", 3, thresholds=[0.5, 0.4, 0.3]), np.tile(chunk, 40), [40000])
    assert np.array_equal(np.sort(got), np.sort(want))


def test_refusals():
    s = StreamDenoiser("db4", 3)
    x = np.sin(0.1 * np.arange(30))
    x[13] = np.nan
    s.push(np.zeros(10))
    # The sample's position in the stream; the stream goes on without the chunk.
    with pytest.raises(RefusalError, match=r"^stream_denoiser::push: sample 23 is not finite \(nan\)$"):
        s.push(x)
    x[13] = np.inf
    with pytest.raises(RefusalError, match=r"^stream_denoiser::push: sample 23 is not finite \(inf\)$"):
        s.push(x)
    assert s.pushed == 10
    s.flush()
    with pytest.raises(RefusalError, match="^stream_denoiser::push: the stream has ended; reset it to start another$"):
        s.push(np.zeros(1))
    with pytest.raises(RefusalError, match="^stream_denoiser::flush: the stream has ended"):
        s.flush()
    s.reset()
    assert len(s.push(np.zeros(60))) == 11

    rows = [
        (dict(wavelet="db99"), 'stream_denoiser: unknown wavelet "db99"'),
        (dict(transform="dwt"), 'stream_denoiser: transform "dwt" is not one of modwt, swt'),
        (dict(transform="MODWT"), 'parse_method: method "MODWT" is not one of dwt, swt, modwt'),
        (dict(level=0), "stream_denoiser: the number of levels must be from 1 to 20, got 0"),
        (dict(level=18), "stream_denoiser: 18 levels of 8 taps delay a stream by 1835001 samples, more than 1048576"),
        (dict(rule="medium"), 'parse_threshold_rule: threshold rule "medium" is not one of soft, hard'),
        (dict(thresholds="neigh"),
         'parse_stream_thresholds: threshold method "neigh" is not one of universal, sure, bayes, fixed'),
        (dict(thresholds="fixed"), "stream_denoiser: 0 thresholds were given for 3 levels"),
        (dict(thresholds=[1.0, 2.0]), "stream_denoiser: 2 thresholds were given for 3 levels"),
        (dict(thresholds=[1.0, -1.0, 2.0]),
         "stream_denoiser: the threshold of level 2 must be a number of at least 0, got -1"),
        (dict(thresholds=[1.0, np.nan, 2.0]),
         "stream_denoiser: the threshold of level 2 must be a number of at least 0, got nan"),
        (dict(sigma=-1.0), "stream_denoiser: the noise level must be a finite number of at least 0, got -1"),
        (dict(window=0), "stream_denoiser: the window must hold 1 to 1048576 coefficients, got 0"),
        (dict(nominal_length=-5), "stream_denoiser: the nominal length must be at least 0 (0: the window), got -5"),
    ]
    wrong = []
    for settings, text in rows:
        options = dict(wavelet="db4", level=3)
        options.update(settings)
        try:
            StreamDenoiser(**options)
        except RefusalError as e:
            if str(e) != text:
                wrong.append("%s: %r, expected %r" % (settings, str(e), text))
        else:
            wrong.append("%s: not refused" % settings)
    assert not wrong, "\n".join(wrong)
    with pytest.raises(TypeError):
        StreamDenoiser(thresholds=3)
    with pytest.raises(TypeError):
        StreamDenoiser(sigma="0.3")

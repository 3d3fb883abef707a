"""The refusal table (tests/refusals/) through the package: every row that a
Python call can make raises korvane.RefusalError, a ValueError whose text is
the library's own (the C++ interface's: where Python passes a keyword, the
library's keyword parser names itself, parse_extension and so on), and the
interpreter lives on to make the next one.

Rows that Python cannot express: null pointers and records made for another
method (the package has neither); sizes beyond int, which need inputs of 2 to
32 GiB; the settings record's setters and its method names (the package
dispatches by function); what a C caller sizes itself (a span or node of the
wrong length, more values than room); the checks' order among several wrong
arguments (Python's keywords are parsed before the rule runs)."""

import numpy as np
import pytest

import korvane
import korvane.denoise as kd
from korvane import RefusalError

x64 = np.sin(0.1 * np.arange(64)) + 0.01 * (np.arange(64) % 7)
x256 = np.sin(0.1 * np.arange(256))


def level_text(limit):
    return "\n Error - The Signal Can only be iterated %d times using this wavelet. Exiting" % limit


def _rule(name, n, J, wavelet="db5", **options):
    x = np.sin(0.1 * np.arange(max(n, 1)))[:n]
    return lambda: getattr(kd, name)(x, wavelet, J, **options)


def _tree(n=64, J=3):
    return korvane.WaveletTree(np.zeros(n), "db4", maxlevel=J)


def _nan_at_3():
    x = x256.copy()
    x[3] = np.nan
    return kd.sureshrink(x, "db4", 3, refuse_non_finite=True)


ROWS = [
    # wavelets
    ("unknown wavelet", lambda: korvane.Wavelet("db99"), 'wavelet: unknown wavelet "db99"'),
    ("wavelet in capitals", lambda: korvane.wavedec(x64, "DB4"), 'wavelet: unknown wavelet "DB4"'),
    # one-dimensional transforms
    ("empty signal", lambda: korvane.modwt(np.zeros(0), "db4", 1),
     "transform: the signal length must be at least 1, got 0"),
    ("no levels", lambda: korvane.wavedec(x64, "db4", level=0), "transform: dwt of 64 samples takes 1 to 6 levels, got 0"),
    ("too many swt levels", lambda: korvane.swt(x64, "db4", 7), "transform: swt of 64 samples takes 1 to 6 levels, got 7"),
    ("too many swt levels, trimmed", lambda: korvane.swt(x64, "db4", 7, trim_approx=True),
     "transform: swt of 64 samples takes 1 to 6 levels, got 7"),
    ("too many modwt levels", lambda: korvane.modwt(np.zeros(100), "db4", 7),
     "transform: modwt of 100 samples takes 1 to 6 levels, got 7"),
    ("unknown extension", lambda: korvane.wavedec(x64, "db4", "Sym", 2),
     'parse_extension: extension "Sym" is not one of sym, per'),
    ("unknown extension, PyWavelets' other modes", lambda: korvane.dwt(x64, "db4", "zero"),
     'parse_extension: extension "zero" is not one of sym, per'),
    ("unknown convolution", lambda: korvane.modwt(x64, "db4", 2, "FFT"),
     'parse_convolution: convolution "FFT" is not one of direct, fft'),
    ("modwt: sym with direct", lambda: korvane.modwt(x64, "db4", 2, "direct", "sym"),
     'modwt: symmetric extension needs the fft convolution (setWTConv "fft")'),
    ("imodwt: sym with direct",
     lambda: korvane.imodwt(korvane.modwt(x64, "db4", 2, "fft", "sym"), "db4", "direct", "sym"),
     'imodwt: symmetric extension needs the fft convolution (setWTConv "fft")'),
    ("branch: unknown", lambda: korvane.reconstruct_branch(korvane.wavedec(x256, "db4", level=3), "db4", "approx"),
     'parse_branch: branch "approx" is not one of appx, det'),
    ("branch: approximation below J",
     lambda: korvane.reconstruct_branch(korvane.wavedec(x256, "db4", level=3), "db4", "appx", 2),
     "reconstruct_branch: the approximation branch spans all 3 levels; level 2 was given"),
    ("branch: level J + 1", lambda: korvane.reconstruct_branch(korvane.wavedec(x256, "db4", level=3), "db4", "det", 4),
     "reconstruct_branch: level 4 is outside 1 to 3"),
    ("branch: level 0", lambda: korvane.reconstruct_branch(korvane.wavedec(x256, "db4", "per", 3), "db4", "det", 0, "per"),
     "reconstruct_branch: level 0 is outside 1 to 3"),
    ("branch: periodic pass too short",
     lambda: korvane.reconstruct_branch(korvane.wavedec(np.zeros(10), "db4", "per", 3), "db4", "det", 3, "per"),
     "reconstruct_branch: a periodic pass on 2 values needs at least 3 with 8 filter taps"),
    # packets and trees
    ("packets: empty signal", lambda: korvane.WaveletPacket(np.zeros(0), "db4", maxlevel=1),
     "packets: the signal length must be at least 1, got 0"),
    ("packets: no levels", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=0),
     "packets: 64 samples take 1 to 6 levels, got 0"),
    ("packets: too many levels", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=7),
     "packets: 64 samples take 1 to 6 levels, got 7"),
    ("packets: unknown extension", lambda: korvane.WaveletPacket(x64, "db4", "Per", 2),
     'parse_extension: extension "Per" is not one of sym, per'),
    ("packets: unknown entropy", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="entropy"),
     'parse_entropy: entropy "entropy" is not one of shannon, logenergy, threshold, norm'),
    ("packets: norm below 1", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="norm", p=0.5),
     'set_entropy: "norm" takes a finite parameter of at least 1, got 0.5'),
    ("packets: norm infinite", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="norm", p=np.inf),
     'set_entropy: "norm" takes a finite parameter of at least 1, got inf'),
    ("packets: norm NaN", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="norm", p=np.nan),
     'set_entropy: "norm" takes a finite parameter of at least 1, got nan'),
    ("packets: negative threshold", lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="threshold", p=-1),
     'set_entropy: "threshold" takes a finite parameter of at least 0, got -1'),
    ("packets: threshold NaN",
     lambda: korvane.WaveletPacket(x64, "db4", maxlevel=2, entropy="threshold", p=np.nan),
     'set_entropy: "threshold" takes a finite parameter of at least 0, got nan'),
    ("tree: empty signal", lambda: korvane.WaveletTree(np.zeros(0), "db4", maxlevel=1),
     "tree: the signal length must be at least 1, got 0"),
    ("tree: no levels", lambda: korvane.WaveletTree(np.zeros(147), "db4", maxlevel=0),
     "tree: 147 samples take 1 to 7 levels, got 0"),
    ("tree: too many levels", lambda: korvane.WaveletTree(np.zeros(147), "db4", maxlevel=8),
     "tree: 147 samples take 1 to 7 levels, got 8"),
    ("tree: unknown extension", lambda: korvane.WaveletTree(x64, "db4", "zpd", 2),
     'parse_extension: extension "zpd" is not one of sym, per'),
    ("tree: node length of level 0", lambda: _tree().node_length(0), "node_length: level 0 is outside 1 to 3"),
    ("tree: node length below J", lambda: _tree().node_length(4), "node_length: level 4 is outside 1 to 3"),
    ("tree: node of level J + 1", lambda: _tree().node(4, 0), "node: level 4 is outside 1 to 3"),
    ("tree: position past the level", lambda: _tree().node(3, 8),
     "node: position 8 is outside 0 to 7 on level 3"),
    ("tree: negative position", lambda: _tree().node(1, -1), "node: position -1 is outside 0 to 1 on level 1"),
    # two-dimensional transforms
    ("grid without rows", lambda: korvane.wavedec2(np.zeros((0, 8)), "db2", level=1),
     "transform2: the grid must have at least 1 x 1 values, got 0 x 8"),
    ("grid: no levels", lambda: korvane.swt2(np.zeros((8, 8)), "db2", 0),
     "transform2: swt of a 8 x 8 grid takes 1 to 3 levels, got 0"),
    ("grid: too many levels", lambda: korvane.wavedec2(np.zeros((64, 17)), "db2", level=5),
     "transform2: dwt of a 64 x 17 grid takes 1 to 4 levels, got 5"),
    ("grid: unknown extension", lambda: korvane.wavedec2(np.zeros((16, 12)), "db2", "zpd", 2),
     'parse_extension: extension "zpd" is not one of sym, per'),
    # continuous transform
    ("cwt: unknown wavelet", lambda: korvane.cwt(x64, "mexh"),
     'parse_cwt_family: wavelet "mexh" is not one of morlet, paul, dog, morse'),
    ("cwt: wavelet with a capital", lambda: korvane.cwt(x64, "Morlet"),
     'parse_cwt_family: wavelet "Morlet" is not one of morlet, paul, dog, morse'),
    ("cwt: paul order not whole", lambda: korvane.cwt(x64, "paul", 2.5, J=4),
     "cwt: the order of the paul wavelet must be a whole number, got 2.5"),
    ("cwt: dog order not whole", lambda: korvane.cwt(x64, "dog", 1.5, J=4),
     "cwt: the order of the dog wavelet must be a whole number, got 1.5"),
    ("cwt: parameter NaN", lambda: korvane.cwt(x64, "dog", np.nan, J=4),
     "cwt: the wavelet parameter must be a number, got nan"),
    ("cwt: empty signal", lambda: korvane.cwt(np.zeros(0), "morlet", 6, J=4),
     "cwt: the signal length must be at least 1, got 0"),
    ("cwt: sampling interval 0", lambda: korvane.cwt(x64, dt=0.0, s0=1.0, J=4),
     "cwt: the sampling interval must be positive, got 0"),
    ("cwt: sampling interval negative", lambda: korvane.cwt(x64, dt=-0.25, s0=1.0, J=4),
     "cwt: the sampling interval must be positive, got -0.25"),
    ("cwt: sampling interval infinite", lambda: korvane.cwt(x64, dt=np.inf, s0=1.0, J=4),
     "cwt: the sampling interval must be positive, got inf"),
    ("cwt: no scales", lambda: korvane.cwt(x64, J=0), "cwt: the number of scales must be at least 1, got 0"),
    ("cwt: scale type", lambda: korvane.cwt(x64, scale_type="log", J=4),
     'parse_scale_type: scale type "log" is not one of pow, lin'),
    ("cwt: smallest scale 0", lambda: korvane.cwt(x64, s0=0.0, J=4),
     "set_scales: the smallest scale must be positive, got 0"),
    ("cwt: smallest scale negative", lambda: korvane.cwt(x64, s0=-1.0, scale_type="lin", J=4),
     "set_scales: the smallest scale must be positive, got -1"),
    ("cwt: spacing", lambda: korvane.cwt(x64, dj=0.0, J=4), "set_scales: the scale spacing must be positive, got 0"),
    ("cwt: power", lambda: korvane.cwt(x64, power=1, J=4),
     'set_scales: the power of "pow" scales must be at least 2, got 1'),
    ("cwt: sampling interval whose span overflows", lambda: korvane.cwt(x64, dt=1e308),
     "cwt: the sampling interval 1e+308 gives frequencies or a span of the series that are not finite"),
    ("cwt: sampling interval whose scales overflow", lambda: korvane.cwt(x64, dt=2e307),
     "cwt: the sampling interval 2e+307 gives frequencies or a span of the series that are not finite"),
    ("cwt: smallest scale whose period overflows", lambda: korvane.cwt(x64, s0=1e308, J=1),
     "set_scales: the scales from 1e+308 by 0.25 with sampling interval 1 have periods or frequencies that "
     "are not finite"),
    ("cwt: more scales than the series shows", lambda: korvane.cwt(x64, J=10**6),
     "set_scales: 1000000 scales from 2 by 0.25 reach inf, beyond twice the padded series' span (256); "
     "at most 29 scales are allowed"),
    ("cwt: smallest scale beyond the series", lambda: korvane.cwt(x64, s0=1000.0, J=1),
     "set_scales: the smallest scale 1000 is beyond twice the padded series' span (256)"),
    ("icwt: odd dog", lambda: korvane.icwt(korvane.cwt(x64, "dog", 3, J=4)),
     "icwt: the dog wavelet of order 3 has psi_0(0) = 0 and no inverse"),
    ("icwt: no reconstruction factor", lambda: korvane.icwt(korvane.cwt(x64, "morlet", 1e300, J=4)),
     "icwt: no reconstruction factor for the morlet wavelet with parameter 1e+300"),
    # denoising rules: one row per rule of the table's
    *[row for r in ("visushrink", "sureshrink", "modwtshrink") for row in [
        (r + ": too many levels", _rule(r, 64, 3), level_text(2)),
        (r + ": too many levels at 1024", _rule(r, 1024, 7), level_text(6)),
        (r + ": a negative limit", _rule(r, 2, 1), r + ": 2 samples, too few for one level with db5 (at least 18)"),
        (r + ": a limit truncated to 0", _rule(r, 8, 1),
         r + ": 8 samples, too few for one level with db5 (at least 18)"),
        (r + ": no samples", _rule(r, 0, 1), r + ": the signal holds no values"),
        (r + ": no levels", _rule(r, 64, 0), r + ": the number of levels must be at least 1, got 0"),
        (r + ": negative levels", _rule(r, 64, -3), r + ": the number of levels must be at least 1, got -3"),
        (r + ": limit 0, no levels", _rule(r, 9, 0), r + ": 9 samples, too few for one level with db5 (at least 18)"),
        (r + ": unknown wavelet", _rule(r, 256, 3, "db99"), r + ': unknown wavelet "db99"'),
        *[(r + ": threshold rule %r" % t, _rule(r, 1024, 4, "db4", rule=t),
           'parse_threshold_rule: threshold rule "%s" is not one of soft, hard' % t) for t in ("Soft", "sotf", "")],
        (r + ": a known sigma below 0", _rule(r, 256, 3, "db4", sigma=-1.0),
         r + ": the noise level must be a finite number of at least 0, got -1"),
    ]],
    *[row for r in ("visushrink", "sureshrink") for row in [
        (r + ": modwt", _rule(r, 256, 3, "db4", transform="modwt"), "Acceptable WT methods are - dwt and swt"),
        *[(r + ": transform %r" % m, _rule(r, 256, 3, "db4", transform=m),
           'parse_method: method "%s" is not one of dwt, swt, modwt' % m) for m in ("DWT", "Swt", "", "cwt")],
        *[(r + ": noise %r" % n, _rule(r, 256, 3, "db4", noise=n),
           'parse_noise_estimate: noise estimate "%s" is not one of first, all, robust' % n)
          for n in ("First", "ALL", "none", "")],
        (r + ": extension", _rule(r, 256, 3, "db4", extension="zpd"),
         'parse_extension: extension "zpd" is not one of sym, per'),
    ]],
    ("modwtshrink: sym with direct", _rule("modwtshrink", 256, 3, "db4", conv="direct", extension="sym"),
     "Symmetric Extension is not available for direct method"),
    ("modwtshrink: convolution", _rule("modwtshrink", 256, 3, "db4", conv="Direct"),
     'parse_convolution: convolution "Direct" is not one of direct, fft'),
    ("sureshrink: a NaN sample when asked to refuse one", _nan_at_3, "sureshrink: sample 3 is not finite (nan)"),
]


def test_every_row_raises_the_library_text_and_the_interpreter_lives_on(tmp_path):
    (tmp_path / "word.txt").write_text("1\nabc\n2\n")
    (tmp_path / "late.txt").write_text("1\n2\n3x\n")
    (tmp_path / "blank.txt").write_text("  \n\n")
    (tmp_path / "empty.txt").write_text("")
    path = str(tmp_path) + "/"
    rows = ROWS + [
        ("reader: not a number", lambda: korvane.read_signal(path + "word.txt"),
         path + 'word.txt: value 2, "abc", is not a number'),
        ("reader: a number with a tail", lambda: korvane.read_signal(path + "late.txt"),
         path + 'late.txt: value 4, "x", is not a number'),
        ("reader: no values", lambda: korvane.read_signal(path + "blank.txt"), path + "blank.txt: holds no values"),
        ("reader: an empty file", lambda: korvane.read_signal(path + "empty.txt"), path + "empty.txt: holds no values"),
    ]
    wrong = []
    for what, call, text in rows:
        try:
            call()
        except RefusalError as e:
            if str(e) != text:
                wrong.append("%s: %r, expected %r" % (what, str(e), text))
        else:
            wrong.append("%s: not refused" % what)
    assert not wrong, "\n".join(wrong)
    assert issubclass(RefusalError, ValueError)
    # The interpreter and the library still work.
    assert np.allclose(korvane.waverec(korvane.wavedec(x64, "db4", level=2), "db4")[:64], x64)


def test_read_signal_raises_oserror_for_a_file_it_cannot_open(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        korvane.read_signal(tmp_path / "absent.txt")
    assert e.value.filename == str(tmp_path / "absent.txt")
    with pytest.raises(IsADirectoryError):
        korvane.read_signal(tmp_path)
    (tmp_path / "ok.txt").write_text("1 2\n3\n")
    assert korvane.read_signal(tmp_path / "ok.txt").tolist() == [1.0, 2.0, 3.0]


def test_a_refused_signal_of_a_batch_is_named(rng):
    x = rng.standard_normal((5, 256))
    x[3, 10] = np.inf
    for workers in (1, 3):
        with pytest.raises(RefusalError) as e:
            kd.visushrink(x, level=3, refuse_non_finite=True, workers=workers)
        assert str(e.value) == "visushrink: sample 10 is not finite (inf)"
        assert e.value.__notes__ == ["in signal 3 of the batch (counting from 0)"]


def test_the_first_refused_signal_of_a_batch_is_the_one_raised_whatever_the_workers(rng):
    x = rng.standard_normal((400, 128))
    x[[37, 150, 399], 5] = np.nan
    for workers in (1, 2, 7):
        with pytest.raises(RefusalError) as e:
            kd.sureshrink(x, level=3, refuse_non_finite=True, workers=workers)
        assert e.value.__notes__ == ["in signal 37 of the batch (counting from 0)"]


def test_settings_are_refused_for_an_empty_batch_too():
    with pytest.raises(RefusalError, match="iterated 2 times"):
        kd.visushrink(np.zeros((0, 64)), "db5", 3)

"""Arrays as users pass them: dtypes, memory layouts, batches along an axis,
and batches on several threads giving the same bits as one."""

import numpy as np
import pytest

import korvane
import korvane.denoise as kd
from korvane._arrays import as_signals


def _denoise_rows(x):
    return kd.visushrink(x, wavelet="db4", level=3)


# ---- conversion ------------------------------------------------------------

@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.float16, np.int8, np.int64, np.uint16, np.bool_,
                                   np.dtype(">f8"), np.longdouble])
def test_every_real_dtype_gives_the_float64_result(dtype):
    base = (np.arange(2 * 96) % 11 - 5).reshape(2, 96)
    x = base.astype(dtype)
    expected = _denoise_rows(x.astype(np.float64))
    y = _denoise_rows(x)
    assert y.dtype == np.float64
    assert np.array_equal(y, expected)


def test_lists_are_signals():
    x = [float(i % 7) for i in range(64)]
    assert np.array_equal(_denoise_rows(x), _denoise_rows(np.array(x)))


@pytest.mark.parametrize("value, error", [
    (np.ones(64, dtype=complex), TypeError),
    (np.array(["a"] * 64), TypeError),
    (np.array([object()] * 64), TypeError),
    (np.float64(3.0), ValueError),
])
def test_what_is_not_a_real_signal_is_refused(value, error):
    with pytest.raises(error):
        _denoise_rows(value)


def test_a_float64_c_ordered_batch_is_not_copied():
    x = np.zeros((4, 32))
    rows, batch = as_signals(x, -1)
    assert batch == (4,)
    assert np.shares_memory(rows, x)
    one, _ = as_signals(x[1], 0)
    assert np.shares_memory(one, x)
    assert as_signals(_unaligned(x), -1)[0].flags.aligned


def _unaligned(a):
    raw = np.zeros(a.nbytes + 1, dtype=np.uint8)
    u = np.frombuffer(raw.data, dtype=np.float64, count=a.size, offset=1).reshape(a.shape)
    u[...] = a
    assert not u.flags.aligned
    return u


@pytest.mark.parametrize("make", [
    _unaligned,                                           # a buffer starting at an odd byte
    lambda a: np.asfortranarray(a),                       # Fortran order
    lambda a: np.repeat(a, 2, axis=1)[:, ::2],            # strided rows
    lambda a: a[::-1][::-1],                              # negative strides
    lambda a: np.ascontiguousarray(a.T).T,                # transposed memory
])
def test_any_layout_gives_the_same_result(rng, make):
    a = rng.standard_normal((5, 80))
    x = make(a.copy())
    assert np.array_equal(x, a)
    assert np.array_equal(_denoise_rows(x), _denoise_rows(a))
    assert all(np.array_equal(u, v) for u, v in zip(korvane.wavedec(x, "sym4", level=2),
                                                    korvane.wavedec(a, "sym4", level=2)))


# ---- batches along an axis -------------------------------------------------

def test_a_batch_is_its_signals_one_by_one(rng):
    x = rng.standard_normal((6, 128))
    y = _denoise_rows(x)
    for i in range(6):
        assert np.array_equal(y[i], _denoise_rows(x[i]))
    c = korvane.wavedec(x, "db2", "per", 3)
    for i in range(6):
        for block, single in zip(c, korvane.wavedec(x[i], "db2", "per", 3)):
            assert np.array_equal(block[i], single)


@pytest.mark.parametrize("shape, axis", [((128, 5), 0), ((3, 128, 4), 1), ((3, 4, 128), -1), ((2, 128, 3), -2)])
def test_signals_along_any_axis(rng, shape, axis):
    x = rng.standard_normal(shape)
    moved = np.moveaxis(x, axis, -1)
    y = kd.visushrink(x, wavelet="db4", level=3, axis=axis)
    assert y.shape == x.shape
    assert np.array_equal(np.moveaxis(y, axis, -1), _denoise_rows(moved))
    c = korvane.wavedec(x, "db3", level=2, axis=axis)
    for block, ref in zip(c, korvane.wavedec(moved, "db3", level=2)):
        assert np.array_equal(np.moveaxis(block, axis, -1), ref)
    back = korvane.waverec(c, "db3", axis=axis)
    assert np.allclose(np.take(back, range(128), axis=axis), x, atol=1e-12)


def test_an_empty_batch_gives_an_empty_result():
    x = np.zeros((0, 64))
    assert kd.visushrink(x, level=2).shape == (0, 64)
    c = korvane.wavedec(x, "db2", level=2)
    assert [b.shape for b in c] == [(0, n) for n in (18, 18, 33)]


def test_an_axis_out_of_range_is_refused():
    with pytest.raises(ValueError):
        kd.visushrink(np.zeros((2, 64)), axis=2)


# ---- threads ---------------------------------------------------------------

def _arrays_in(structure):
    """The arrays of a nested list or tuple, in order."""
    if isinstance(structure, np.ndarray):
        return [structure]
    return [a for item in structure for a in _arrays_in(item)]


@pytest.mark.parametrize("workers", [2, 3, 8, -1])
def test_workers_give_the_bits_of_one_worker(rng, workers):
    x = rng.standard_normal((97, 256)) * np.linspace(0.1, 10, 97)[:, None]
    for rule in (kd.visushrink, kd.sureshrink, kd.modwtshrink):
        assert np.array_equal(rule(x, level=4, workers=workers), rule(x, level=4, workers=1))
    for transform in (lambda x, w: korvane.wavedec(x, "db4", level=4, workers=w),
                      lambda x, w: korvane.swt(x, "db4", 3, trim_approx=True, workers=w),
                      lambda x, w: korvane.modwt(x, "db4", 3, workers=w)):
        for a, b in zip(transform(x, workers), transform(x, 1)):
            assert np.array_equal(a, b)
    c = korvane.wavedec(x, "db4", level=4)
    assert np.array_equal(korvane.waverec(c, "db4", workers=workers), korvane.waverec(c, "db4"))
    grids = x[:96].reshape(12, 32, 64)
    for transform in (lambda g, w: korvane.wavedec2(g, "db2", level=2, workers=w),
                      lambda g, w: korvane.swt2(g, "db2", 2, workers=w),
                      lambda g, w: korvane.modwt2(g, "db2", 2, workers=w)):
        for a, b in zip(_arrays_in(transform(grids, workers)), _arrays_in(transform(grids, 1))):
            assert np.array_equal(a, b)
    r = korvane.cwt(x[:20], "morlet", J=12)
    assert np.array_equal(korvane.cwt(x[:20], "morlet", J=12, workers=workers).coefficients, r.coefficients)


@pytest.mark.parametrize("workers", [0, -2, 1.5, "2", True])
def test_workers_must_be_a_thread_count(workers):
    with pytest.raises((ValueError, TypeError)):
        kd.visushrink(np.zeros((2, 64)), workers=workers)

"""korvane.dask: chunked arrays denoised block by block equal the in-process
call bit for bit, on Dask's threads and on a cluster of worker processes."""

import tempfile

import numpy as np
import pytest

import korvane.denoise as kd

da = pytest.importorskip("dask.array")
kdask = pytest.importorskip("korvane.dask")


def _chunked(rows, n, chunk):
    """Noisy sine waves made by Dask's own seeded generator where each block
    is computed, so that no data travels with the graph."""
    noise = da.random.RandomState(7).standard_normal((rows, n), chunks=(chunk, n))
    t = da.linspace(0, 1, n, chunks=n)
    freq = da.arange(rows, chunks=chunk)[:, None] % 17 + 3
    return da.sin(2 * np.pi * freq * t[None, :]) + 0.3 * noise


@pytest.mark.parametrize("method, options", [("visushrink", dict(level=5)), ("sureshrink", dict(rule="hard")),
                                             ("modwtshrink", dict(level=3, wavelet="sym4"))])
def test_threaded_scheduler_equals_the_in_process_call(rng, method, options):
    x = rng.standard_normal((37, 512))
    # Chunks across the signals as well: the signal axis is made whole.
    d = da.from_array(x, chunks=(10, 200))
    y = kdask.denoise(d, method=method, **options)
    assert y.chunks[1] == (512,)
    assert np.array_equal(y.compute(scheduler="threads"), kd.denoise(x, method=method, **options))


def test_signals_along_another_axis(rng):
    x = rng.standard_normal((256, 6, 3))
    d = da.from_array(x, chunks=(64, 2, 3))
    y = kdask.denoise(d, method="visushrink", axis=0, level=3).compute(scheduler="threads")
    assert np.array_equal(y, kd.visushrink(x, level=3, axis=0))


def test_a_refused_setting_raises_before_anything_runs():
    d = da.zeros((4, 64), chunks=(2, 64))
    with pytest.raises(ValueError):
        kdask.denoise(d, method="nothing")


@pytest.mark.cluster
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_local_cluster_of_two_processes():
    distributed = pytest.importorskip("distributed")
    rows, n, chunk = 2000, 4096, 250
    with tempfile.TemporaryDirectory() as scratch:
        # Loopback only, no dashboard, a scratch directory of its own: a
        # machine without network (or as root in /) runs it the same.
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None, scheduler_port=0,
                                      local_directory=scratch, silence_logs=50) as cluster, \
                distributed.Client(cluster, timeout=60) as client:
            x = _chunked(rows, n, chunk)
            y = kdask.denoise(x, method="visushrink", wavelet="db4", level=5)
            x_np, y_np = client.compute([x, y], sync=False)
            x_np, y_np = x_np.result(timeout=300), y_np.result(timeout=300)
            assert len(client.scheduler_info()["workers"]) == 2
    assert y_np.shape == (rows, n) and y_np.dtype == np.float64
    assert np.array_equal(y_np, kd.visushrink(x_np, wavelet="db4", level=5))

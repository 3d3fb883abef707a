"""Denoising chunked arrays with Dask, on whatever scheduler is in force: a
``distributed.Client`` of a cluster, a local one, or Dask's threads.

    >>> from distributed import Client
    >>> import dask.array as da
    >>> import korvane.dask
    >>> client = Client("tcp://scheduler.example.org:8786")             # doctest: +SKIP
    >>> x = da.from_zarr("recordings.zarr")        # (signals, samples)    doctest: +SKIP
    >>> y = korvane.dask.denoise(x, method="visushrink", level=5)      # doctest: +SKIP
    >>> y.to_zarr("denoised.zarr")                                      # doctest: +SKIP

Each signal must lie whole in one chunk: the array is rechunked along the
signal axis to one chunk there (the other axes keep their chunks), and every
block is denoised by ``korvane.denoise`` on the worker that holds it. A
signal is computed the same way wherever it is, so the result equals the
in-process call on the whole array bit for bit. The workers need the korvane
package too (installed as on the client).

The same pattern fits any per-signal function of the package::

    y = x.rechunk({-1: -1}).map_blocks(korvane.denoise.visushrink, level=5, dtype="float64")
"""

import numpy as np

from . import denoise as _denoise
from ._arrays import integer

__all__ = ["denoise"]


def _denoise_block(block, method, axis, options):
    return _denoise.rule_function(method)(block, axis=axis, **options)


def denoise(arr, method=_denoise.DEFAULT_METHOD, axis=-1, **options):
    """Denoises every signal of a chunked array, lazily.

    Parameters
    ----------
    arr : dask.array.Array or array_like
        Signals along `axis` (any other dimensions are a batch); a NumPy array
        is wrapped with Dask's default chunks.
    method : str
        A method of ``korvane.denoise.methods()`` (default as
        ``korvane.denoise.denoise``).
    axis : int
        The axis along which the signals lie. Default -1.
    **options
        The keyword arguments of the method (wavelet, level, rule, ...; see
        ``korvane.denoise``). ``workers`` sets the threads each block uses
        inside its task (default 1: Dask's workers are the parallelism).

    Returns
    -------
    dask.array.Array
        float64, the shape of `arr`, chunked as `arr` except along `axis`.

    The settings are checked at once (on one signal of zeros), so a refused
    one raises ValueError here rather than on a worker.
    """
    import dask.array as da

    arr = da.asarray(arr)
    if arr.ndim == 0:
        raise ValueError("a signal is an array of at least one dimension, got a scalar")
    axis = integer(axis, "axis")
    if not -arr.ndim <= axis < arr.ndim:
        raise ValueError("axis %d is out of bounds for an array of %d dimensions" % (axis, arr.ndim))
    axis %= arr.ndim
    rule = _denoise.rule_function(method)
    # Refusals here, not on the cluster (unless the length is not known yet).
    if not np.isnan(arr.shape[axis]):
        rule(np.zeros(arr.shape[axis]), **options)
    if arr.numblocks[axis] != 1:
        arr = arr.rechunk({axis: -1})
    return arr.map_blocks(_denoise_block, method, axis, options, dtype=np.float64,
                          meta=np.empty((0,) * arr.ndim, dtype=np.float64))

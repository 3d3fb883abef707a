"""Every two-dimensional function over `axes` in either order, on one grid
and on a batch: the result is the one of the grid laid out along (-2, -1),
moved back to `axes`, and the inverses give the grid back."""

import numpy as np
import pytest

import korvane
from korvane import denoise
from conftest import assert_close

# (input shape, axes): square and non-square, 2-D and 3-D, both orders.
CASES = [
    ((16, 16), (0, 1)), ((16, 16), (1, 0)),
    ((16, 24), (0, 1)), ((16, 24), (1, 0)), ((16, 24), (-1, -2)),
    ((16, 3, 24), (0, 2)), ((16, 3, 24), (2, 0)),
    ((3, 16, 24), (-1, -2)), ((16, 24, 3), (1, 0)),
]


def _forward(name, x, axes):
    if name == "wavedec2":
        return korvane.wavedec2(x, "db2", "sym", 2, axes=axes)
    if name == "wavedec2_per":
        return korvane.wavedec2(x, "db2", "per", 2, axes=axes)
    if name == "swt2":
        return korvane.swt2(x, "db2", 2, axes=axes)
    if name == "swt2_trim":
        return korvane.swt2(x, "db2", 2, axes=axes, trim_approx=True)
    if name == "modwt2":
        return korvane.modwt2(x, "db2", 2, axes=axes)
    if name == "denoise_image":
        return [denoise.denoise_image(x, axes=axes, level=2)]
    raise AssertionError(name)


def _inverse(name, coeffs, axes):
    if name == "wavedec2":
        return korvane.waverec2(coeffs, "db2", "sym", axes=axes)
    if name == "wavedec2_per":
        return korvane.waverec2(coeffs, "db2", "per", axes=axes)
    if name in ("swt2", "swt2_trim"):
        return korvane.iswt2(coeffs, "db2", axes=axes)
    if name == "modwt2":
        return korvane.imodwt2(coeffs, "db2", axes=axes)
    return None


def _arrays(tree):
    if isinstance(tree, (list, tuple)):
        for t in tree:
            yield from _arrays(t)
    else:
        yield tree


NAMES = ["wavedec2", "wavedec2_per", "swt2", "swt2_trim", "modwt2", "denoise_image"]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("shape, axes", CASES)
def test_axes_in_either_order(rng, name, shape, axes):
    x = rng.standard_normal(shape)
    ndim = len(shape)
    first, second = (a % ndim for a in axes)
    # The same grids laid out along the last two axes.
    laid = np.moveaxis(x, (first, second), (-2, -1))
    ours = list(_arrays(_forward(name, x, axes)))
    reference = list(_arrays(_forward(name, laid, (-2, -1))))
    assert len(ours) == len(reference)
    for a, b in zip(ours, reference):
        assert_close(a, np.moveaxis(b, (-2, -1), (first, second)))
    back = _inverse(name, _forward(name, x, axes), axes)
    if back is not None:
        assert_close(back, x, rtol=1e-10)

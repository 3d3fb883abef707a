"""korvane.pywt gives the same values, to the last bit, for an array and for
views of the same numbers in another memory layout (Fortran order, a
transposed view, a stepped slice, a reversed one): every call the library
serves, over every layout."""

import numpy as np
import pytest

import korvane.pywt as kp


def _flat(r):
    if isinstance(r, np.ndarray):
        return [r]
    if isinstance(r, dict):
        return [b for k in sorted(r) for b in _flat(r[k])]
    if isinstance(r, (list, tuple)):
        return [b for v in r for b in _flat(v)]
    if hasattr(r, "data") and isinstance(r.data, np.ndarray):   # packet nodes
        return [r.data]
    return []


def _layouts(dtype):
    rng = np.random.default_rng(11)
    big = rng.standard_normal((70, 130)).astype(dtype)
    return {
        "fortran": np.asfortranarray(big[:32, :64]),
        "transposed": big[:64, :32].T,
        "stepped": big[:64:2, :128:2],
        "reversed": big[32:0:-1, 64:0:-1],
    }


CALLS = {
    "dwt": lambda x: kp.dwt(x, "db4", axis=0),
    "dwt of a line": lambda x: kp.dwt(x[:, 3], "db4", "reflect"),
    "idwt": lambda x: kp.idwt(x, x, "db2", axis=0),
    "wavedec": lambda x: kp.wavedec(x, "db4", "zero", level=2, axis=0),
    "waverec": lambda x: kp.waverec([x[:, 0], x[:, 1]], "db2"),
    "dwt2": lambda x: kp.dwt2(x, "db4"),
    "idwt2": lambda x: kp.idwt2((x, (x, x, x)), "bior2.2", "smooth"),
    "wavedec2": lambda x: kp.wavedec2(x, "db2", "periodization", level=2),
    "dwtn": lambda x: kp.dwtn(x, "db3", "zero"),
    "wavedecn": lambda x: kp.wavedecn(x, "sym4", level=2),
    "swt": lambda x: kp.swt(x, "db2", 2, axis=0),
    "swt of a line from level 1": lambda x: kp.swt(x[:, 0], "db2", 2, start_level=1),
    "swt2": lambda x: kp.swt2(x, "db2", 2),
    "swt2 from level 1": lambda x: kp.swt2(x, "haar", 1, start_level=1),
    "swtn": lambda x: kp.swtn(x, "db2", 1),
    "iswt": lambda x: kp.iswt([(x[:, 0], x[:, 1])], "db2"),
    "iswt2": lambda x: kp.iswt2([(x, (x, x, x))], "db2"),
    "iswtn": lambda x: kp.iswtn([{"aa": x, "ad": x, "da": x, "dd": x}], "db2"),
    "threshold": lambda x: kp.threshold(x, 0.3, "garrote"),
    "pad": lambda x: kp.pad(x, 3, "antisymmetric"),
    "pad by copies": lambda x: kp.pad(x, ((2, 5), (1, 0)), "reflect"),
    "cwt conv": lambda x: kp.cwt(x, [1, 2.5], "morl", axis=0)[0],
    "cwt fft": lambda x: kp.cwt(x, [1, 2.5], "cmor1.5-1.0", axis=0, method="fft")[0],
    "mra": lambda x: kp.mra(x[:, 1], "db2", 2),
    "packets 2-D": lambda x: kp.WaveletPacket2D(x, "db2", "symmetric").get_level(2),
}


@pytest.mark.parametrize("dtype", [np.float64, np.float32])
@pytest.mark.parametrize("layout", ["fortran", "transposed", "stepped", "reversed"])
@pytest.mark.parametrize("call", sorted(CALLS))
def test_a_view_gives_the_bits_of_its_contiguous_copy(call, layout, dtype):
    view = _layouts(dtype)[layout]
    assert not view.flags.c_contiguous
    copy = np.ascontiguousarray(view)
    got, want = _flat(CALLS[call](view)), _flat(CALLS[call](copy))
    assert len(got) == len(want) > 0
    for g, w in zip(got, want):
        assert g.dtype == w.dtype
        assert g.tobytes() == w.tobytes(), call

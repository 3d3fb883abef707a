"""Shared pieces of the package's tests. They import the korvane found on
sys.path: ctest points PYTHONPATH at the build tree's package."""

import os

import numpy as np
import pytest


def pytest_configure(config):
    config.addinivalue_line("markers", "cluster: starts a Dask LocalCluster of worker processes")


def pytest_report_header(config):
    import korvane

    return "korvane %s from %s" % (korvane.__version__, os.path.dirname(korvane.__file__))


# The address-sanitizer build loads its runtime into an interpreter that was
# not built with it; what cannot work there (capping the address space,
# worker processes) is skipped.
sanitized = pytest.mark.skipif(os.environ.get("KORVANE_SANITIZED") == "1",
                               reason="not under the address sanitizer")


@pytest.fixture
def rng():
    return np.random.default_rng(20240611)


def assert_close(actual, expected, rtol=1e-12):
    """Equal to rtol relative to the largest magnitude of the expected values."""
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    assert actual.shape == expected.shape
    scale = max(float(np.max(np.abs(expected), initial=0.0)), np.finfo(float).tiny)
    err = float(np.max(np.abs(actual - expected), initial=0.0))
    assert err <= rtol * scale, "error %.3g relative to %.3g" % (err / scale, rtol)


def cxx_reference(command, signal, *args):
    """What the C++ interface gives for a request (python/tests/cxx_reference.cpp,
    which ctest names in KORVANE_PY_REFERENCE), as float64 values."""
    import subprocess
    import tempfile

    program = os.environ.get("KORVANE_PY_REFERENCE")
    if not program:
        pytest.skip("no C++ reference program (ctest names it in KORVANE_PY_REFERENCE)")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "signal.f64")
        np.asarray(signal, dtype="<f8").tofile(path)
        r = subprocess.run([program, command, path] + [repr(a) if isinstance(a, float) else str(a) for a in args],
                           capture_output=True, check=False)
    assert r.returncode == 0, r.stderr.decode()
    return np.frombuffer(r.stdout, dtype="<f8")

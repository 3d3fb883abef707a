"""An allocation that fails inside the library raises MemoryError, and the
interpreter goes on. Run in a child interpreter whose address space is capped
(the sanitizers reserve address space of their own, so their build skips it)."""

import os
import subprocess
import sys
import textwrap

from conftest import sanitized

CHILD = textwrap.dedent("""
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    import numpy as np
    import korvane

    def expect_memory_error(f):
        try:
            f()
        except MemoryError as e:
            return e
        raise AssertionError("no MemoryError")

    # 21 blocks of 2^23 values: 1.4 GiB of coefficients in one transform.
    expect_memory_error(lambda: korvane.swt(np.zeros(1 << 23), "db4", 20, trim_approx=True))
    # Two threads, each rule's transform 20 x 2^22 values (0.6 GiB): the
    # second cannot be had, and its signal is named.
    e = expect_memory_error(lambda: korvane.denoise.modwtshrink(np.zeros((2, 1 << 22)), "db4", level=19, workers=2))
    assert str(e) == "out of memory", str(e)
    assert e.__notes__[0].startswith("in signal "), e.__notes__
    assert np.allclose(korvane.waverec(korvane.wavedec(np.ones(64), "db2", level=2), "db2"), 1.0)
    print("ok")
""")


@sanitized
def test_allocation_failure_is_memory_error():
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    r = subprocess.run([sys.executable, "-c", CHILD], env=env, capture_output=True, text=True, timeout=300)
    assert r.returncode == 0 and r.stdout.strip() == "ok", r.stdout + r.stderr

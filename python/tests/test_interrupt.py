"""Long denoising calls stay interruptible: a progress callable sees the
share done and can cancel, and Ctrl-C (SIGINT) raises KeyboardInterrupt
promptly with no thread left running."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import korvane.denoise as kd


def _signal(n, seed=3):
    rng = np.random.default_rng(seed)
    t = np.arange(n)
    return 5 * np.sin(2 * np.pi * 0.37 * t) + np.sin(2 * np.pi * t / n * 7) + rng.standard_normal(n)


def test_progress_rises_to_one_and_leaves_the_result_alone():
    x = _signal(8192)
    seen = []
    y = kd.sureselect(x, progress=lambda share: seen.append(share))
    assert np.array_equal(y, kd.sureselect(x))
    assert seen and all(0.0 <= s <= 1.0 for s in seen)
    assert seen == sorted(seen)


def test_progress_returning_false_cancels_a_batch():
    x = np.stack([_signal(8192, s) for s in range(40)])
    calls = []

    def stop_soon(share):
        calls.append(share)
        return len(calls) < 2

    before = len(os.listdir("/proc/self/task"))
    with pytest.raises(kd.Cancelled):
        kd.sureselect(x, progress=stop_soon, workers=3)
    assert len(os.listdir("/proc/self/task")) == before  # the workers are joined
    # The package works on afterwards.
    assert kd.sureselect(x[0]).shape == (8192,)


@pytest.mark.skipif(os.environ.get("KORVANE_SANITIZED") == "1", reason="timing under the sanitizers")
def test_ctrl_c_raises_keyboard_interrupt_long_before_the_run_would_end():
    # A child process starts a long default denoise (the exact method over
    # 2^18 samples, tens of seconds) and reports when it has begun; SIGINT
    # then must end the call with KeyboardInterrupt well before it would end.
    code = textwrap.dedent("""
        import os, sys, threading, time
        import numpy as np
        import korvane.denoise as kd
        x = np.random.default_rng(1).standard_normal(2 ** 18) + np.sin(np.arange(2 ** 18) * 0.3) * 4
        print("start", flush=True)
        try:
            kd.sureselect(x, exact=True, workers=2)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted %d" % len(os.listdir("/proc/self/task")), flush=True)
            print("at %.6f" % time.monotonic(), flush=True)
    """)
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, env=os.environ.copy())
    assert child.stdout.readline().strip() == "start"
    time.sleep(1.0)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=60)
    lines = out.split()
    assert lines[:2] == ["interrupted", "1"], out
    # The call checks for a signal every 0.2 s or sooner; the bound leaves room
    # for a loaded machine and is still far below the run's own length.
    assert float(lines[3]) - sent < 2.0, out

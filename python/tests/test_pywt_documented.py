"""korvane.pywt run under the name `pywt` through the examples that
PyWavelets documents: those of its docstrings (python3-pywt's own help()
text) and the pages of its user guide (python-pywt-doc).

Each example of each docstring is run twice, once with `import pywt`
resolving to python3-pywt and once to korvane.pywt (sys.modules), and must
print what the docstring shows whenever it does so for PyWavelets itself.
Examples whose printed form depends on something other than the wavelets
(matplotlib's repr of its objects, say) fail alike under both and are not
held against us; an example that fails under korvane.pywt alone is a fault
of ours. korvane does not ship PyWavelets' image data sets: examples that
load one get python3-pywt's copy as their input."""

import doctest
import inspect
import os
import re
import sys
import warnings

import numpy as np
import pytest

import korvane.pywt as kp

os.environ.setdefault("MPLBACKEND", "Agg")
peer = pytest.importorskip("pywt")


def _documented():
    """(name, doctest) of every public object of python3-pywt whose docstring has examples."""
    finder = doctest.DocTestFinder(recurse=True, exclude_empty=True)
    found = {}
    for name in sorted(n for n in dir(peer) if not n.startswith("_")):
        obj = getattr(peer, name)
        if inspect.ismodule(obj):
            continue
        for t in finder.find(obj, name, globs={}):
            if t.examples and t.name not in found:
                found[t.name] = t
    return found


# The guide's pages as the documentation package installs them.
GUIDE = "/usr/share/doc/python-pywt-doc/html/_sources"


def _guide():
    found = {}
    parser = doctest.DocTestParser()
    for part in ("regression", "ref"):
        folder = os.path.join(GUIDE, part)
        if not os.path.isdir(folder):
            continue
        for page in sorted(os.listdir(folder)):
            path = os.path.join(folder, page)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if ">>>" in text:
                name = "%s/%s" % (part, page.split(".")[0])
                found[name] = parser.get_doctest(text, {}, name, path, 0)
    return found


DOCUMENTED = _documented()
DOCUMENTED.update(_guide())


class _Recorder(doctest.DocTestRunner):
    def __init__(self):
        super().__init__(optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS, verbose=False)
        self.failed = {}

    def report_failure(self, out, test, example, got):
        self.failed[test.examples.index(example)] = ("printed", example.source, example.want, got)

    def report_unexpected_exception(self, out, test, example, exc_info):
        self.failed[test.examples.index(example)] = ("raised", example.source, example.want,
                                                     "%s: %s" % (exc_info[0].__name__, exc_info[1]))


def _run(module, test):
    """The failing examples of `test` with `import pywt` giving `module`."""
    import copy

    saved = sys.modules.get("pywt")
    sys.modules["pywt"] = module
    borrowed = {}
    if module is kp:
        for name in ("camera", "ascent", "aero", "nino"):
            borrowed[name] = getattr(kp.data, name)
            setattr(kp.data, name, getattr(peer.data, name))
    t = copy.copy(test)
    t.globs = {"pywt": module, "np": np, "numpy": np}
    runner = _Recorder()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            runner.run(t, out=lambda s: None, clear_globs=True)
    finally:
        for name, f in borrowed.items():
            setattr(kp.data, name, f)
        if saved is None:
            del sys.modules["pywt"]
        else:
            sys.modules["pywt"] = saved
        try:
            import matplotlib.pyplot as plt

            plt.close("all")
        except ImportError:
            pass
    return runner.failed


def _alike(ours, theirs):
    if ours[0] != theirs[0]:
        return False
    if ours[0] == "raised":
        return ours[3].split(":")[0] == theirs[3].split(":")[0]
    at = re.compile(r" at 0x[0-9a-f]+")
    return at.sub("", ours[3]) == at.sub("", theirs[3])


def test_docstrings_were_found():
    # The examples of the transforms must be there for the rest to mean anything.
    for name in ("dwt", "idwt", "wavedec", "waverec", "dwt2", "wavedecn", "threshold", "cwt", "Wavelet.wavefun"):
        assert name in DOCUMENTED, name


@pytest.mark.parametrize("name", sorted(DOCUMENTED))
def test_documented_examples(name):
    test = DOCUMENTED[name]
    theirs = _run(peer, test)
    ours = _run(kp, test)
    # Where PyWavelets itself does not print what its documentation shows
    # (NumPy's printing has changed since, say), korvane.pywt must print
    # what PyWavelets prints.
    ours_only = {i: f for i, f in ours.items() if i not in theirs or not _alike(f, theirs[i])}
    assert not ours_only, "\n".join(
        "example %d %s:\n%s  expected: %s\n  got: %s" % (i, kind, src, want.strip(), got.strip())
        for i, (kind, src, want, got) in sorted(ours_only.items()))

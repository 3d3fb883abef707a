#!/usr/bin/env bash
# The Python package of an installed tree: `cmake --install` into a scratch
# prefix, then the system interpreter imports korvane from there alone (not
# from the build tree) with the installed libkorvane, and the directory it
# went to is one the interpreter searches for the real prefix.
# usage: check_install.sh <python> <build dir> <site dir relative to the prefix> <configured prefix>
set -euo pipefail
python=$1
build=$2
site=$3
configured_prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > /dev/null
[ -f "$prefix/$site/korvane/__init__.py" ] || { echo "korvane not installed in $prefix/$site"; exit 1; }

cd "$work"
env -u PYTHONPATH -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1 "$python" - "$prefix" <<'PY'
import os, sys
import numpy as np
import korvane, korvane.denoise
prefix = os.path.realpath(sys.argv[1])
assert os.path.realpath(korvane.__file__).startswith(prefix + os.sep), korvane.__file__
x = np.cos(np.arange(256) / 7.0)
c = korvane.wavedec(x, "db4", level=3)
assert np.allclose(korvane.waverec(c, "db4")[:256], x, atol=1e-10)
korvane.denoise.visushrink(x, level=3)
libs = [line.split()[-1] for line in open("/proc/self/maps") if "libkorvane.so" in line]
assert libs and all(os.path.realpath(p).startswith(prefix + os.sep) for p in libs), libs
import korvane.pywt  # pywt.data's ECG record is a data file of the package
assert korvane.pywt.data.ecg().shape == (1024,)
PY

# Where a default install goes: a directory on the interpreter's own path.
case "$configured_prefix" in
  /usr|/usr/local)
    env -u PYTHONPATH "$python" -c 'import sys; sys.exit(0 if sys.argv[1] in sys.path else 1)' \
      "$configured_prefix/$site" || { echo "$configured_prefix/$site is not on the path of $python"; exit 1; } ;;
esac
echo "python install ok"

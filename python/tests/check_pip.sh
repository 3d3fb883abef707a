#!/usr/bin/env bash
# `pip install --no-build-isolation --no-index .` in a virtual environment
# made with --system-site-packages, offline: a copy of the source tree is
# built and installed, and the environment's interpreter imports korvane
# from its own site-packages with the libkorvane the wheel carries.
# usage: check_pip.sh <python> <source dir>
set -euo pipefail
python=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/env"
(cd "$work/src" && PIP_CONFIG_FILE=/dev/null "$work/env/bin/pip" install --no-build-isolation --no-index \
   --no-cache-dir --disable-pip-version-check -q .) > "$work/pip.log" 2>&1 \
  || { cat "$work/pip.log"; echo "pip install failed"; exit 1; }

cd "$work"
env -u PYTHONPATH -u LD_LIBRARY_PATH PYTHONDONTWRITEBYTECODE=1 "$work/env/bin/python" - "$work/env" <<'PY'
import os, sys
import numpy as np
import korvane, korvane.denoise
env = os.path.realpath(sys.argv[1])
package = os.path.dirname(os.path.realpath(korvane.__file__))
assert package.startswith(env + os.sep), package
x = np.cos(np.arange(256) / 7.0)
assert np.allclose(korvane.waverec(korvane.wavedec(x, "sym4", level=3), "sym4")[:256], x, atol=1e-10)
korvane.denoise.sureshrink(x, level=3)
libs = {os.path.realpath(line.split()[-1]) for line in open("/proc/self/maps") if "libkorvane.so" in line}
assert libs == {os.path.join(package, "libkorvane.so.1")}, libs
import korvane.pywt  # pywt.data's ECG record is a data file of the package
assert korvane.pywt.data.ecg().shape == (1024,)
PY
echo "pip install ok"

#!/usr/bin/python3
"""Writes tests/data/ndmodes_fixtures.txt: the decimated transforms with
every extension mode, the n-dimensional transforms and the helpers, as
PyWavelets (Debian's python3-pywt) computes them, for tests/api/test_modes_nd.cpp.

Inputs are exact in both languages: x[i] = ((i * 7919 + 13) % 1009) / 1009 - 0.5
over the C-order flat index i. Each result array is one line:
  <case id> <array name> <shape, dims joined by 'x'> <c1> <c2> <s>
with c1 = sum (1 + (i % 7) / 7) v[i], c2 = sum ((31 i % 17) - 8) v[i],
s = sum |v[i]| (its scale). Run: /usr/bin/python3 tools/ndmodes_fixtures.py
"""
import sys
import warnings

import numpy as np
import pywt

warnings.simplefilter("ignore")
WAVELETS = ["haar", "db2", "db5", "sym4", "coif2", "bior3.5", "rbio2.2", "dmey"]
ND_WAVELETS = ["haar", "db2", "sym4", "bior3.5"]
MODES = ["zero", "constant", "symmetric", "reflect", "periodic", "smooth", "antisymmetric", "antireflect",
         "periodization"]
out = []


def signal(shape):
    n = int(np.prod(shape))
    i = np.arange(n, dtype=np.int64)
    return (((i * 7919 + 13) % 1009) / 1009.0 - 0.5).reshape(shape)


def emit(case, name, v):
    v = np.asarray(v, dtype=float)
    f = v.ravel()
    i = np.arange(f.size)
    w1 = 1.0 + (i % 7) / 7.0
    w2 = ((31 * i) % 17) - 8.0
    shape = "x".join(str(s) for s in v.shape) if v.ndim else "0"
    out.append("%s %s %s %.17g %.17g %.17g" % (case, name, shape, np.dot(w1, f), np.dot(w2, f), np.abs(f).sum()))


def hangs(n, m):
    # PyWavelets 1.1 loops forever on one sample with these two
    return n == 1 and m in ("reflect", "antireflect")


# one level, 1-D: dwt, idwt with both bands and with either one absent
for w in WAVELETS:
    for n in [1, 2, 3, 4, 5, 7, 8, 13, 16]:
        x = signal((n,))
        for m in MODES:
            if hangs(n, m):
                continue
            c = "dwt/%s/%s/%d" % (w, m, n)
            a, d = pywt.dwt(x, w, m)
            emit(c, "a", a)
            emit(c, "d", d)
            emit(c, "idwt", pywt.idwt(a, d, w, m))
            emit(c, "idwt_a", pywt.idwt(a, None, w, m))
            emit(c, "idwt_d", pywt.idwt(None, d, w, m))

# multilevel 1-D: wavedec at every level 1 .. max, waverec with the coarsest detail halved
for w in WAVELETS:
    for n in [67, 128, 255]:
        x = signal((n,))
        top = max(1, pywt.dwt_max_level(n, pywt.Wavelet(w).dec_len))
        for m in MODES:
            for level in range(1, top + 1):
                c = "wavedec/%s/%s/%d/%d" % (w, m, n, level)
                cs = pywt.wavedec(x, w, m, level=level)
                for j, b in enumerate(cs):
                    emit(c, "c%d" % j, b)
                cs[1] = cs[1] * 0.5
                emit(c, "waverec", pywt.waverec(cs, w, m))

# pad
for n in [2, 3, 8]:
    x = signal((n,))
    for m in MODES:
        if hangs(n, m):
            continue
        for before, after in [(0, 0), (2, 5), (10, 13)]:
            if m in ("periodic", "periodization") and max(before, after) > n:
                continue   # PyWavelets 1.1's periodic pad is not periodic past one period
            try:
                p = pywt.pad(x, (before, after), m)
            except (IndexError, ValueError):
                continue   # PyWavelets 1.1's smooth pad fails on a zero width
            emit("pad/%s/%d/%d/%d" % (m, n, before, after), "p", p)
xp = signal((3, 4))
for m in MODES:
    emit("pad2/%s" % m, "p", pywt.pad(xp, ((1, 2), (3, 1)), m))

# downcoef / upcoef
for w in ["haar", "db2", "sym4", "bior3.5"]:
    x = signal((13,))
    for part in "ad":
        for level in [1, 2, 3]:
            for m in ["zero", "symmetric", "periodization", "smooth"]:
                emit("downcoef/%s/%s/%d/%s" % (w, part, level, m), "v", pywt.downcoef(part, x, w, m, level))
            for take in [0, 13]:
                emit("upcoef/%s/%s/%d/%d" % (w, part, level, take), "v",
                     pywt.upcoef(part, x[:5], w, level=level, take=take))

ND_SHAPES = {"2": (9, 12), "3": (5, 6, 7), "4": (3, 4, 5, 4), "s": (1, 6, 5)}
ND_AXES = {"all": None, "last": (-1,), "rev": (-1, 0)}


def axes_text(a):
    return "all" if a is None else ",".join(str(v) for v in a)


# one level n-D: dwtn, idwtn with every band and with one band absent
for sk, shape in ND_SHAPES.items():
    x = signal(shape)
    for w in ND_WAVELETS + ["dmey"]:
        for m in MODES:
            for ak, axes in ND_AXES.items():
                if sk != "3" and ak != "all":
                    continue
                if sk == "s" and hangs(1, m):
                    continue
                if sk == "4" and w == "dmey":
                    continue   # 62 taps over axes of 3 to 5: a million values a band, summed in other orders
                c = "dwtn/%s/%s/%s/%s" % ("x".join(map(str, shape)), w, m, axes_text(axes))
                b = pywt.dwtn(x, w, m, axes=axes)
                for k in sorted(b):
                    emit(c, k, b[k])
                emit(c, "idwtn", pywt.idwtn(b, w, m, axes=axes))
                drop = sorted(b)[1]
                b2 = dict(b)
                del b2[drop]
                emit(c, "idwtn_no_" + drop, pywt.idwtn(b2, w, m, axes=axes))

# dwt2 on a 3-D array along axes (0, 2)
x = signal((5, 6, 7))
for m in MODES:
    c = "dwt2/%s" % m
    cA, (cH, cV, cD) = pywt.dwt2(x, "db2", m, axes=(0, 2))
    for k, v in zip(["a", "h", "v", "d"], [cA, cH, cV, cD]):
        emit(c, k, v)
    emit(c, "idwt2", pywt.idwt2((cA, (cH, None, cD)), "db2", m, axes=(0, 2)))

# multilevel n-D
ML_SHAPES = [(17, 24), (9, 10, 11), (5, 6, 7, 8)]
for shape in ML_SHAPES:
    x = signal(shape)
    for w in ND_WAVELETS:
        top = max(1, pywt.dwtn_max_level(shape, w))
        for m in MODES:
            for level in range(1, top + 1):
                c = "wavedecn/%s/%s/%s/%d" % ("x".join(map(str, shape)), w, m, level)
                cs = pywt.wavedecn(x, w, m, level=level)
                emit(c, "approx", cs[0])
                for j, det in enumerate(cs[1:]):
                    for k in sorted(det):
                        emit(c, "%d%s" % (j, k), det[k])
                cs[1] = {k: v * 0.5 for k, v in cs[1].items()}
                del cs[-1][sorted(cs[-1])[0]]
                emit(c, "waverecn", pywt.waverecn(cs, w, m))
# per-axis wavelets and modes
x = signal((9, 10, 11))
PW = ["db2", "haar", "sym4"]
PM = ["zero", "smooth", "periodization"]
for level in [1, 2]:
    c = "wavedecn_axes/%d" % level
    cs = pywt.wavedecn(x, PW, PM, level=level, axes=(2, 0, 1))
    emit(c, "approx", cs[0])
    for j, det in enumerate(cs[1:]):
        for k in sorted(det):
            emit(c, "%d%s" % (j, k), det[k])
    emit(c, "waverecn", pywt.waverecn(cs, PW, PM, axes=(2, 0, 1)))

# fully separable
for shape in [(17, 24), (9, 10, 11)]:
    x = signal(shape)
    for w in ["haar", "db2", "bior3.5"]:
        for m in ["zero", "symmetric", "periodization", "antireflect"]:
            c = "fswavedecn/%s/%s/%s" % ("x".join(map(str, shape)), w, m)
            r = pywt.fswavedecn(x, w, m)
            emit(c, "coeffs", r.coeffs)
            out.append("%s levels %s" % (c, ",".join(str(v) for v in r.levels)))
            r.coeffs[...] = r.coeffs * (1.0 + 0.25 * signal(r.coeffs.shape))
            emit(c, "fswaverecn", pywt.fswaverecn(r))

# stationary n-D
for shape in [(16, 8), (8, 8, 4), (32,)]:
    x = signal(shape)
    for w in ND_WAVELETS:
        top = min(pywt.swt_max_level(s) for s in shape)
        for level in range(1, top + 1):
            for norm in [False, True]:
                if norm and w == "bior3.5":
                    continue
                c = "swtn/%s/%s/%d/%d" % ("x".join(map(str, shape)), w, level, int(norm))
                cs = pywt.swtn(x, w, level, norm=norm)
                for j, lev in enumerate(cs):
                    for k in sorted(lev):
                        emit(c, "%d%s" % (j, k), lev[k])
                # an inverse of coefficients that no forward gives
                cs = [{k: v * (1.0 + 0.25 * signal(v.shape)) for k, v in lev.items()} for lev in cs]
                emit(c, "iswtn", pywt.iswtn(cs, w, norm=norm))

# helpers
for n in [1, 2, 3, 5, 6, 7, 100, 1023, 1024]:
    for L in [2, 4, 10, 62]:
        out.append("max_level/%d/%d v %d" % (n, L, pywt.dwt_max_level(n, L)))
        for m in MODES:
            out.append("coeff_len/%d/%d/%s v %d" % (n, L, m, pywt.dwt_coeff_len(n, L, m)))

path = sys.argv[1] if len(sys.argv) > 1 else "tests/data/ndmodes_fixtures.txt"
with open(path, "w") as f:
    f.write("# made by tools/ndmodes_fixtures.py with PyWavelets %s\n" % pywt.__version__)
    f.write("\n".join(out) + "\n")
print(path, len(out), "lines")

"""The peers of the robustness suite over their grids of settings, cached.

    pywt        PyWavelets' wavedec/waverec (periodization and symmetric) with
                rules written here from their formulas: universal soft and hard
                (sigma = median(|d_1|) / 0.6745 for every level), SureShrink's
                hybrid SURE threshold level by level with that sigma, and the
                same with each level's own sigma (level-dependent noise).
    skimage     scikit-image's denoise_wavelet, BayesShrink and VisuShrink,
                alone and cycle-spun over 8 shifts (cycle_spin, max_shifts=7).
    waveslim    R: dwt + universal (hard, soft), SURE (soft), and the
                modwt's universal soft (tools/robust_suite_peers.R).
    wavethresh  R: wd + threshold(policy = "sure", by.level = TRUE), universal
                (soft, hard) and cross-validation ("cv") on the k finest levels.

A signal-cell's result is {setting: MSE averaged over the replicates}; it is
cached as JSON under the cache directory, one file per peer and signal-cell
(the file name holds the replicates, the seed and whether held out), so that
a second run reads instead of computing.
"""

import json
import multiprocessing
import os
import subprocess
import tempfile
import warnings

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- PyWavelets -----------------------------------------------------------------------------------------------------


def _sure_threshold(x):
    """Per row of x (already divided by sigma): SureShrink's hybrid threshold (Donoho and Johnstone 1995), the SURE
    minimiser over [0, sqrt(2 ln m)] unless the row is sparse, then sqrt(2 ln m)."""
    rows, m = x.shape
    universal = np.sqrt(2.0 * np.log(m))
    a = np.sort(np.abs(x), axis=1)
    a2 = a * a
    cs = np.cumsum(a2, axis=1)
    k = np.arange(m)
    # SURE(t = a_k) = m - 2 #{|x| <= t} + sum min(x^2, t^2).
    risk = m - 2.0 * (k + 1) + cs + (m - k - 1) * a2
    risk = np.where(a <= universal, risk, np.inf)
    best = np.argmin(risk, axis=1)
    t = a[np.arange(rows), best]
    t = np.where(risk[np.arange(rows), best] < m, t, 0.0)  # SURE(0) = m
    t = np.where(np.isfinite(risk[np.arange(rows), best]), t, universal)
    # Sparse rows (little energy beyond the noise's) take the universal threshold.
    s2 = (np.sum(a2, axis=1) - m) / m
    sparse = s2 <= np.log2(m) ** 1.5 / np.sqrt(m)
    return np.where(sparse, universal, t)


def _mad(d):
    return np.median(np.abs(d), axis=-1) / 0.6745


def _pywt_settings(n):
    import pywt
    out = []
    for w in ("haar", "db4", "sym4", "sym8", "coif3"):
        flen = pywt.Wavelet(w).dec_len
        for mode in ("periodization", "symmetric"):
            for level in range(2, 8):
                if level > pywt.dwt_max_level(n, flen):
                    continue
                for rule in ("universal soft", "universal hard", "sure", "sure level sigma"):
                    out.append((w, mode, level, rule))
    return out


def run_pywt(x, y):
    import pywt
    n = y.shape[1]
    res = {}
    cache = {}
    for (w, mode, level, rule) in _pywt_settings(n):
        key = (w, mode, level)
        if key not in cache:
            cache[key] = pywt.wavedec(y, w, mode=mode, level=level, axis=-1)
        coeffs = cache[key]
        sigma = np.maximum(_mad(coeffs[-1]), 1e-300)[:, None]
        new = [coeffs[0]]
        for d in coeffs[1:]:
            if rule.startswith("universal"):
                t = sigma * np.sqrt(2.0 * np.log(n))
                mode_t = "soft" if rule.endswith("soft") else "hard"
                new.append(_threshold(d, t, mode_t))
            else:
                s = sigma if rule == "sure" else np.maximum(_mad(d), 1e-300)[:, None]
                t = _sure_threshold(d / s)[:, None] * s
                new.append(_threshold(d, t, "soft"))
        est = pywt.waverec(new, w, mode=mode, axis=-1)[:, :n]
        res["%s %s J=%d %s" % (w, mode[:3], level, rule)] = float(np.mean((est - x[None, :]) ** 2))
    return res


def _threshold(d, t, mode):
    if mode == "soft":
        return np.sign(d) * np.maximum(np.abs(d) - t, 0.0)
    return np.where(np.abs(d) > t, d, 0.0)


# ---- scikit-image ---------------------------------------------------------------------------------------------------


def run_skimage(x, y):
    from skimage.restoration import cycle_spin, denoise_wavelet
    res = {}
    for w in ("db4", "sym8", "haar"):
        for levels in (None, 3, 5):
            for method in ("BayesShrink", "VisuShrink"):
                kw = dict(wavelet=w, method=method, mode="soft", rescale_sigma=True, wavelet_levels=levels,
                          channel_axis=None)
                for spin in (False, True):
                    total = 0.0
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore")
                        for row in y:
                            if spin:
                                est = cycle_spin(row, func=denoise_wavelet, max_shifts=7, func_kw=kw, channel_axis=None)
                            else:
                                est = denoise_wavelet(row, **kw)
                            total += float(np.mean((est - x) ** 2))
                    res["%s levels=%s %s%s" % (w, levels or "default", method, " cycle-spun 8" if spin else "")] = \
                        total / len(y)
    return res


# ---- R --------------------------------------------------------------------------------------------------------------


def r_available(peer):
    try:
        r = subprocess.run(["Rscript", "-e", "library(%s)" % peer], capture_output=True, check=False)
    except FileNotFoundError:
        return False
    return r.returncode == 0


def run_r(peer, x, y):
    rows, n = y.shape
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.bin"), os.path.join(d, "out.tsv")
        np.concatenate([[rows, n], y.ravel(), np.tile(x, rows)]).astype("<f8").tofile(src)
        subprocess.run(["Rscript", os.path.join(HERE, "robust_suite_peers.R"), peer, src, dst], check=True,
                       capture_output=True)
        with open(dst) as f:
            names = f.readline().rstrip("\n").split("\t")
            values = np.loadtxt(f, ndmin=2)
    out = {}
    for j, name in enumerate(names):
        col = values[:, j]
        if np.all(np.isfinite(col)):
            out[name] = float(np.mean(col))
    return out


RUNNERS = {"pywt": run_pywt, "skimage": run_skimage,
           "waveslim": lambda x, y: run_r("waveslim", x, y), "wavethresh": lambda x, y: run_r("wavethresh", x, y)}

# ---- the cache ------------------------------------------------------------------------------------------------------


def cache_path(cache, peer, cell, reps, seed, held_out):
    family, n, snr, noise = cell
    return os.path.join(cache, peer, "%s_n%d_snr%g_%s_r%d_s%d%s.json" % (
        family, n, snr, noise, reps, seed, "_held" if held_out else ""))


_job_config = {}


def _job(item):
    peer, cell = item
    import robust_suite
    reps, seed, held_out, cache = (_job_config[k] for k in ("reps", "seed", "held_out", "cache"))
    x, y = robust_suite.cell_data(*cell, reps, seed, held_out)
    res = RUNNERS[peer](x, y)
    path = cache_path(cache, peer, cell, reps, seed, held_out)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "w") as f:
        json.dump(res, f)
    os.replace(tmp, path)
    return peer, cell, res


def results(peers, cells, reps, seed, held_out, cache, run=True, processes=4, progress=True):
    """{peer: {"family|n|snr|noise": {setting: mse}}} for the signal-cells found in the cache or run now."""
    import robust_suite
    out = {p: {} for p in peers}
    todo = []
    for peer in peers:
        for cell in cells:
            path = cache_path(cache, peer, cell, reps, seed, held_out)
            if os.path.exists(path):
                with open(path) as f:
                    out[peer][robust_suite.cell_key(*cell)] = json.load(f)
            elif run:
                todo.append((peer, cell))
    missing_r = [p for p in ("waveslim", "wavethresh") if any(t[0] == p for t in todo) and not r_available(p)]
    if missing_r:
        print("robust_suite: R's %s not found; install them with apt-get install r-base-core %s "
              "(their cells are left out)" % (" and ".join(missing_r), " ".join("r-cran-" + p for p in missing_r)))
        todo = [t for t in todo if t[0] not in missing_r]
    if todo:
        _job_config.update(reps=reps, seed=seed, held_out=held_out, cache=cache)
        # The slowest first, so that the pool's tail is short.
        weight = {"skimage": 4, "wavethresh": 3, "waveslim": 2, "pywt": 1}
        todo.sort(key=lambda t: -t[1][1] * weight[t[0]])
        ctx = multiprocessing.get_context("fork")
        with ctx.Pool(processes) as pool:
            for i, (peer, cell, res) in enumerate(pool.imap_unordered(_job, todo), 1):
                out[peer][robust_suite.cell_key(*cell)] = res
                if progress and (i % 50 == 0 or i == len(todo)):
                    print("robust_suite: peers %d of %d signal-cells" % (i, len(todo)), flush=True)
    return out

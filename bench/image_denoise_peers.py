"""The data and the peer figures of bench_image_denoise.

Loads scikit-image's 512 x 512 camera image (scaled to [0, 1]) at run time,
adds Gaussian noise of sigma 0.1 from NumPy's default_rng(0), writes both
images to DIR as raw little-endian float64 in row order (clean.f64,
noisy.f64), then times scikit-image's own wavelet denoisers on the noisy
image and prints one line per peer:

    peer<TAB>name<TAB>PSNR dB<TAB>PSNR dB clipped to [0, 1]<TAB>median ms

Usage: /usr/bin/python3 image_denoise_peers.py DIR [ROUNDS]
"""
import os
import statistics
import sys
import time

import numpy as np
from skimage import data, img_as_float
from skimage.restoration import cycle_spin, denoise_wavelet


def psnr(a, clean):
    return 10 * np.log10(1.0 / np.mean((a - clean) ** 2))


def timed(f, rounds):
    times, out = [], None
    for _ in range(rounds):
        t = time.perf_counter()
        out = f()
        times.append((time.perf_counter() - t) * 1e3)
    return out, statistics.median(times)


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    clean = img_as_float(data.camera())
    noisy = clean + 0.1 * np.random.default_rng(0).standard_normal(clean.shape)
    clean.astype("<f8").tofile(os.path.join(folder, "clean.f64"))
    noisy.astype("<f8").tofile(os.path.join(folder, "noisy.f64"))
    print(f"image\t{clean.shape[0]}\t{clean.shape[1]}\t{psnr(noisy, clean):.4f}", flush=True)

    bayes = dict(method="BayesShrink", mode="soft", rescale_sigma=True)
    peers = [
        ("scikit-image denoise_wavelet BayesShrink soft", lambda: denoise_wavelet(noisy, **bayes), rounds),
        ("scikit-image cycle_spin (16 shifts) of it, one worker",
         lambda: cycle_spin(noisy, func=denoise_wavelet, max_shifts=3, func_kw=bayes, num_workers=1),
         max(1, rounds // 2)),
        ("scikit-image cycle_spin (16 shifts) of it, default workers",
         lambda: cycle_spin(noisy, func=denoise_wavelet, max_shifts=3, func_kw=bayes),
         max(1, rounds // 2)),
    ]
    for name, f, n in peers:
        out, ms = timed(f, n)
        print(f"peer\t{name}\t{psnr(out, clean):.4f}\t{psnr(np.clip(out, 0, 1), clean):.4f}\t{ms:.1f}",
              flush=True)


if __name__ == "__main__":
    main()

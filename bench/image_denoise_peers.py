"""The data and the peer figures of bench_image_denoise.

Loads scikit-image's 512 x 512 camera image (scaled to [0, 1]) at run time,
adds Gaussian noise of sigma 0.1 from NumPy's default_rng(0), writes both
images to DIR as raw little-endian float64 in row order (clean.f64,
noisy.f64), then times scikit-image's own wavelet denoisers on the noisy
image and prints one line per peer:

    peer<TAB>name<TAB>PSNR dB<TAB>PSNR dB clipped to [0, 1]<TAB>median ms

Usage: /usr/bin/python3 image_denoise_peers.py DIR [ROUNDS]

It does the same for a colour photograph (astronaut, 512 x 512 x 3,
interleaved: colour_clean.f64, colour_noisy.f64, a line "colour ROWS COLS
PSNR"; peer names start with "colour:") and for a 128^3 phantom
(volume_clean.f64, volume_noisy.f64, a line "volume DEPTH ROWS COLS PSNR";
peer names start with "volume:"), both at sigma 0.1.

With --suite (and the korvane package importable, e.g. PYTHONPATH=
build/release/python), it instead runs the library's image denoiser beside
scikit-image on a family of images in one process, each timed best of 3
(one thread each), and prints Markdown tables: grey photographs, line
art, smooth images and textures (scikit-image's and synthetic ones) at
sigma 0.1, 25/255 and, for the textures, at 0.02 and 0.05 (with and without
the window stage, dct_stage), against
cycle_spin(denoise_wavelet(..., method="BayesShrink"), max_shifts=3); and
colour photographs at sigma 0.1 through each colour transform against
cycle_spin(denoise_wavelet(..., channel_axis=-1, convert2ycbcr=True,
method="BayesShrink"), max_shifts=3). Outputs are clipped to [0, 1] (ours
through value_range) before the PSNR. Noise from default_rng(SEED), SEED
given after --suite (default 2027).

    PYTHONPATH=build/release/python /usr/bin/python3 bench/image_denoise_peers.py --suite [SEED]

With --noise [SEED] (korvane importable the same way) it reads the noise
level of many grey images (scikit-image's photographs and textures, and
sine gratings at several angles and frequencies) at sigma 0.01, 0.02, 0.05,
0.1 and 0.2, and prints per cell the estimate over the true sigma, the
default's PSNR gain over the noisy image and over cycle-spun BayesShrink,
and the time of estimate_image_noise at 512 x 512 (best of 20).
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


def best_of(f, rounds=3):
    best, out = None, None
    for _ in range(rounds):
        t = time.perf_counter()
        out = f()
        ms = (time.perf_counter() - t) * 1e3
        best = ms if best is None else min(best, ms)
    return out, best


def textures(n=512):
    """Synthetic textures whose finest scale holds signal everywhere."""
    i, k = np.mgrid[0:n, 0:n]
    return {
        "checkerboard of 1 pixel": 0.5 + 0.4 * ((i + k) % 2 * 2 - 1),
        "diagonal grating 0.9 pi": 0.5 + 0.4 * np.cos(np.pi * 0.9 * (i + k)),
        "three fine gratings": 0.5 + 0.15 * (np.cos(np.pi * 0.85 * k) + np.cos(np.pi * 0.9 * i)
                                             + np.cos(np.pi * 0.95 * (i + k))),
        "horizontal grating 0.8 pi": 0.5 + 0.4 * np.cos(np.pi * 0.8 * k),
        "flat (constant 0.5)": np.full((n, n), 0.5),
    }


def suite(seed):
    import korvane.denoise as kd
    from skimage.color import rgb2gray
    from skimage.data import shepp_logan_phantom, binary_blobs
    grey = {
        "camera": data.camera(), "astronaut (grey)": rgb2gray(data.astronaut()), "moon": data.moon(), "coins": data.coins(), "clock": data.clock(),
        "cell": data.cell(), "page (text)": data.page(), "text": data.text(),
        "binary blobs (line art)": binary_blobs(512, seed=1).astype(float),
        "horse (silhouette)": data.horse().astype(float),
        "Shepp-Logan phantom (smooth)": shepp_logan_phantom(),
        "brick": data.brick(), "grass": data.grass(), "gravel": data.gravel(), "checkerboard": data.checkerboard(),
    }
    grey = {name: img_as_float(v) for name, v in grey.items()}
    tex = textures()
    bayes = dict(method="BayesShrink", mode="soft", rescale_sigma=True)
    rng = np.random.default_rng(seed)

    def grey_row(name, clean, sigma):
        noisy = clean + sigma * rng.standard_normal(clean.shape)
        ours, t_ours = best_of(lambda: kd.denoise_image(noisy, value_range=(0, 1)))
        staged, t_staged = best_of(lambda: kd.denoise_image(noisy, value_range=(0, 1), dct_stage=True))
        peer, t_peer = best_of(lambda: np.clip(cycle_spin(noisy, func=denoise_wavelet, max_shifts=3, func_kw=bayes,
                                                          num_workers=1), 0, 1))
        q0, q1, q2, q3 = psnr(noisy, clean), psnr(ours, clean), psnr(peer, clean), psnr(staged, clean)
        print(f"| {name} | {sigma:.4g} | {q0:.2f} | {q1:.2f} | {t_ours:.1f} | {q2:.2f} | {t_peer:.0f} | "
              f"{q1 - q2:+.2f} | {t_peer / t_ours:.1f} | {q3:.2f} | {t_staged:.1f} | {q3 - q2:+.2f} | "
              f"{t_peer / t_staged:.1f} |", flush=True)

    head = ("| image | sigma | noisy dB | ours dB | ours ms | cycle-spun BayesShrink dB | its ms | gain dB "
            "| speed-up | dct_stage dB | its ms | its gain dB | its speed-up |\n"
            "|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    print("Grey images (ours: denoise_image defaults, value_range (0, 1))\n\n" + head)
    for sigma in (0.1, 25 / 255):
        for name, clean in grey.items():
            grey_row(name, clean, sigma)
    print("\nTextures at low noise\n\n" + head)
    for sigma in (0.02, 0.05, 0.1):
        for name, clean in list(tex.items()) + [(n, grey[n]) for n in ("brick", "grass", "gravel")]:
            grey_row(name, clean, sigma)

    print("\nColour images, sigma 0.1 (ours: denoise_image(img, channel_axis=-1, value_range=(0, 1)))\n")
    print("| image | noisy dB | opponent dB | ms | ycbcr dB | none dB | anchor dB | anchor ms | gain dB | speed-up "
          "| dct_stage dB | its ms |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name in ("astronaut", "coffee", "chelsea", "rocket", "immunohistochemistry"):
        clean = img_as_float(getattr(data, name)())
        noisy = clean + 0.1 * rng.standard_normal(clean.shape)
        res = {}
        for ct in ("opponent", "ycbcr", "none"):
            out, ms = best_of(lambda: kd.denoise_image(noisy, channel_axis=-1, color_transform=ct, value_range=(0, 1)))
            res[ct] = (psnr(out, clean), ms)
        anchor, t_anchor = best_of(lambda: np.clip(cycle_spin(
            noisy, func=denoise_wavelet, max_shifts=3, channel_axis=-1, num_workers=1,
            func_kw=dict(channel_axis=-1, convert2ycbcr=True, **bayes)), 0, 1))
        qa = psnr(anchor, clean)
        staged, t_staged = best_of(lambda: kd.denoise_image(noisy, channel_axis=-1, value_range=(0, 1),
                                                            dct_stage=True))
        print(f"| {name} | {psnr(noisy, clean):.2f} | {res['opponent'][0]:.2f} | {res['opponent'][1]:.1f} | "
              f"{res['ycbcr'][0]:.2f} | {res['none'][0]:.2f} | {qa:.2f} | {t_anchor:.0f} | "
              f"{res['opponent'][0] - qa:+.2f} | {t_anchor / res['opponent'][1]:.1f} | {psnr(staged, clean):.2f} | "
              f"{t_staged:.1f} |", flush=True)


def phantom(n=128):
    """A smooth n^3 phantom with edges: two balls, a box and a sine ramp."""
    z, y, x = np.mgrid[0:n, 0:n, 0:n] / n
    ball = (x - .5) ** 2 + (y - .5) ** 2 + (z - .5) ** 2 < 0.16
    clean = 0.3 * ball + 0.3 * ((x - .4) ** 2 + (y - .55) ** 2 + (z - .45) ** 2 < 0.04)
    clean += 0.2 * ((abs(x - .65) < .1) & (abs(y - .35) < .12) & (abs(z - .6) < .08))
    clean += 0.2 * (0.5 + 0.5 * np.sin(4 * np.pi * x)) * ball
    return np.clip(clean, 0, 1)


def volume_rows(seed):
    """A 128^3 smooth phantom with edges at sigma 0.1: denoise_volume beside
    denoise_wavelet on the 3-D array."""
    import korvane.denoise as kd
    clean = phantom()
    noisy = clean + 0.1 * np.random.default_rng(seed).standard_normal(clean.shape)
    ours, t_ours = best_of(lambda: kd.denoise_volume(noisy, transform="modwt", value_range=(0, 1)))
    spun, t_spun = best_of(lambda: kd.denoise_volume(noisy, transform="dwt", diagonal_shifts=False,
                                                     value_range=(0, 1)))
    diag, t_diag = best_of(lambda: kd.denoise_volume(noisy, value_range=(0, 1)))
    peer, t_peer = best_of(lambda: np.clip(denoise_wavelet(noisy, method="BayesShrink", mode="soft",
                                                           rescale_sigma=True), 0, 1))
    print("\nVolume, 128^3 phantom, sigma 0.1\n")
    print("| noisy dB | ours (modwt) dB | ms | ours (dwt, 2^3 shifts) dB | ms | ours (default: dwt, 2 diagonal shifts) dB | ms "
          "| denoise_wavelet 3-D dB | its ms |")
    print("|---|---|---|---|---|---|---|---|---|")
    print(f"| {psnr(noisy, clean):.2f} | {psnr(ours, clean):.2f} | {t_ours:.0f} | {psnr(spun, clean):.2f} | "
          f"{t_spun:.0f} | {psnr(diag, clean):.2f} | {t_diag:.0f} | {psnr(peer, clean):.2f} | {t_peer:.0f} |",
          flush=True)


def noise_rows(seed):
    import korvane.denoise as kd
    from skimage.color import rgb2gray
    grey = {
        "camera": data.camera(), "astronaut (grey)": rgb2gray(data.astronaut()),
        "coffee (grey)": rgb2gray(data.coffee()), "coins": data.coins(), "moon": data.moon(), "page": data.page(),
        "text": data.text(), "brick": data.brick(), "grass": data.grass(), "gravel": data.gravel(),
        "rocket (grey)": rgb2gray(data.rocket()), "chelsea (grey)": rgb2gray(data.chelsea()),
        "horse": data.horse().astype(float),
    }
    grey = {name: img_as_float(v).astype(float) for name, v in grey.items()}
    i, k = np.mgrid[0:512, 0:512]
    for angle in (0, 30, 45):
        for f in (0.05, 0.2, 0.4):
            a = np.deg2rad(angle)
            grey[f"grating {angle} deg, {f} cycles/px"] = 0.5 + 0.4 * np.sin(2 * np.pi * f * (k * np.cos(a) + i * np.sin(a)))
    bayes = dict(method="BayesShrink", mode="soft", rescale_sigma=True)
    rng = np.random.default_rng(seed)
    sigmas = (0.01, 0.02, 0.05, 0.1, 0.2)
    pure = rng.standard_normal((512, 512))
    _, ms = best_of(lambda: kd.estimate_image_noise(pure), 20)
    print(f"estimate_image_noise at 512 x 512: {ms:.2f} ms (best of 20)\n")
    print("Per cell: estimate / sigma, default's dB over the noisy image, over cycle-spun BayesShrink\n")
    print("| image | " + " | ".join(f"sigma {s}" for s in sigmas) + " |")
    print("|---|" + "---|" * len(sigmas))
    for name, clean in grey.items():
        cells = []
        for sigma in sigmas:
            noisy = clean + sigma * rng.standard_normal(clean.shape)
            ours = kd.denoise_image(noisy, value_range=(0, 1))
            peer = np.clip(cycle_spin(noisy, func=denoise_wavelet, max_shifts=3, func_kw=bayes, num_workers=1), 0, 1)
            q0, q1, q2 = psnr(noisy, clean), psnr(ours, clean), psnr(peer, clean)
            cells.append(f"{kd.estimate_image_noise(noisy) / sigma:.2f}, {q1 - q0:+.2f}, {q1 - q2:+.2f}")
        print(f"| {name} | " + " | ".join(cells) + " |", flush=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--noise":
        noise_rows(int(sys.argv[2]) if len(sys.argv) > 2 else 2027)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--volume":
        volume_rows(int(sys.argv[2]) if len(sys.argv) > 2 else 2027)
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--suite":
        suite(int(sys.argv[2]) if len(sys.argv) > 2 else 2027)
        volume_rows(int(sys.argv[2]) if len(sys.argv) > 2 else 2027)
        return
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

    # A colour photograph and a volume, the same way.
    rng = np.random.default_rng(1)
    colour = img_as_float(data.astronaut())
    colour_noisy = colour + 0.1 * rng.standard_normal(colour.shape)
    colour.astype("<f8").tofile(os.path.join(folder, "colour_clean.f64"))
    colour_noisy.astype("<f8").tofile(os.path.join(folder, "colour_noisy.f64"))
    print(f"colour\t{colour.shape[0]}\t{colour.shape[1]}\t{psnr(colour_noisy, colour):.4f}", flush=True)
    ycbcr = dict(channel_axis=-1, convert2ycbcr=True, **bayes)
    volume = phantom()
    volume_noisy = volume + 0.1 * np.random.default_rng(2).standard_normal(volume.shape)
    volume.astype("<f8").tofile(os.path.join(folder, "volume_clean.f64"))
    volume_noisy.astype("<f8").tofile(os.path.join(folder, "volume_noisy.f64"))
    print(f"volume\t{volume.shape[0]}\t{volume.shape[1]}\t{volume.shape[2]}\t{psnr(volume_noisy, volume):.4f}",
          flush=True)
    more = [
        ("colour", colour, "colour: scikit-image denoise_wavelet YCbCr BayesShrink soft",
         lambda: denoise_wavelet(colour_noisy, **ycbcr), rounds),
        ("colour", colour, "colour: scikit-image cycle_spin (16 shifts) of it, one worker",
         lambda: cycle_spin(colour_noisy, func=denoise_wavelet, max_shifts=3, channel_axis=-1, func_kw=ycbcr,
                            num_workers=1), max(1, rounds // 2)),
        ("volume", volume, "volume: scikit-image denoise_wavelet BayesShrink soft on the 3-D array",
         lambda: denoise_wavelet(volume_noisy, **bayes), rounds),
    ]
    for _, ref, name, f, n in more:
        out, ms = timed(f, n)
        print(f"peer\t{name}\t{psnr(out, ref):.4f}\t{psnr(np.clip(out, 0, 1), ref):.4f}\t{ms:.1f}", flush=True)


if __name__ == "__main__":
    main()

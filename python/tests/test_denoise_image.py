"""Image denoising through the package: every setting against the C++
call bit for bit, the defaults the library's, batches over axes and
threads, and the refusals Python can make."""

import numpy as np
import pytest

import korvane.denoise as kd
from korvane import RefusalError
from conftest import cxx_reference


def _image(rng, rows=40, cols=33):
    i, k = np.mgrid[0:rows, 0:cols]
    clean = np.sin(i / 6.0) * np.cos(k / 4.0) + (i > rows // 2)
    return clean + 0.1 * rng.standard_normal((rows, cols))


def _bits(a):
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64).ravel()


# (method, wavelet, level, transform, extension, rule, shifts, sigma, value_range)
SETTINGS = [
    ("bayeswiener", "haar", 4, "modwt", None, "soft", 1, None, None),
    ("bayeswiener", "haar", 3, "modwt", "sym", "hard", 1, None, None),
    ("bayeswiener", "db2", 2, "swt", None, "soft", 1, 0.1, (0.0, 1.0)),
    ("bayeswiener", "haar", 3, "dwt", "per", "soft", 3, None, None),
    ("bayesshrink", "sym4", 2, "dwt", "sym", "soft", 2, None, None),
    ("bayesshrink", "haar", 4, "modwt", None, "hard", 1, 0.05, None),
    ("visushrink", "db3", 3, "dwt", None, "hard", 1, None, (-0.5, 1.5)),
    ("visushrink", "haar", 2, "swt", "per", "soft", 1, None, None),
    ("sureshrink", "coif1", 2, "dwt", "per", "soft", 1, None, None),
    ("sureshrink", "haar", 3, "modwt", None, "hard", 1, None, None),
]


@pytest.mark.parametrize("method, wavelet, level, transform, extension, rule, shifts, sigma, value_range", SETTINGS)
def test_every_setting_gives_the_cxx_result(rng, method, wavelet, level, transform, extension, rule, shifts, sigma,
                                            value_range):
    x = _image(rng)
    y = kd.denoise_image(x, method, wavelet, level, transform, extension, rule, shifts, sigma=sigma,
                         value_range=value_range)
    low, high = ("-", "-") if value_range is None else (repr(value_range[0]), repr(value_range[1]))
    ref = cxx_reference("image", x, 40, 33, method, wavelet, level, transform, extension or "-", rule, shifts,
                        "-" if sigma is None else repr(sigma), low, high)
    assert np.array_equal(_bits(y), ref[:-1].view(np.uint64))
    assert kd.estimate_image_noise(x) == ref[-1]
    assert not np.array_equal(y, x)


def test_the_defaults_are_the_librarys(rng):
    x = _image(rng, 37, 52)
    ref = cxx_reference("image", x, 37, 52)   # the C++ default options
    assert np.array_equal(_bits(kd.denoise_image(x)), ref[:-1].view(np.uint64))
    assert kd.DEFAULT_IMAGE_METHOD == "bayeswiener"
    assert np.array_equal(kd.denoise_image(x), kd.denoise_image(x, "bayeswiener", "haar", 4, "modwt", "per", "soft"))
    # Fewer levels when the shorter side is below 16.
    small = x[:12, :20]
    assert np.array_equal(kd.denoise_image(small), kd.denoise_image(small, level=3))
    for m in kd.image_methods():
        assert not np.array_equal(kd.denoise_image(x, m), kd.denoise_image(x, m, rule="hard")), m


def test_batches_over_axes_and_threads(rng):
    images = np.stack([_image(rng) for _ in range(5)])          # (5, 40, 33)
    along = np.moveaxis(images, 0, 1)                             # (40, 5, 33): grids over axes (0, 2)
    one = [kd.denoise_image(g, "bayesshrink", transform="dwt", shifts=2) for g in images]
    y = kd.denoise_image(along, "bayesshrink", transform="dwt", shifts=2, axes=(0, 2), workers=3)
    assert y.shape == along.shape
    for i in range(5):
        assert np.array_equal(y[:, i, :], one[i])
    assert np.array_equal(kd.estimate_image_noise(along, axes=(0, 2)), [kd.estimate_image_noise(g) for g in images])
    assert kd.denoise_image(np.zeros((0, 8, 8))).shape == (0, 8, 8)
    f32 = images[0].astype(np.float32)
    assert np.array_equal(kd.denoise_image(np.asfortranarray(f32)), kd.denoise_image(f32.astype(np.float64)))


def test_refusals(rng):
    x = _image(rng, 8, 6)
    nan = x.copy()
    nan[0, 5] = np.nan
    rows = [
        (lambda: kd.denoise_image(x, level=5), "denoise_image: a 8 x 6 image takes 1 to 2 levels (0: the default), got 5"),
        (lambda: kd.denoise_image(x, transform="swt", extension="sym"),
         'denoise_image: swt is periodic; only "per" is available'),
        (lambda: kd.denoise_image(x, shifts=-1), "denoise_image: a 8 x 6 image takes 1 to 6 shifts per axis, got -1"),
        (lambda: kd.denoise_image(x, sigma=-0.5),
         "denoise_image: the noise level must be a finite number of at least 0, got -0.5"),
        (lambda: kd.denoise_image(x, value_range=(1, 0)),
         "denoise_image: the value range must have low <= high and no NaN, got [1, 0]"),
        (lambda: kd.denoise_image(x, wavelet="coif99"), 'denoise_image: unknown wavelet "coif99"'),
        (lambda: kd.denoise_image(x[:, :1]),
         "denoise_image: a 8 x 1 image holds no 2 x 2 block to estimate the noise level from; give the noise level"),
        (lambda: kd.denoise_image(np.zeros((0, 6, 1))),
         "denoise_image: a 6 x 1 image holds no 2 x 2 block to estimate the noise level from; give the noise level"),
        (lambda: kd.denoise_image(nan, refuse_non_finite=True), "denoise_image: sample 5 is not finite (nan)"),
        (lambda: kd.denoise_image(x, "visu"),
         'parse_image_method: method "visu" is not one of bayeswiener, bayesshrink, visushrink, sureshrink'),
        (lambda: kd.denoise_image(x, transform="cwt"), 'parse_method: method "cwt" is not one of dwt, swt, modwt'),
        (lambda: kd.denoise_image(x, extension="zpd"), 'parse_extension: extension "zpd" is not one of sym, per'),
        (lambda: kd.denoise_image(x, rule="Soft"), 'parse_threshold_rule: threshold rule "Soft" is not one of soft, hard'),
    ]
    wrong = []
    for call, text in rows:
        try:
            call()
        except RefusalError as e:
            if str(e) != text:
                wrong.append("%r, expected %r" % (str(e), text))
        else:
            wrong.append("%r: not refused" % text)
    assert not wrong, "\n".join(wrong)
    with pytest.raises(TypeError):
        kd.denoise_image(x, value_range=0.5)
    with pytest.raises(ValueError):
        kd.denoise_image(np.zeros(10))


def _colour(rng, rows=48, cols=40, channels=3):
    grey = _image(rng, rows, cols)
    img = np.stack([0.9 * grey, 0.8 * grey + 0.1, 0.7 * grey + 0.2][:channels], axis=-1)
    if channels == 4:
        img = np.concatenate([np.stack([0.9 * grey, 0.8 * grey + 0.1, 0.7 * grey + 0.2], -1),
                              rng.uniform(0, 1, (rows, cols, 1))], axis=-1)
    return img


def test_colour_images_over_the_channel_axis(rng):
    img = _colour(rng, channels=4)
    out = kd.denoise_image(img, channel_axis=-1)
    assert out.shape == img.shape and out.dtype == np.float64
    # alpha as it came, bit for bit
    assert np.array_equal(_bits(out[..., 3]), _bits(img[..., 3]))
    # the channel axis anywhere: the same values
    first = kd.denoise_image(np.moveaxis(img, -1, 0), channel_axis=0)
    assert np.array_equal(_bits(np.moveaxis(first, 0, -1)), _bits(out))
    # a batch of two over the leading axis, any dtype
    batch = np.stack([img, img[::-1]])
    both = kd.denoise_image(batch.astype(np.float32), channel_axis=-1, workers=2)
    assert np.array_equal(_bits(both[0]), _bits(kd.denoise_image(img.astype(np.float32), channel_axis=-1)))
    # one channel: the grey denoiser
    grey = img[..., :1]
    assert np.array_equal(_bits(kd.denoise_image(grey, channel_axis=-1)[..., 0]), _bits(kd.denoise_image(img[..., 0])))


def test_colour_transforms_and_refusals(rng):
    img = _colour(rng)
    a = kd.denoise_image(img, channel_axis=-1, color_transform="none", sigma=0.1)
    for c in range(3):
        assert np.array_equal(_bits(a[..., c]), _bits(kd.denoise_image(img[..., c], sigma=0.1)))
    b = kd.denoise_image(img, channel_axis=-1, color_transform="ycbcr", value_range=(0, 1))
    assert b.min() >= 0 and b.max() <= 1
    with pytest.raises(RefusalError, match="colour transform"):
        kd.denoise_image(img, channel_axis=-1, color_transform="lab")
    with pytest.raises(RefusalError, match="1 to 4 channels"):
        kd.denoise_image(np.zeros((8, 8, 5)), channel_axis=-1)
    with pytest.raises(ValueError):
        kd.denoise_image(np.zeros((8, 8)), channel_axis=-1)


def test_dct_stage(rng):
    # the window stage: closer to the clean image on a noisy one, for grey and colour alike
    i, k = np.mgrid[0:64, 0:72]
    clean = np.where((i - 30) ** 2 + (k - 40) ** 2 < 300, 0.8, 0.2 + 0.004 * k) + 0.1 * np.cos(0.5 * (i + 2 * k))
    noisy = clean + 0.1 * rng.standard_normal(clean.shape)
    plain = kd.denoise_image(noisy, sigma=0.1)
    staged = kd.denoise_image(noisy, sigma=0.1, dct_stage=True)
    assert np.mean((staged - clean) ** 2) < 0.95 * np.mean((plain - clean) ** 2)
    img = np.stack([clean, clean[::-1], 0.5 * clean], axis=-1)
    noisy3 = img + 0.1 * rng.standard_normal(img.shape)
    a = kd.denoise_image(noisy3, channel_axis=-1, dct_stage=True)
    b = kd.denoise_image(noisy3, channel_axis=-1)
    assert np.mean((a - img) ** 2) < np.mean((b - img) ** 2)


def test_volumes(rng):
    z, y, x = np.mgrid[0:16, 0:20, 0:24]
    clean = ((z - 8) ** 2 + (y - 10) ** 2 + (x - 12) ** 2 < 36).astype(float)
    noisy = clean + 0.1 * rng.standard_normal(clean.shape)
    out = kd.denoise_volume(noisy)
    assert out.shape == noisy.shape and out.dtype == np.float64
    assert np.mean((out - clean) ** 2) < 0.2 * np.mean((noisy - clean) ** 2)
    # any layout and dtype: the same values
    assert np.array_equal(_bits(kd.denoise_volume(np.asfortranarray(noisy))), _bits(out))
    assert kd.denoise_volume((clean * 100).astype(np.int16), value_range=(0, 100)).max() <= 100
    with pytest.raises(ValueError):
        kd.denoise_volume(noisy[0])
    with pytest.raises(RefusalError, match="levels"):
        kd.denoise_volume(noisy, level=9)
    spun = kd.denoise_volume(noisy, transform="dwt")
    assert np.mean((spun - clean) ** 2) < 0.3 * np.mean((noisy - clean) ** 2)
    # diagonal shifts: the mean of the estimates of the volume rolled by (s, s, s), rolled back
    # (sides that 8 divides: no mirrored extension, which rolling would move)
    cube = noisy[:, :16, :]
    diag = kd.denoise_volume(cube, transform="dwt", shifts=2, diagonal_shifts=True, sigma=0.1)
    one = [np.roll(kd.denoise_volume(np.roll(cube, s, axis=(0, 1, 2)), transform="dwt", shifts=1, sigma=0.1),
                   -s, axis=(0, 1, 2)) for s in (0, 1)]
    assert np.max(np.abs(diag - (one[0] + one[1]) / 2)) < 1e-12
    # the default is the decimated path over the 2 diagonal shifts; "modwt" one option away, better here
    assert np.array_equal(out, kd.denoise_volume(noisy, transform="dwt", shifts=2, diagonal_shifts=True))
    overlap = kd.denoise_volume(noisy, transform="modwt")
    assert np.mean((overlap - clean) ** 2) < np.mean((out - clean) ** 2)
    with pytest.raises(ValueError, match="dwt"):
        kd.denoise_volume(noisy, transform="swt")

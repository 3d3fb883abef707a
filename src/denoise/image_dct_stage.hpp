// The third stage of the grey default: an empirical Wiener filter over
// every 8 x 8 window of the image in the two-dimensional DCT, with the
// two-stage estimate as its pilot.
//
// For every window position (i, k) of the periodic grid (rows i .. i + 7,
// columns k .. k + 7, indices modulo the sides), Y = the orthonormal 8 x 8
// DCT-II of the image's window and P = that of the pilot's. Each
// coefficient but the mean becomes Y c^2 / (c^2 + s^2), s the image's noise
// level (the transform is orthonormal), with c = 0.85 P + 0.15 H and H = Y
// where |Y| > 2.7 s, else 0: the window's own hard-thresholded coefficient,
// a second pilot whose errors differ from the first's (camera at 25/255
// +0.06 dB over c = P); the mean is the pilot's own, P at (0, 0). The window's estimate, the inverse DCT of these, is weighted by
// 1 / sum of the squared gains over its 64 coefficients (the mean counting
// 1), so that a window where little survives counts more than one that
// keeps its noise; each pixel is the weighted mean of the 64 estimates of
// the windows that hold it.
//
// The windows reach what the Haar frames of the first two stages see
// poorly: an 8 x 8 cosine basis compacts edges at any angle and fine
// textures better, while the pilot's coefficients carry the two-stage
// estimate's knowledge of where the signal is.
//
// Arithmetic is in single precision over whole rows of window positions
// at a time; working storage is about 300 values per column plus the
// result's two accumulators (2 values a pixel), whatever the height.
#pragma once

namespace korvane::detail {

// The window's side.
inline constexpr int kDctWindow = 8;

// out = the stage above on the image y (rows x cols, row order) with the
// pilot p, both at least 8 x 8; s the noise level (above 0). out may be
// y or p.
void dct_wiener_stage(const double* y, const double* p, int rows, int cols, double s, double* out);

}  // namespace korvane::detail

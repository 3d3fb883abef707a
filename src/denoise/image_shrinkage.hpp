// Image denoising: wavelet shrinkage of a rows x cols grid (row order) over
// the decimated (dwt2), stationary (swt2) or maximal-overlap (modwt2)
// transform, with cycle spinning, a known or estimated noise level and an
// optional clamp to the range the image is known to lie in. The C record
// denoise2_rec and the C++ korvane::denoise_image both end here; every
// check refuses with its reason, which the calling interface names.
//
// Noise: sigma is the least robust scale median(|c|) / 0.6745 over the
// finest detail of the image that noise fills and a texture seldom fills
// everywhere: the three detail bands H, V, D of one decimated Haar level on
// the complete 2 x 2 blocks of the image, and the four bands of each of
// them split once more the same way (a level-2 Haar packet node, used when
// it holds at least 256 values), fifteen nodes in all. Orthonormal splits
// keep white noise white with the same deviation in every node, while a
// texture or an edge that fills the finest diagonal band (a fine grating, a
// one-pixel checkerboard, a chirp near the highest frequency) leaves some
// node nearly free. The least of the medians lies below the noise level on
// pure noise (about 1.5% on a 512 x 512 image): it is divided by its
// expected ratio there, 1 - c 1.166 / sqrt(n), n the values of the smaller
// nodes used, c the expected least of 12 (or 3) standard normal values.
// That Haar estimate (estimate_image_noise_haar) still reads a texture that
// leaks into all fifteen nodes (grass 2.5x, an oblique grating near the
// highest frequency 3-12x). estimate_image_noise also reads the covariance
// of the 5 x 5 patches of the image on a stride (sigma^2 the mean of the
// longest tail of its eigenvalues whose mean has as many of them above as
// below) and the DCT floor (the least robust scale of the 63 non-constant
// frequencies of 8 x 8 blocks, corrected for pure noise); where the lesser
// of those is below 0.8 of the Haar estimate it is returned, else the Haar
// estimate. About 5 ms at 512 x 512.
// estimate_image_noise_diagonal keeps the single-band rule: the median of
// |d| / 0.6745 over the finest diagonal d = (x[2i][2k] - x[2i][2k+1] -
// x[2i+1][2k] + x[2i+1][2k+1]) / 2. A detail block (level j, kind H, V or D) then has noise
// variance sigma^2 g, with g the product of the squared norms of the level-j
// filters of the transform along the two axes (1 for an orthogonal wavelet
// over dwt2 and swt2, 4^-j over modwt2).
//
// Rules per detail block b of n values with noise deviation s (the
// approximation is never changed):
//   visushrink   T = s sqrt(2 ln N), N the number of pixels
//   bayesshrink  T = s^2 / sqrt(max(mean(b^2) - s^2, 0))   (bayes_threshold)
//   sureshrink   T = s tau, tau the SURE choice of sure_threshold (the
//                universal sqrt(2 ln n) for a sparse block)
// applied soft or hard. bayeswiener is two stages: the bayesshrink estimate
// (the pilot, with the rule given) is transformed again, and each
// coefficient w of the image becomes w p^2 / (p^2 + s^2), p the pilot's
// coefficient in its place (w unchanged where s is 0).
//
// Cycle spinning with K shifts per axis averages the estimates of the K x K
// circular shifts of the image by (0..K-1, 0..K-1), each shifted back; the
// noise level is estimated once, on the image as given.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/types.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

struct ImageOptions {
  ImageMethod method = ImageMethod::bayeswiener;
  Method transform = Method::modwt;
  Extension ext = Extension::per;  // dwt: sym or per; swt: per; modwt: per, or sym (the mirrored grid)
  Rule rule = Rule::soft;
  int levels = 0;                  // 0: default_image_levels
  int shifts = 1;                  // cycle spinning, shifts per axis
  std::optional<double> sigma;     // a known noise level instead of the estimate
  double low = -std::numeric_limits<double>::infinity();  // the result is clamped to [low, high]
  double high = std::numeric_limits<double>::infinity();
  bool refuse_non_finite = false;
  // The fused two-tap passes where they apply (a two-tap wavelet over swt or
  // modwt); false takes the general transforms, which give the same values
  // to rounding.
  bool fused = true;
  // The periodic fused path runs in strips of this many rows (each with
  // its margins) on a large image, so that its working storage is one
  // strip's; 0: chosen from the image's width (a strip near 24 MB of
  // work), or the whole image when that is smaller. The result is the
  // same to rounding (the sums of squares added in another order).
  int strip_rows = 0;
  // The guard of bayeswiener over the periodic maximal-overlap grid (the
  // default): where Stein's unbiased risk estimate says the estimate is
  // further from the clean image than the noisy image is, the blend of the
  // two of least estimated risk is returned instead (see denoise_image).
  bool guard = true;
  // A third stage for the same setting (bayeswiener over the periodic
  // maximal-overlap grid, a noise level above 0, both sides at least 8):
  // the empirical Wiener filter over every 8 x 8 window's DCT with the
  // two-stage estimate as pilot (image_dct_stage.hpp), mostly 0.1 to 1.3
  // dB better and 2.4 times slower. Not where the guard blended the
  // estimate back toward the noisy image.
  bool dct_stage = false;
};

// What the guard found on one image (per pixel risks, before the clamp).
struct ImageGuardReport {
  bool checked = false;       // the guard applied to this setting
  bool fired = false;         // the estimate's risk exceeded the noisy image's
  double weight = 1.0;        // the estimate's weight in the result
  double estimate_risk = 0.0; // the estimate's unbiased risk per pixel
  double noisy_risk = 0.0;    // the noisy image's, sigma^2
};

// The levels of the default: 4, or max_level(min(rows, cols)) when that is smaller.
int default_image_levels(int rows, int cols);
// The levels denoise_image takes for x at noise level sigma: o.levels when
// given; else default_image_levels, and for bayeswiener over the periodic
// maximal-overlap grid with the estimated noise level (o.sigma not given)
// more (up to 6) while the image is smooth below
// them: the details of its 2^J x 2^J block means hold less than twice
// their noise energy (a flat image keeps sigma / 2^J of noise in the
// approximation, most of its error at 4 levels).
int image_levels(const double* x, int rows, int cols, const ImageOptions& o, double sigma);

// The checks of the size and options, in this order: the image shape, its
// size in an int, the levels, the extension with the transform, the shifts,
// a known sigma (finite, at least 0), the range (low <= high, no NaN).
void check_image_shape(int rows, int cols);
void check_image_options(int rows, int cols, const ImageOptions& o);

// The noise estimates above; each refuses an image with no complete 2 x 2 block.
double estimate_image_noise(const double* x, int rows, int cols);
double estimate_image_noise_diagonal(const double* x, int rows, int cols);
double estimate_image_noise_haar(const double* x, int rows, int cols);

// The noise variance factors g of the detail blocks: g[3 (j - 1) + k] for
// level j and k = 0 (H), 1 (V), 2 (D).
std::vector<double> subband_noise_factors(const FilterBank& fb, Method m, int J);

// The threshold of one detail block b under a rule (visushrink, bayesshrink
// or sureshrink) with noise deviation s; N is the number of pixels; sum_sq
// is the sum of squares of b (bayesshrink). work holds at least 3 b.size()
// values (sureshrink).
double block_threshold(ImageMethod rule, std::span<const double> b, double s, double sum_sq, std::size_t N,
                       std::vector<double>& work);

// Checks (check_image_options, and non-finite samples when asked), then
// denoises x into out (rows * cols values; out may be x itself).
//
// The guard (o.guard, bayeswiener over modwt "per", a noise level above
// 0): with y the image, e the estimate (cycle spun as asked), sigma the
// noise level and div the estimate's divergence, the risk of y + a (e - y)
// is estimated as a^2 |e - y|^2 + 2 sigma^2 (a div + (1 - a) N) - N sigma^2.
// Where a = 1 (the estimate) has a greater risk than a = 0 (the image), the
// result is the blend of a = sigma^2 (N - div) / |e - y|^2; otherwise the
// estimate as it is, bit for bit. The clamp comes after.
//
// The divergence: each coefficient w = W_i y with gain k = p^2 / (p^2 + s^2)
// adds f (k + w dk/dp), f its noise variance factor (|W_i|^2), taking the
// pilot's coefficient p to move with w one for one through the frame, as
// if the pilot kept every coefficient: the pilot's true part, sum_k D_k
// (W_k . W_i)^2 with D_k its kept coefficients, is at most |W_i|^2 on this
// tight frame, so the risk is over- rather than underestimated where the
// gains grow with |w|; the approximation adds its factor times N. report, when not
// null, receives what the guard found.
void denoise_image(const double* x, int rows, int cols, const FilterBank& fb,
                   const ImageOptions& o, double* out, ImageGuardReport* report = nullptr);

}  // namespace korvane::detail

/*
 * Denoises a multi-channel image by mapping its colours to transformed planes, running the
 * single-plane denoiser on each in place, and mapping the planes back through the paired inverse
 * matrix. The same forward matrix shapes both the pixels and the noise level of each plane, so the
 * two stay in step. Since the output may be the input, everything that needs the original colours
 * is read before the planes overwrite them. The keyword functions translate layouts and transforms
 * to and from their words.
 */
#include "denoise/color_shrinkage.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "stats/statistics.hpp"

namespace korvane::detail {
namespace {

inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

using Matrix = double[3][3];

// These must stay above the matrices, as initialisers in one file run in order of definition and
// the matrices read these values.
const double r3 = 1.0 / std::sqrt(3.0), r2 = 1.0 / std::sqrt(2.0), r6 = 1.0 / std::sqrt(6.0);
// The rows are orthonormal, so the inverse below is simply the transpose. A grey pixel (g, g, g)
// gives (g sqrt 3, 0, 0).
const Matrix kOpponent = {{r3, r3, r3}, {r2, 0.0, -r2}, {r6, -2.0 * r6, r6}};
const Matrix kOpponentInverse = {{r3, r2, r6}, {r3, 0.0, -2.0 * r6}, {r3, -r2, r6}};
// Luma weights sum to 1 and each chroma row sums to 0, so grey 100 becomes (100, 0, 0). No offset
// is added to chroma, which is therefore signed.
constexpr Matrix kYCbCr = {{0.299, 0.587, 0.114}, {-0.168736, -0.331264, 0.5}, {0.5, -0.418688, -0.081312}};
constexpr Matrix kYCbCrInverse = {{1.0, 0.0, 1.402}, {1.0, -0.344136, -0.714136}, {1.0, 1.772, 0.0}};
constexpr Matrix kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

const Matrix& forward_of(ColorTransform t) {
  return t == ColorTransform::opponent ? kOpponent : t == ColorTransform::ycbcr ? kYCbCr : kIdentity;
}
const Matrix& inverse_of(ColorTransform t) {
  return t == ColorTransform::opponent ? kOpponentInverse : t == ColorTransform::ycbcr ? kYCbCrInverse : kIdentity;
}

// Independent noise of level sigma in each input leaves row r with level sigma times this norm.
// For YCbCr luma the norm is about 0.669, so 10 becomes 6.69; for opponent rows it is 1 up to
// rounding.
double row_norm(const Matrix& m, int r) { return std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]); }

}  // namespace

ColorTransform expect_color_transform(std::string_view w) {
  if (w == "opponent") return ColorTransform::opponent;
  if (w == "ycbcr") return ColorTransform::ycbcr;
  if (w == "none") return ColorTransform::none;
  refuse_keyword("colour transform", w, "opponent, ycbcr, none");
}

ChannelLayout expect_channel_layout(std::string_view w) {
  if (w == "interleaved") return ChannelLayout::interleaved;
  if (w == "planar") return ChannelLayout::planar;
  refuse_keyword("channel layout", w, "interleaved, planar");
}

const char* name_of(ColorTransform t) {
  return t == ColorTransform::opponent ? "opponent" : t == ColorTransform::ycbcr ? "ycbcr" : "none";
}
const char* name_of(ChannelLayout l) { return l == ChannelLayout::planar ? "planar" : "interleaved"; }

void check_channels(int rows, int cols, int channels) {
  check_image_shape(rows, cols);
  if (channels < 1 || channels > 4) refuse(msg::image_channels, channels);
  // The product is formed in 64 bits: 30000 x 30000 pixels fit an int, but with 3 channels the
  // 2.7e9 values do not.
  if (static_cast<long long>(rows) * cols * channels > INT_MAX)
    refuse(msg::image_channels_beyond_int, rows, cols, channels);
}

void denoise_color_image(const double* x, int rows, int cols, const ColorOptions& c,
                         const FilterBank& fb, const ImageOptions& o, double* out) {
  check_channels(rows, cols, c.channels);
  check_image_options(rows, cols, o);
  const std::size_t n = sz(rows) * sz(cols), C = sz(c.channels);
  const bool planar = c.layout == ChannelLayout::planar;
  // Pixel 5, channel 2 of a 3-channel image is value 17 when interleaved, and value 2n + 5 when
  // planar.
  auto at = [&](std::size_t i, std::size_t ch) { return planar ? ch * n + i : i * C + ch; };
  if (o.refuse_non_finite)
    for (std::size_t i = 0; i < n * C; ++i)
      if (!std::isfinite(x[i])) refuse(msg::not_finite, i, x[i]);

  const int colours = c.channels >= 3 ? 3 : 1;
  const bool alpha = c.channels == 2 || c.channels == 4;
  // The caller's range applies to final colours, not to planes: an opponent difference of -70 is
  // valid even when the range is 0 to 255. Finiteness was tested above on the whole input, if
  // asked for.
  ImageOptions plane_options = o;
  plane_options.low = -std::numeric_limits<double>::infinity();
  plane_options.high = std::numeric_limits<double>::infinity();
  plane_options.refuse_non_finite = false;

  std::vector<double> sigmas(sz(colours));
  const Matrix& M = forward_of(colours == 3 ? c.transform : ColorTransform::none);
  const Matrix& Mi = inverse_of(colours == 3 ? c.transform : ColorTransform::none);
  // The transformed channels: in out itself when planar (each pixel's
  // colours are read before they are written, so out may be x), else in
  // planes of their own.
  std::vector<double> planes(planar ? 0 : sz(colours) * n);
  double* const P = planar ? out : planes.data();

  // Must come before the forward transform, which overwrites x when a planar image is denoised in
  // place.
  if (!o.sigma && c.one_sigma) {
    // One level for all: the median of the input channels' own estimates.
    std::vector<double> plane(n);
    for (int ch = 0; ch < colours; ++ch) {
      for (std::size_t i = 0; i < n; ++i) plane[i] = x[at(i, sz(ch))];
      sigmas[sz(ch)] = estimate_image_noise(plane.data(), rows, cols);
    }
    std::sort(sigmas.begin(), sigmas.end());
    // The middle of three sorted estimates, so 4, 9, 5 gives 5 and one outlying channel does not
    // set the level. With one colour it is that estimate.
    const double one = sigmas[sigmas.size() / 2];
    for (int t = 0; t < colours; ++t) sigmas[sz(t)] = one * row_norm(M, t);
  }
  // The transformed channels.
  if (colours == 3) {
    for (std::size_t i = 0; i < n; ++i) {
      const double r = x[at(i, 0)], g = x[at(i, 1)], b = x[at(i, 2)];
      for (int t = 0; t < 3; ++t) P[sz(t) * n + i] = M[t][0] * r + M[t][1] * g + M[t][2] * b;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) P[i] = x[at(i, 0)];
  }
  // The alpha values are copied before out (which may be x) is written:
  // planar, alpha is a plane of its own that the colours never touch.
  std::vector<double> alpha_values;
  if (alpha && planar && out != x) std::copy_n(x + (C - 1) * n, n, out + (C - 1) * n);
  if (alpha && !planar) {
    alpha_values.resize(n);
    for (std::size_t i = 0; i < n; ++i) alpha_values[i] = x[at(i, C - 1)];
  }
  for (int t = 0; t < colours; ++t) {
    double* plane = P + sz(t) * n;
    // A given sigma takes precedence over one_sigma. The last branch estimates from the
    // transformed plane, so it must run before denoise_image overwrites that plane.
    if (o.sigma)
      plane_options.sigma = *o.sigma * row_norm(M, t);
    else if (c.one_sigma)
      plane_options.sigma = sigmas[sz(t)];
    else
      plane_options.sigma = estimate_image_noise(plane, rows, cols);
    denoise_image(plane, rows, cols, fb, plane_options, plane);
  }
  // A NaN passes through unchanged, because both comparisons with it are false and each call then
  // returns its first argument.
  auto clamp = [&](double v) { return std::min(std::max(v, o.low), o.high); };
  if (colours == 3) {
    for (std::size_t i = 0; i < n; ++i) {
      // All three values are read before any is written, since in the planar layout these same
      // slots receive the colours.
      const double a = P[i], b = P[n + i], d = P[2 * n + i];
      for (int ch = 0; ch < 3; ++ch) out[at(i, sz(ch))] = clamp(Mi[ch][0] * a + Mi[ch][1] * b + Mi[ch][2] * d);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) out[at(i, 0)] = clamp(P[i]);
  }
  if (alpha && !planar)
    for (std::size_t i = 0; i < n; ++i) out[at(i, C - 1)] = alpha_values[i];
}

}  // namespace korvane::detail

/*
 * Divides very large images by a power of two, runs denoise_image on the scaled copy, then scales
 * the pixels and reported risks back.
 */
#include "denoise/image_scaling.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::detail {

void denoise_image_in_range(const double* x, int rows, int cols, const FilterBank& fb,
                            const ImageOptions& o, double* out, ImageGuardReport* report) {
  // Checked before scaling, so a refusal quotes the caller's own sigma and range.
  check_image_options(rows, cols, o);
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  double m = o.sigma ? std::fabs(*o.sigma) : 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::fabs(x[i]) > m && std::isfinite(x[i])) m = std::fabs(x[i]);
  if (!(m > 0x1p480) || !std::isfinite(m)) {
    denoise_image(x, rows, cols, fb, o, out, report);
    return;
  }
  // The scaled peak lies in [1, 2): m = 1.5 * 2^500 gives e = 500 and 1.5.
  const int e = std::ilogb(m);
  std::vector<double> scaled(n);
  for (std::size_t i = 0; i < n; ++i) scaled[i] = std::ldexp(x[i], -e);
  ImageOptions s = o;
  if (s.sigma) s.sigma = std::ldexp(*s.sigma, -e);
  s.low = std::ldexp(s.low, -e);
  s.high = std::ldexp(s.high, -e);
  denoise_image(scaled.data(), rows, cols, fb, s, out, report);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::ldexp(out[i], e);
  if (report) {
    // Risks are in squared units, hence 2 * e; weight is a ratio and stays.
    report->estimate_risk = std::ldexp(report->estimate_risk, 2 * e);
    report->noisy_risk = std::ldexp(report->noisy_risk, 2 * e);
  }
}

}  // namespace korvane::detail

/*
 * Turns a noise level and a mean square into one threshold: sigma 2 and variance 20 give 4 /
 * sqrt(16) = 1.
 */
#include "kernels/threshold_formulas.hpp"

#include <limits>

namespace korvane::detail {

double bayes_threshold(double sigma, double variance) {
  if (std::isnan(sigma) || std::isnan(variance)) return std::numeric_limits<double>::quiet_NaN();
  const double noise = sigma * sigma;
  // Must come before the excess test, or sigma 0 with variance 0 would give infinity.
  if (noise == 0.0) return 0.0;
  const double excess = variance - noise;
  if (!(excess > 0.0)) return std::numeric_limits<double>::infinity();
  return noise / std::sqrt(excess);
}

}  // namespace korvane::detail

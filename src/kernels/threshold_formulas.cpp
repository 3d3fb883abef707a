#include "kernels/threshold_formulas.hpp"

#include <cmath>
#include <limits>

namespace korvane::detail {

double bayes_threshold(double sigma, double variance) {
  const double noise = sigma * sigma;
  if (noise == 0.0) return 0.0;
  const double signal = variance - noise;
  if (signal <= 0.0) return std::numeric_limits<double>::infinity();
  return noise / std::sqrt(signal);  // NaN for a NaN variance
}

}  // namespace korvane::detail

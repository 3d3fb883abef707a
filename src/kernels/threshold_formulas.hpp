// Threshold formulas that work on summary figures of a block (its noise
// level, its variance) rather than on the coefficients themselves.
#pragma once

#include <cmath>

#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

// BayesShrink: the threshold that minimises the Bayes risk of soft
// thresholding for a generalised Gaussian prior, for a block whose noise has
// standard deviation sigma and whose coefficients have mean square variance:
//   sigma_x = sqrt(max(variance - sigma^2, 0)),   T = sigma^2 / sigma_x.
// sigma = 0 (no noise) gives 0: every coefficient kept. sigma_x = 0 with
// sigma > 0 (the block is no stronger than its noise: pure noise) is the
// limit of the formula, +infinity: every finite coefficient is set to zero.
// A NaN argument gives NaN.
double bayes_threshold(double sigma, double variance);

// One coefficient under threshold lambda, exactly as apply_threshold treats
// every value of a block.
inline double shrink_value(double x, double lambda, Rule rule) {
  if (rule == Rule::hard) return lambda > std::fabs(x) ? 0.0 : x;
  const double a = std::fabs(x);
  const double s = x < 0 ? -1.0 : 1.0;
  return lambda > a ? 0.0 : (a - lambda) * s;
}

}  // namespace korvane::detail

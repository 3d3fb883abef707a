// Threshold formulas that work on summary figures of a block (its noise
// level, its mean square) rather than on the coefficients themselves.
#pragma once

namespace korvane::detail {

// BayesShrink (Chang, Yu and Vetterli, 2000): the threshold that nearly
// minimises the Bayes risk of soft thresholding under a generalised
// Gaussian prior, for a block whose noise has standard deviation sigma and
// whose coefficients have mean square `variance`:
//   sigma_x = sqrt(max(variance - sigma^2, 0)),   T = sigma^2 / sigma_x.
// sigma = 0 (no noise) gives 0: every coefficient kept. sigma_x = 0 with
// sigma > 0 (the block is no stronger than its noise) is the limit of the
// formula, +infinity: every finite coefficient is set to zero. A NaN
// argument gives NaN, which apply_threshold never lets zero a coefficient.
double bayes_threshold(double sigma, double variance);

}  // namespace korvane::detail

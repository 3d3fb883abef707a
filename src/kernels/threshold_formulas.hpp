// Closed-form thresholds of the shrinkage rules, from the statistics of one
// block of coefficients.
#pragma once

namespace korvane::detail {

// The BayesShrink threshold (Chang, Yu and Vetterli, 2000) of a block whose
// noise has standard deviation sigma and whose coefficients have variance
// `variance` (their mean square about zero):
//   T = sigma^2 / sigma_x,   sigma_x = sqrt(max(variance - sigma^2, 0)).
// A block with no noise (sigma = 0) keeps every value: T = 0. A block that
// is all noise (sigma_x = 0, sigma > 0) is zeroed: T = +infinity. A NaN
// variance gives NaN.
double bayes_threshold(double sigma, double variance);

}  // namespace korvane::detail

// Empirical Bayes thresholding (Johnstone and Silverman, 2004, 2005) on
// coefficients standardised to unit noise: x = theta + z, z ~ N(0, 1), with
// the prior (1 - w) delta_0 + w gamma on theta, gamma either
//   Laplace:       gamma(u) = (a / 2) exp(-a |u|)   (scale a > 0), or
//   quasi-Cauchy:  gamma(u) = (1 - |u| Phi~(|u|) / phi(u)) / sqrt(2 pi),
// whose convolution with phi is g(x) = (1 - exp(-x^2 / 2)) / (sqrt(2 pi) x^2).
// The mixing weight w (and the Laplace scale a, unless fixed) maximise the
// marginal likelihood of the block; the estimate is the posterior median, a
// thresholding rule: zero on [-t(w), t(w)], odd, increasing. Everything is
// computed in log space, with the Mills ratio in the tails.
#pragma once

#include <span>

#include "core/types.hpp"

namespace korvane::detail {

// log(g(x) / phi(x)) of the nonzero part of the prior (a: Laplace scale,
// unused by the quasi-Cauchy prior). Even in x.
double log_marginal_ratio(double x, Prior prior, double a);

// The weight w whose posterior median is zero exactly up to |x| = t.
double weight_for_threshold(double t, Prior prior, double a);
// The converse: t(w), the largest |x| whose posterior median is zero.
double threshold_for_weight(double w, Prior prior, double a);

// The posterior median of theta given x, for weight w in (0, 1].
double posterior_median(double x, double w, Prior prior, double a);

// g(x) / phi(x) - 1, the excess of the marginal ratio, for |x| below 30;
// +infinity beyond (where the fit takes the ratio's logarithm instead).
double marginal_ratio_excess(double x, Prior prior, double a);

// The weight in [w_low, 1] that maximises the marginal likelihood
// sum_i log(1 + w b_i) of excesses b_i (an infinite b_i stands for a ratio
// too large to hold): the likelihood is concave in w, its score
// sum_i b_i / (1 + w b_i) is found zero by safeguarded Newton steps.
double marginal_ml_weight(std::span<const double> excess, double w_low);

// The fit of one block of standardised coefficients x: w by marginal
// maximum likelihood on [t^-1(sqrt(2 ln n)), 1] (so the threshold never
// exceeds the universal one for n = x.size()), and, for the Laplace prior
// unless fixed_a > 0, a in [0.04, 3] by the profile likelihood (a grid of
// 12 values, then golden-section search around the best one). work holds
// x.size() values.
struct PriorFit {
  double w = 1.0;
  double a = 0.5;
};
PriorFit fit_prior(std::span<const double> x, Prior prior, double fixed_a, std::span<double> work);

// block[i] = s * posterior_median(block[i] / s) with the fitted prior; s = 0
// keeps the block as it is.
void apply_posterior_median(std::span<double> block, double s, const PriorFit& fit, Prior prior);

}  // namespace korvane::detail

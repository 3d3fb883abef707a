// The noise scale formulas every denoiser shares: the robust scale of a set
// of coefficients and the level scaling of white noise over the maximal-
// overlap transform.
//
// Levels are numbered j = 1 (finest) .. J (coarsest), whatever the order in
// which a transform stores its blocks: a caller holding block b of a
// decimated or stationary layout (b = 1 the coarsest detail) passes
// j = J + 1 - b.
//
// Robust scale: for Gaussian white noise of level sigma, median(|w|) is
// 0.6745 sigma, so sigma is read as median(|w|) / 0.6745. Over the maximal-
// overlap transform the thresholds are made from sqrt 2 times that scale,
// (median(|w|) * sqrt 2) / 0.6745, in that order of operations.
//
// Level scaling: white noise of level sigma has level j maximal-overlap
// coefficients of level sigma 2^(-j/2); a scale read at level 1 stands for
// level j once scaled by 2^(-(j - 1)/2).
//
// Every value here is the one the denoisers computed before they shared
// these functions, bit for bit: the median is taken by selection
// (median_magnitude), and each division stays a division.
#pragma once

#include <cmath>
#include <span>

#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

// The robust scale from a median magnitude m already taken.
inline double robust_scale_of_median(double m) { return m / 0.6745; }

// The robust scale of the coefficients d; work holds at least d.size()
// values.
inline double robust_scale(std::span<const double> d, std::span<double> work) {
  return robust_scale_of_median(median_magnitude(d, work));
}

// sqrt 2 times the robust scale, from a median magnitude m already taken
// (the maximal-overlap thresholds' noise figure).
inline double modwt_robust_scale_of_median(double m) { return (m * 1.4142135623730951) / 0.6745; }

// sqrt 2 times the robust scale of the coefficients d.
inline double modwt_robust_scale(std::span<const double> d, std::span<double> work) {
  return modwt_robust_scale_of_median(median_magnitude(d, work));
}

// 2^(-j/2): the maximal-overlap level j scale of unit white noise.
inline double modwt_level_scale(int j) { return std::pow(2.0, -0.5 * j); }

// 2^(-j/2) again as 1 / sqrt(2^j): at odd j one unit in the last place
// below modwt_level_scale(j). The stream denoiser's block thresholds are
// made with this form and keep it.
inline double modwt_level_scale_by_root(int j) { return 1.0 / std::sqrt(std::ldexp(1.0, j)); }

// 2^(-(j - 1)/2): level j's maximal-overlap noise scale over level 1's.
inline double modwt_scale_from_finest(int j) { return std::pow(2.0, -0.5 * (j - 1)); }

}  // namespace korvane::detail

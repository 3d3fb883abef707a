// The numerical kernels of the shrinkage rules. They work on plain blocks of
// coefficients and know nothing of keywords, records or messages.
#pragma once

#include <span>

#include "core/types.hpp"

namespace korvane::detail {

// What a threshold does to the coefficients of a block (Rule):
//   hard: |x| < lambda -> 0, otherwise x unchanged
//   soft: |x| < lambda -> 0, otherwise x moved towards 0 by lambda

// The median of the magnitudes |values[i]|, equal to the bit to median() of
// those magnitudes. work (at least values.size() entries) is overwritten.
// The middle element(s) are selected rather than the whole copy sorted; when
// a magnitude is NaN the ordering of the sort decides the result, so that
// case goes through median() itself. NaN for an empty block.
double median_magnitude(std::span<const double> values, std::span<double> work);

// Applies threshold lambda to block in place. The test is lambda > |x|, so a
// magnitude equal to lambda survives "hard" and becomes 0 under "soft", and a
// NaN coefficient is never zeroed.
void apply_threshold(std::span<double> block, double lambda, Rule rule);

// The normalised threshold tau (the block's threshold is tau * sigma) that
// the SURE rule chooses for one detail block d of noise level sigma:
//   sigma < 1e-08               -> 0
//   sparse block (gamma > eta)  -> the universal threshold sqrt(2 ln n)
//   otherwise                   -> min(SURE minimiser, sqrt(2 ln n))
// with n = d.size(), S = sum (d_j d_j) / (sigma sigma), eta = (S - n) / n and
// gamma = (log2 n)^1.5 / sqrt(n). The SURE minimiser takes one sort of the
// normalised magnitudes and one linear pass over the running sums of their
// squares. work, risk and cumsum hold at least n values each and are
// overwritten.
double sure_threshold(std::span<const double> d, double sigma, std::span<double> work,
                      std::span<double> risk, std::span<double> cumsum);

// Thresholds of the maximal-overlap rule over series of M samples: block b
// (1 = coarsest of J) gets sqrt((ln M + ln M) / c) * sigma[b - 1], the
// divisor c starting at 2^J and halved from block to block (2 for the
// finest). thresholds holds sigma.size() values and may be sigma itself.
void modwt_thresholds(std::span<const double> sigma, int M, std::span<double> thresholds);

}  // namespace korvane::detail

// The level-by-level shrinkage rules beyond the three historic ones:
// BayesShrink, SURE over the maximal-overlap transform, the empirical Bayes
// posterior median, NeighCoeff and NeighBlock; the `auto` level count and
// cycle spinning, which every rule can take.
//
// Each rule runs over dwt ("sym" or "per"), swt or modwt ("per" with the
// direct or fft convolution, "sym" with fft) as ShrinkOptions say, and
// treats every detail level on its own with that level's noise level s_l
// (l = 1 finest .. J):
//   known sigma:       s_l = sigma (dwt, swt), sigma 2^(-l/2) (modwt);
//   NoiseMode::all:    s_l = median(|level l|) / 0.6745;
//   NoiseMode::first:  s_l = s_1 (dwt, swt), s_1 2^(-(l-1)/2) (modwt),
//                      s_1 from level 1 as above;
//   NoiseMode::robust: as a known sigma, the robust level of the signal
//                      (denoise/noise_level.hpp).
// (The undecimated levels hold N values; white noise of level sigma has
// standard deviation sigma at every swt level, whose filters keep unit
// norm, and sigma 2^(-l/2) at modwt level l.) The approximation is kept.
// On an undecimated level the coefficients l, l + 2^l, ... form one
// decimated sequence: neighbours in the block rules, and the sample the
// empirical Bayes prior is fitted on, lie 2^l apart.
#pragma once

#include <functional>
#include <span>

#include "core/types.hpp"
#include "denoise/shrinkage.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

// What the empirical Bayes rule takes beside ShrinkOptions.
struct BayesPrior {
  Prior prior = Prior::laplace;
  double laplace_scale = 0.0;  // a > 0 fixed; 0: estimated with the weight
};

// The `auto` level count for N samples and a filter of L taps:
//   min(max(floor(log2 N) - 3, 1), shrink_level_limit(N, L)),
// the coarsest level keeping about 8 decimated coefficients, within the
// rules' level-count check; 0 when not even one level passes that check
// (N < 2 (L - 1)).
int auto_levels(int N, int filter_length);

// BayesShrink (Chang, Yu and Vetterli, 2000) per level: the threshold
// bayes_threshold(s_l, mean of the squares of level l), soft or hard as
// o.rule says.
void bayesshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                 std::span<double> out);

// The SURE rule per level over modwt: sure_threshold of level l with noise
// level s_l, times s_l (the SURE rule over dwt and swt is sureshrink, in
// shrinkage.hpp). o.method is not read: the transform is modwt.
void modwtsure(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                      std::span<double> out);

// The empirical Bayes posterior median (Johnstone and Silverman, 2005) per
// level: the prior fitted to the level's decimated sequence divided by s_l
// (kernels/empirical_bayes.hpp), the posterior median applied to every
// coefficient of the level. o.rule is not used.
void empbayes(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o, const BayesPrior& p,
              std::span<double> out);

// NeighCoeff (Cai and Silverman, 2001) per level: the factor
// (1 - 2 ln(N) s_l^2 / S^2)_+ (lambda = (2/3) ln N on L = 3 values), S^2 over
// a coefficient and its two neighbours. o.rule is not used.
void neighcoeff(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out);

// NeighBlock (Cai and Silverman, 2001) per level: blocks of
// L0 = max(floor(ln(N) / 2), 1) coefficients extended by L1 = max(floor(L0 / 2), 1)
// on both sides, the factor (1 - 4.50524 L s_l^2 / S^2)_+, L = L0 + 2 L1
// (4.50524 solves lambda - ln lambda = 3); over swt and modwt averaged over
// the block phases. o.rule is not used.
void neighblock(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out);

// Cycle spinning (Coifman and Donoho, 1995): the mean over the circular
// shifts s = 0 .. K - 1 of the rule's estimate of x shifted left by s, each
// shifted back. K = 1 is the rule itself.
using SignalRule = std::function<void(std::span<const double>, std::span<double>)>;
void cycle_spin(int K, std::span<const double> x, const SignalRule& rule, std::span<double> out);

}  // namespace korvane::detail

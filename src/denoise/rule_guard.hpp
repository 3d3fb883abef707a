// The guard of the level rules: an estimate that Stein's unbiased risk
// estimate says does not clearly beat the noisy input is replaced by the
// safer of the least-risk blend of the two and the input itself.
//
// For an estimate e = f(y) of a signal in white noise of level sigma,
//   R(e) = ||e - y||^2 / N - sigma^2 + 2 sigma^2 div f(y) / N
// estimates the mean squared error without the clean signal; the input has
// R(y) = sigma^2. The rules' maps are weakly differentiable but have no
// closed-form divergence over every transform, extension and level rule, so
// it is read by one directional difference along a fixed Rademacher probe b:
//   div f(y) ~ b . (f(y + eps b) - f(y)) / eps,   eps = sigma / 100,
// which is unbiased (the probe's cross terms cancel in the mean) and for the
// near-diagonal Jacobians of shrinkage close to exact. The blend
// y + a (e - y) has the risk a^2 D / N + sigma^2 - 2 a sigma^2 (N - div) / N,
// D = ||e - y||^2, least at a = sigma^2 (N - div) / D.
//
// The output stays the estimate where R(e) < 0.95 sigma^2 (the margin the
// default method's guard keeps); otherwise it is the blend with a in [0, 1)
// where the blend's risk is below 0.95 sigma^2, and the input otherwise.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "denoise/level_rules.hpp"

namespace korvane::detail {

struct GuardResult {
  bool fired = false;       // the output is not the rule's estimate
  double weight = 1.0;      // a of y + a (e - y): 1 the estimate, 0 the input
  double risk = 0.0;        // the estimate's risk estimate, per sample
  double output_risk = 0.0; // the output's (the blend's, or sigma^2 for the input)
  double sigma = 0.0;       // the noise level the risks use
};

// The share of the robust noise level (denoise/noise_level.hpp) that the
// guard takes where the noise level is estimated: that level reads up to a
// fifth too high on signals whose spectrum is full to the Nyquist frequency
// (square waves, random walks: 1.06-1.19 for a true 1) and a few percent
// low on pure noise, and the guard's test is the stricter the lower its
// sigma.
inline constexpr double kRobustShare = 0.9;

// out holds rule(y) on entry and the guarded output on return; sigma is the
// noise level of the test (a known one, or kRobustShare times the robust
// level). A signal with a non-finite sample, fewer than 2 samples, or a
// noise level that is not above 0 is left as the rule made it.
//
// With `colour` (the noise level estimated, not known), an estimate the
// white test keeps is tested once more where the noise reads as coloured
// (guard_noise_variances): the risk under that covariance C,
//   ||e - y||^2 / N - tr C / N + 2 tr(C Jf) / N,
// against 0.95 tr C / N, tr(C Jf) read along a probe moved by C; the blend
// and the input as above. It costs a third run of the rule where it runs.
GuardResult guard_estimate(std::span<const double> y, const SignalRule& rule, double sigma, std::span<double> out,
                           bool colour = false);

// The noise covariance of the coloured test: the variances of the levels
// l = 1 (finest) .. J of the periodic orthonormal sym8 transform of y and of
// its approximation (J + 1 values, *levels = J), kRobustShare^2 times the
// lesser of each level's median scale and the floor of the short-time
// spectrum in its band squared, the levels beyond the third at most what
// AR(1) noise fitted to the first three gives there. Empty where the noise
// reads as white: the third level's scale within 1.3 times the finest's, or
// the first two steps not both rising (falling) by over 10% in scale and
// 80% from the first to the third; and below 256 samples or for lengths
// not divisible by 8.
std::vector<double> guard_noise_variances(std::span<const double> y, int* levels);

// The same test for an estimate whose risk is known: out holds an estimate
// of y made with the noise level `sigma_used`, `risk` its risk estimate per
// sample at that level (the default method's choice); the test is made at
// 0.9 sigma_used, the estimate's divergence read back from the risk. Used
// where the noise level was estimated (a known one gives the method's own
// test again).
GuardResult guard_with_risk(std::span<const double> y, double sigma_used, double risk, std::span<double> out);

}  // namespace korvane::detail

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
GuardResult guard_estimate(std::span<const double> y, const SignalRule& rule, double sigma, std::span<double> out);

// The same test for an estimate whose risk is known: out holds an estimate
// of y made with the noise level `sigma_used`, `risk` its risk estimate per
// sample at that level (the default method's choice); the test is made at
// 0.9 sigma_used, the estimate's divergence read back from the risk. Used
// where the noise level was estimated (a known one gives the method's own
// test again).
GuardResult guard_with_risk(std::span<const double> y, double sigma_used, double risk, std::span<double> out);

}  // namespace korvane::detail

#include "denoise/rule_guard.hpp"

#include <cmath>
#include <cstdint>
#include <vector>


namespace korvane::detail {

namespace {

// The probe: +-1 from a fixed splitmix64 sequence, the same for every run.
std::vector<double> rademacher(std::size_t n) {
  std::vector<double> b(n);
  std::uint64_t s = 0x6b6f7276616e65ULL;
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 64 == 0) {
      s += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = s;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      bits = z ^ (z >> 31);
    }
    b[i] = (bits >> (i % 64)) & 1U ? 1.0 : -1.0;
  }
  return b;
}

constexpr double kMargin = 0.95;

// The test and the safer output, given the estimate's divergence and its
// squared distance D from y.
GuardResult decide(std::span<const double> y, double s, double div, double D, std::span<double> out) {
  GuardResult g;
  g.sigma = s;
  const std::size_t n = y.size();
  const double N = static_cast<double>(n), s2 = s * s;
  g.risk = D / N - s2 + 2.0 * s2 * div / N;
  g.output_risk = g.risk;
  if (!std::isfinite(g.risk) || g.risk < kMargin * s2) return g;

  g.fired = true;
  double a = D > 0.0 ? s2 * (N - div) / D : 0.0;
  if (!(a > 0.0)) a = 0.0;
  if (a > 1.0) a = 1.0;
  const double blend_risk = a * a * D / N + s2 - 2.0 * a * s2 * (N - div) / N;
  if (a > 0.0 && a < 1.0 && blend_risk < kMargin * s2) {
    g.weight = a;
    g.output_risk = blend_risk;
    for (std::size_t i = 0; i < n; ++i) out[i] = y[i] + a * (out[i] - y[i]);
  } else {
    g.weight = 0.0;
    g.output_risk = s2;
    for (std::size_t i = 0; i < n; ++i) out[i] = y[i];
  }
  return g;
}

}  // namespace

GuardResult guard_estimate(std::span<const double> y, const SignalRule& rule, double sigma, std::span<double> out) {
  GuardResult g;
  const std::size_t n = y.size();
  if (n < 2) return g;
  for (const double v : y)
    if (!std::isfinite(v)) return g;
  for (const double v : out)
    if (!std::isfinite(v)) return g;
  const double s = sigma;
  g.sigma = s;
  if (!(std::isfinite(s) && s > 0.0)) return g;

  const double eps = s / 100.0;
  const std::vector<double> b = rademacher(n);
  std::vector<double> moved(n), est(n);
  for (std::size_t i = 0; i < n; ++i) moved[i] = y[i] + eps * b[i];
  rule(moved, est);
  double div = 0.0, D = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    div += b[i] * (est[i] - out[i]);
    const double r = out[i] - y[i];
    D += r * r;
  }
  div /= eps;
  return decide(y, s, div, D, out);
}

GuardResult guard_with_risk(std::span<const double> y, double sigma_used, double risk, std::span<double> out) {
  GuardResult g;
  const std::size_t n = y.size();
  if (n < 2 || !(std::isfinite(sigma_used) && sigma_used > 0.0) || !std::isfinite(risk)) return g;
  double D = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = out[i] - y[i];
    D += r * r;
  }
  if (!std::isfinite(D) || D == 0.0) return g;
  const double N = static_cast<double>(n), u2 = sigma_used * sigma_used;
  // risk = D / N - u2 + 2 u2 div / N.
  const double div = (risk - D / N + u2) * N / (2.0 * u2);
  return decide(y, kRobustShare * sigma_used, div, D, out);
}

}  // namespace korvane::detail

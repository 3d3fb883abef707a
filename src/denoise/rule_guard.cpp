#include "denoise/rule_guard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "denoise/noise_level.hpp"
#include "denoise/noise_scale.hpp"
#include "transforms/transform_1d.hpp"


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

// The mean over f0 .. f1 cycles per sample of the spectrum of AR(1) noise,
// 1 / (1 - 2 phi cos(2 pi f) + phi^2) (midpoints of 64 cells).
double ar1_band(double phi, double f0, double f1) {
  constexpr int cells = 64;
  double s = 0.0;
  for (int i = 0; i < cells; ++i) {
    const double f = f0 + (f1 - f0) * (i + 0.5) / cells;
    s += 1.0 / (1.0 - 2.0 * phi * std::cos(2.0 * 3.141592653589793 * f) + phi * phi);
  }
  return s / cells;
}

// The band of detail level l, and of the approximation (level 0 here) of J levels.
double band_lo(int l) { return l == 0 ? 0.0 : std::ldexp(1.0, -(l + 1)); }
double band_hi(int l, int J) { return l == 0 ? std::ldexp(1.0, -(J + 1)) : std::ldexp(1.0, -l); }

// Colour shows from the finest levels on, where signal rarely is: both
// first steps rise (or both fall) by over 10% in scale, and the third
// level's variance is over 3.24 times the finest's (AR(1) noise with phi
// 0.6: about 5). Signals whose spectrum falls smoothly (heart beats) raise
// the coarser levels under white noise too, but less so from the first to
// the third (at most 2.4 times on the suite). v1 .. v3: the three finest
// levels' variances.
bool reads_coloured(double v1, double v2, double v3) {
  const double r1 = v2 / v1, r2 = v3 / v2, r = v3 / v1;
  constexpr double kStep = 1.1 * 1.1, kRange = 1.8 * 1.8;
  return (r1 > kStep && r2 > kStep && r > kRange) || (r1 < 1.0 / kStep && r2 < 1.0 / kStep && r < 1.0 / kRange);
}

// Signal at the coarse levels (a heart beat's, a ramp's) raises their
// scales as colour would: beyond the third level each variance is at most
// what AR(1) noise fitted to the first three levels gives there, and the
// approximation's is the coarsest level's times that noise's ratio of the
// two. v holds J detail variances on entry and the approximation's after.
void fit_coarse_levels(std::vector<double>& v) {
  const int J = static_cast<int>(v.size());
  const double r = v[2] / v[0];
  auto ratio = [&](double phi) { return ar1_band(phi, band_lo(3), band_hi(3, J)) / ar1_band(phi, band_lo(1), band_hi(1, J)); };
  double lo = -0.95, hi = 0.95;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ratio(mid) < r ? lo : hi) = mid;
  }
  const double phi = 0.5 * (lo + hi);
  const double c = v[0] / ar1_band(phi, band_lo(1), band_hi(1, J));
  for (int l = 4; l <= J; ++l)
    v[static_cast<std::size_t>(l - 1)] =
        std::min(v[static_cast<std::size_t>(l - 1)], c * ar1_band(phi, band_lo(l), band_hi(l, J)));
  v.push_back(v.back() * ar1_band(phi, band_lo(0), band_hi(0, J)) / ar1_band(phi, band_lo(J), band_hi(J, J)));
}

// The coloured test: where the noise covariance is C (above), Stein's risk
// is ||e - y||^2 / N - tr C / N + 2 tr(C Jf) / N, and tr(C Jf) is read
// along the probe moved by C b: b . (f(y + eps C b) - f(y)) / eps. Where
// that risk is not below 0.95 tr C / N, the least-risk blend or the input,
// as in the white test. Returns whether it fired.
bool coloured_test(std::span<const double> y, const SignalRule& rule, double D, std::span<double> out,
                   GuardResult& g) {
  int J = 0;
  const std::vector<double> v = guard_noise_variances(y, &J);
  if (v.empty()) return false;
  const std::size_t n = y.size();
  // The probe is Rademacher over the coefficients of the transform C is
  // diagonal on (white in time, as the transform is orthonormal for these
  // lengths): the rules shrink over a like transform, so the products that
  // make the probe's spread nearly vanish.
  const FilterBank fb(find_wavelet("sym8"));
  Transform1D t(fb, Method::dwt, static_cast<int>(n), J, false);
  t.set_extension(Extension::per);
  const std::span<double> coef = t.coefficients();
  const std::vector<double> beta = rademacher(coef.size());
  std::copy(beta.begin(), beta.end(), coef.begin());
  std::vector<double> b(n);
  t.inverse(b.data());
  double trace = 0.0;
  for (int l = 1; l <= J; ++l) {
    const double s2 = v[static_cast<std::size_t>(l - 1)];
    for (double& c : t.detail(l)) c *= s2;
    trace += s2 * static_cast<double>(t.detail(l).size());
  }
  for (double& c : t.approximation()) c *= v.back();
  trace += v.back() * static_cast<double>(t.approximation().size());
  std::vector<double> cb(n), moved(n), est(n);
  t.inverse(cb.data());
  const double N = static_cast<double>(n), T = trace / N;
  const double eps = 1.0 / (100.0 * std::sqrt(T));
  for (std::size_t i = 0; i < n; ++i) moved[i] = y[i] + eps * cb[i];
  rule(moved, est);
  double W = 0.0;
  for (std::size_t i = 0; i < n; ++i) W += b[i] * (est[i] - out[i]);
  W /= eps;
  const double risk = D / N - T + 2.0 * W / N;
  if (!std::isfinite(risk) || risk < kMargin * T) return false;
  g.fired = true;
  g.sigma = std::sqrt(T);
  g.risk = risk;
  double a = D > 0.0 ? (N * T - W) / D : 0.0;
  if (!(a > 0.0)) a = 0.0;
  if (a > 1.0) a = 1.0;
  const double blend_risk = a * a * D / N + T - 2.0 * a * (N * T - W) / N;
  if (a > 0.0 && a < 1.0 && blend_risk < kMargin * T) {
    g.weight = a;
    g.output_risk = blend_risk;
    for (std::size_t i = 0; i < n; ++i) out[i] = y[i] + a * (out[i] - y[i]);
  } else {
    g.weight = 0.0;
    g.output_risk = T;
    for (std::size_t i = 0; i < n; ++i) out[i] = y[i];
  }
  return true;
}

}  // namespace

// The noise of y as coloured noise whose covariance is diagonal over the
// levels of the periodic orthonormal sym8 transform (J levels, J + 1
// variances: the approximation's last). Level l's scale is the lesser of
// its median scale (sparse signals, jumps, leave it) and the white level of
// the short-time spectrum's floor in its band (oscillations leave that);
// signal only raises either; the variances are kRobustShare^2 times their
// squares, as the white test's. Below 256 samples, for lengths the
// transform does not take to 3 levels orthonormally, or where the levels do
// not read as coloured (below), the list is empty.
std::vector<double> guard_noise_variances(std::span<const double> y, int* levels) {
  const std::size_t n = y.size();
  if (n < 256) return {};
  int J = 0;
  while (J < 6 && (n >> (J + 1)) >= 32 && n % (std::size_t{1} << (J + 1)) == 0) ++J;
  if (J < 3) return {};
  const FilterBank fb(find_wavelet("sym8"));
  Transform1D t(fb, Method::dwt, static_cast<int>(n), J, false);
  t.set_extension(Extension::per);
  t.forward(y.data());
  std::vector<double> work(static_cast<std::size_t>(t.detail(1).size()));
  std::vector<double> v(static_cast<std::size_t>(J));
  for (int l = 1; l <= J; ++l) {
    const std::span<double> d = t.detail(l);
    v[static_cast<std::size_t>(l - 1)] = robust_scale(d, std::span<double>(work.data(), d.size()));
  }
  // The medians alone decide most signals, without the spectrum's floors:
  // the criterion below on the levels' median scales (the floors lower a
  // level's scale only where signal fills it, as a tone at the finest).
  if (!reads_coloured(v[0] * v[0], v[1] * v[1], v[2] * v[2])) return {};
  const std::vector<double> bands = band_noise_scales(y, J);
  for (int l = 1; l <= J; ++l) {
    double s = v[static_cast<std::size_t>(l - 1)];
    const double band = bands[static_cast<std::size_t>(l - 1)] / modwt_level_scale(l);
    if (band > 0.0 && band < s) s = band;
    if (!(std::isfinite(s) && s > 0.0)) return {};
    v[static_cast<std::size_t>(l - 1)] = kRobustShare * kRobustShare * s * s;
  }
  if (!reads_coloured(v[0], v[1], v[2])) return {};
  fit_coarse_levels(v);
  *levels = J;
  return v;
}

GuardResult guard_estimate(std::span<const double> y, const SignalRule& rule, double sigma, std::span<double> out,
                           bool colour) {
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
  GuardResult white = decide(y, s, div, D, out);
  if (colour && !white.fired) coloured_test(y, rule, D, out, white);
  return white;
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

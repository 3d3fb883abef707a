#include "kernels/empirical_bayes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/normal_tails.hpp"

namespace korvane::detail {

namespace {

constexpr double ln2 = 0.69314718055994530942;
constexpr double inf = std::numeric_limits<double>::infinity();
// Beyond this magnitude the posterior median is x - a (Laplace) or x
// (quasi-Cauchy) to rounding, and x^2 would overflow.
constexpr double huge_x = 1e100;

double log_add_exp(double u, double v) {
  const double m = std::max(u, v);
  if (m == -inf || m == inf) return m;
  return m + std::log1p(std::exp(-std::fabs(u - v)));
}

// log(expm1(y)) for y >= 0.
double log_expm1(double y) { return y > 1.0 ? y + std::log1p(-std::exp(-y)) : std::log(std::expm1(y)); }

// The quasi-Cauchy zero-median function
//   f(t) = (2 Phi(t) - 1 - 2 t phi(t)) exp(t^2 / 2) / t^2:
// the posterior median at x is zero exactly when f(|x|) <= 1 / w - 1. The
// numerator is the integral of 2 s^2 phi(s) over [0, t], taken by its series
// below t = 0.1, where the difference would cancel.
double cauchy_zero_function(double t) {
  t = std::fabs(t);
  if (t < 0.1) {
    const double t2 = t * t;
    const double phi0 = 0.39894228040143267794;
    return 2.0 * phi0 * t * (1.0 / 3.0 - t2 / 10.0 + t2 * t2 / 56.0 - t2 * t2 * t2 / 432.0) * std::exp(0.5 * t2);
  }
  const double num = std::erf(t * 0.70710678118654752440) - 2.0 * t * std::exp(log_normal_density(t));
  return num * std::exp(0.5 * t * t) / (t * t);
}

// The Laplace zero-median function h(t) = (a / 2) (R(t - a) - R(-t - a)),
// R(z) = Phi(z) / phi(z): the median is zero exactly when h(|x|) <= 1 / w - 1.
double laplace_zero_function(double t, double a) {
  t = std::fabs(t);
  return 0.5 * a * (std::exp(log_mills_ratio(a - t)) - std::exp(log_mills_ratio(t + a)));
}

double zero_function(double t, Prior prior, double a) {
  return prior == Prior::laplace ? laplace_zero_function(t, a) : cauchy_zero_function(t);
}

double laplace_median(double x, double w, double a) {
  const double l1 = log_mills_ratio(a - x);  // log R(x - a)
  const double l2 = log_mills_ratio(x + a);  // log R(-x - a)
  const double L = std::log(0.5 * a) + log_add_exp(l1, l2);
  const double log_w = std::log(w);
  const double log_p = log_w + L - log_add_exp(std::log1p(-w), log_w + L);
  const double log_q = l1 - log_add_exp(l1, l2);
  // P(theta > mu | x) = 1/2 for mu > 0 reads Phi(x - a - mu) = Phi(x - a) / (2 p q).
  const double log_u = log_normal_cdf(x - a) - ln2 - log_p - log_q;
  if (!(log_u < 0.0)) return 0.0;
  const double mu = x - a - normal_quantile(std::exp(log_u));
  return mu > 0.0 ? mu : 0.0;
}

// For x > 0 with a nonzero median: the mu > 0 where the posterior mass above
// mu, scaled by x^2 sqrt(2 pi) / w, equals half the marginal so scaled:
//   Phi(x - mu) - phi(x - mu) (x (1 - mu M(mu)) + M(mu))
//     = (1 + exp(-x^2 / 2) (x^2 (1 / w - 1) - 1)) / 2.
// The left side falls in mu with slope -x^2 (1 - mu M(mu)) phi(x - mu).
double cauchy_median(double x, double w) {
  const double target = 0.5 * (1.0 + std::exp(-0.5 * x * x) * (x * x * (1.0 / w - 1.0) - 1.0));
  auto excess = [&](double mu) {
    const double d = std::exp(log_normal_density(x - mu));
    return normal_cdf(x - mu) - d * (x * one_minus_t_mills(mu) + mills_ratio(mu)) - target;
  };
  auto slope = [&](double mu) { return -x * x * one_minus_t_mills(mu) * std::exp(log_normal_density(x - mu)); };
  double lo = 0.0, hi = x + 1.0;
  if (!(excess(lo) > 0.0)) return 0.0;
  for (int k = 0; k < 60 && excess(hi) > 0.0; ++k) hi += hi;
  double mu = std::min(x, hi);
  for (int it = 0; it < 100; ++it) {
    const double e = excess(mu);
    if (e == 0.0) return mu;
    if (e > 0.0)
      lo = mu;
    else
      hi = mu;
    const double s = slope(mu);
    double next = mu - e / s;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - mu) <= 1e-15 * std::max(1.0, x) || hi - lo <= 1e-15 * std::max(1.0, x)) return next;
    mu = next;
  }
  return mu;
}

}  // namespace

double log_marginal_ratio(double x, Prior prior, double a) {
  x = std::fabs(x);
  if (prior == Prior::laplace) return std::log(0.5 * a) + log_add_exp(log_mills_ratio(a - x), log_mills_ratio(x + a));
  // g / phi = (exp(x^2 / 2) - 1) / x^2.
  const double y = 0.5 * x * x;
  if (y == 0.0) return -ln2;
  if (y < 1e-3) return std::log(std::expm1(y) / y) - ln2;
  return log_expm1(y) - std::log(y + y);
}

double weight_for_threshold(double t, Prior prior, double a) { return 1.0 / (1.0 + zero_function(t, prior, a)); }

double threshold_for_weight(double w, Prior prior, double a) {
  if (!(w < 1.0)) return 0.0;
  const double target = 1.0 / w - 1.0;
  if (std::isnan(target)) return target;
  double lo = 0.0, hi = 1.0;
  for (int k = 0; k < 60 && zero_function(hi, prior, a) < target; ++k) hi += hi;
  for (int it = 0; it < 200 && hi - lo > 1e-15 * hi; ++it) {
    const double mid = 0.5 * (lo + hi);
    if (zero_function(mid, prior, a) < target)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

double posterior_median(double x, double w, Prior prior, double a) {
  if (std::isnan(x)) return x;
  const double s = x < 0 ? -1.0 : 1.0;
  const double m = std::fabs(x);
  if (m > huge_x) return prior == Prior::laplace ? s * (m - a) : x;
  const double mu = prior == Prior::laplace ? laplace_median(m, w, a) : cauchy_median(m, w);
  return s * mu;
}

double marginal_ratio_excess(double x, Prior prior, double a) {
  x = std::fabs(x);
  if (!(x < 30.0)) return std::isnan(x) ? x : inf;
  if (prior == Prior::cauchy) {
    // (exp(x^2 / 2) - 1) / x^2 - 1, its series below x = 0.1.
    const double y = 0.5 * x * x;
    if (y < 5e-3) return -0.5 + y * (0.25 + y * (1.0 / 12.0 + y / 48.0));
    return std::expm1(y) / (y + y) - 1.0;
  }
  // (a / 2) (M(a - x) + M(x + a)) - 1, M the Mills ratio; a - x > -30
  // keeps exp((a - x)^2 / 2) finite.
  return 0.5 * a * (mills_ratio(a - x) + mills_ratio(x + a)) - 1.0;
}

double marginal_ml_weight(std::span<const double> excess, double w_low) {
  auto score = [&](double w, double* derivative) {
    double s = 0.0, d = 0.0;
    for (const double b : excess) {
      const double r = b == inf ? 1.0 / w : b / (1.0 + w * b);
      s += r;
      d -= r * r;
    }
    if (derivative) *derivative = d;
    return s;
  };
  if (!(w_low < 1.0)) return 1.0;
  if (!(score(1.0, nullptr) < 0.0)) return 1.0;
  if (!(score(w_low, nullptr) > 0.0)) return w_low;
  double lo = w_low, hi = 1.0, w = std::sqrt(w_low);
  for (int it = 0; it < 200; ++it) {
    double d;
    const double s = score(w, &d);
    if (s == 0.0) return w;
    if (s > 0.0)
      lo = w;
    else
      hi = w;
    double next = w - s / d;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - w) <= 1e-14 * w || hi - lo <= 1e-14 * hi) return next;
    w = next;
  }
  return w;
}

namespace {

struct Profile {
  double w, log_likelihood;
};

// The best weight for scale a and its marginal log likelihood, less
// sum_i log phi(x_i): sum_i log(1 + w b_i), or log w + log(g / phi) where
// the ratio is too large to hold.
Profile profile_at(std::span<const double> x, Prior prior, double a, std::span<double> excess) {
  for (std::size_t i = 0; i < x.size(); ++i) excess[i] = marginal_ratio_excess(x[i], prior, a);
  const std::span<const double> b = excess.first(x.size());
  const double n = static_cast<double>(x.size());
  const double w = marginal_ml_weight(b, weight_for_threshold(std::sqrt(2.0 * std::log(n)), prior, a));
  double sum = 0.0;
  const double log_w = std::log(w);
  for (std::size_t i = 0; i < x.size(); ++i)
    sum += b[i] == inf ? log_w + log_marginal_ratio(x[i], prior, a) : std::log1p(w * b[i]);
  return {w, sum};
}

}  // namespace

PriorFit fit_prior(std::span<const double> x, Prior prior, double fixed_a, std::span<double> work) {
  const std::span<double> excess = work.first(x.size());
  if (prior == Prior::cauchy || fixed_a > 0.0) {
    const double a = prior == Prior::cauchy ? 0.0 : fixed_a;
    return {profile_at(x, prior, a, excess).w, a};
  }
  constexpr double a_min = 0.04, a_max = 3.0;
  constexpr int grid = 12;
  const double log_min = std::log(a_min), step = (std::log(a_max) - log_min) / (grid - 1);
  int best = 0;
  Profile best_profile{1.0, -inf};
  for (int k = 0; k < grid; ++k) {
    const Profile p = profile_at(x, prior, std::exp(log_min + step * k), excess);
    if (p.log_likelihood > best_profile.log_likelihood) {
      best = k;
      best_profile = p;
    }
  }
  // Golden-section search on log a over the neighbours of the best grid
  // point, to about 1e-3 of a.
  double lo = log_min + step * std::max(best - 1, 0), hi = log_min + step * std::min(best + 1, grid - 1);
  const double g = 0.61803398874989484820;
  double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
  Profile pc = profile_at(x, prior, std::exp(c), excess), pd = profile_at(x, prior, std::exp(d), excess);
  for (int it = 0; it < 14; ++it) {
    if (pc.log_likelihood >= pd.log_likelihood) {
      hi = d;
      d = c;
      pd = pc;
      c = hi - g * (hi - lo);
      pc = profile_at(x, prior, std::exp(c), excess);
    } else {
      lo = c;
      c = d;
      pc = pd;
      d = lo + g * (hi - lo);
      pd = profile_at(x, prior, std::exp(d), excess);
    }
  }
  PriorFit fit{best_profile.w, std::exp(log_min + step * best)};
  double top = best_profile.log_likelihood;
  if (pc.log_likelihood > top) {
    fit = {pc.w, std::exp(c)};
    top = pc.log_likelihood;
  }
  if (pd.log_likelihood > top) fit = {pd.w, std::exp(d)};
  return fit;
}

void apply_posterior_median(std::span<double> block, double s, const PriorFit& fit, Prior prior) {
  if (s == 0.0) return;
  const double t = threshold_for_weight(fit.w, prior, fit.a);
  const double shift = prior == Prior::laplace ? s * fit.a : 0.0;
  for (double& v : block) {
    const double x = v / s;
    // Inside the threshold the median is zero; the test leaves NaN to the
    // formula. Far out (x may even overflow for a tiny s) it is x - a or x,
    // taken in the block's own units.
    if (std::fabs(x) <= t)
      v = 0.0;
    else if (std::fabs(x) > huge_x && std::isfinite(v))
      v = v < 0 ? v + shift : v - shift;
    else
      v = s * posterior_median(x, fit.w, prior, fit.a);
  }
}

}  // namespace korvane::detail

#include "kernels/normal_tails.hpp"

#include <cmath>
#include <limits>

namespace korvane::detail {

namespace {

constexpr double sqrt_half = 0.70710678118654752440;  // 1 / sqrt 2
constexpr double sqrt_2pi = 2.50662827463100050242;

// The continued fraction t + 1 / (t + 2 / (t + 3 / ...)) = 1 / M(t), for
// t >= 8, where 30 terms leave it exact to rounding.
double mills_denominator(double t) {
  double v = t;
  for (int k = 30; k >= 1; --k) v = t + k / v;
  return v;
}

}  // namespace

double normal_cdf(double z) { return 0.5 * std::erfc(-z * sqrt_half); }
double normal_upper(double z) { return 0.5 * std::erfc(z * sqrt_half); }

double log_mills_ratio(double t) {
  if (std::isnan(t)) return t;
  if (t >= 8.0) return -std::log(mills_denominator(t));
  // Phi~(t) / phi(t) = sqrt(2 pi) exp(t^2 / 2) Phi~(t).
  return std::log(normal_upper(t)) + 0.5 * t * t + log_sqrt_2pi;
}

double mills_ratio(double t) {
  if (t >= 8.0) return 1.0 / mills_denominator(t);
  return sqrt_2pi * std::exp(0.5 * t * t) * normal_upper(t);
}

double one_minus_t_mills(double t) {
  if (t >= 8.0) {
    // 1 - t / (t + c) = c / (t + c), c = 1 / (t + 2 / (t + 3 / ...)).
    double v = t;
    for (int k = 30; k >= 2; --k) v = t + k / v;
    const double c = 1.0 / v;
    return c / (t + c);
  }
  return 1.0 - t * mills_ratio(t);
}

double log_normal_cdf(double z) {
  if (std::isnan(z)) return z;
  // Below 0 the lower tail is Phi~(-z) = phi(z) M(-z).
  if (z < 0.0) return log_normal_density(z) + log_mills_ratio(-z);
  return std::log1p(-normal_upper(z));
}

double normal_quantile(double p) {
  if (!(p >= 0.0 && p <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  // Acklam's rational approximation (relative error below 1.2e-9) ...
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01,  -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double low = 0.02425;
  double x;
  if (p < low) {
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else if (p <= 1.0 - low) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  } else {
    const double q = std::sqrt(-2.0 * std::log1p(-p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  // ... and one Halley step on the residual, taken in the tail that holds
  // the digits: Phi(x) - p below the median, p' - Phi~(x) above it.
  const double e = x < 0.0 ? normal_cdf(x) - p : (1.0 - p) - normal_upper(x);
  const double u = e * sqrt_2pi * std::exp(0.5 * x * x);
  return x - u / (1.0 + 0.5 * x * u);
}

}  // namespace korvane::detail

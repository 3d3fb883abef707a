// The standard normal distribution where its tails need care: the Mills
// ratio and the log of the distribution function without underflow, and
// the quantile function. phi is the density, Phi the distribution
// function, Phi~(t) = 1 - Phi(t) = Phi(-t) the upper tail.
#pragma once

namespace korvane::detail {

inline constexpr double log_sqrt_2pi = 0.91893853320467274178;  // ln sqrt(2 pi)

// log phi(t) = -t^2 / 2 - ln sqrt(2 pi).
inline double log_normal_density(double t) { return -0.5 * t * t - log_sqrt_2pi; }

// log of the Mills ratio Phi~(t) / phi(t), for every t: from erfc below
// t = 8, from its continued fraction 1 / (t + 1 / (t + 2 / (t + 3 / ...)))
// above, where erfc would lose its digits to the factor exp(t^2 / 2).
// About -ln t for large t, and t^2 / 2 + ln sqrt(2 pi) as t goes to -inf.
double log_mills_ratio(double t);

// The Mills ratio itself, and 1 - t M(t) (positive; about 1 / t^2 for large
// t, where the difference of the two terms would cancel).
double mills_ratio(double t);
double one_minus_t_mills(double t);

// log Phi(z) for every z, without underflow in the lower tail.
double log_normal_cdf(double z);

// Phi(z) and Phi~(z) from erfc.
double normal_cdf(double z);
double normal_upper(double z);

// The quantile Phi^-1(p) for p in (0, 1): a rational approximation refined
// by one Halley step on erfc, to a few units in the last place. 0 and 1 give
// -inf and +inf, anything outside [0, 1] NaN.
double normal_quantile(double p);

}  // namespace korvane::detail

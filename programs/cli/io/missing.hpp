// missing.hpp - what to do with values that are missing, not a number or not
// finite (--nan=refuse|interpolate|zero).
#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "dataset.hpp"

namespace kcli {

enum class nan_policy { refuse, interpolate, zero };

std::optional<nan_policy> parse_nan_policy(std::string_view word) noexcept;

// refuse: throws (status 1) naming the first such value and how many there
// are; interpolate: each run of them becomes the straight line between the
// finite values around it (the nearest finite value at either end); zero:
// each becomes 0. A channel without one finite value is refused whatever the
// policy.
void apply_nan_policy(dataset& d, nan_policy policy);

// The interpolation of one series in place; false when it has no finite value.
bool interpolate_missing(std::vector<double>& x);

// The point a fraction f in (0, 1) of the way from a to b (both finite):
// a + (b - a) f, or, where b - a overflows (a and b of opposite signs near
// the largest double), a (1 - f) + b f, whose two terms have opposite signs
// and cannot overflow either.
inline double point_between(double a, double b, double f) {
  const double d = b - a;
  if (std::isfinite(d)) return a + d * f;
  return a * (1.0 - f) + b * f;
}

}  // namespace kcli

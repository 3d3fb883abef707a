// Error measures shared by the transform tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane_test {

// The largest absolute value of v (0 for an empty v).
inline double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// The largest absolute difference of b from a, relative to a's largest value.
inline double relative_error(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m / max_abs(a);
}

}  // namespace korvane_test

// Bit-for-bit comparison of doubles with one rule for NaN, for the tests and
// the fuzz targets alike (no test framework needed).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace korvane_test {

// The same double: equal bits, or both NaN (a NaN's sign and payload are not
// part of a result).
inline bool same_bits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_bits(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!same_bits(a[i], b[i])) return false;
  return true;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && same_bits(a.data(), b.data(), a.size());
}

}  // namespace korvane_test

/*
 * Computes its statistics with serial loops and qsort. The order statistics use the caller's array
 * as workspace: mad calls median, overwrites the sorted values with their deviations and calls
 * median again, so a caller that needs the original order must pass a copy.
 */
#include "stats/statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace korvane::detail {

int compare_double(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

double mean(const double* x, int N) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += x[i];
  return sum / static_cast<double>(N);
}

double var(const double* x, int N) {
  const double m = mean(x, N);
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += (x[i] - m) * (x[i] - m);
  return sum / static_cast<double>(N);
}

double median(double* x, int N) {
  if (N < 1) return std::numeric_limits<double>::quiet_NaN();
  std::qsort(x, static_cast<std::size_t>(N), sizeof(double), compare_double);
  const int h = N / 2;
  if (N % 2 == 1) return x[h];
  // For N = 4, h is 2 and the two middle values are x[1] and x[2].
  return (x[h - 1] + x[h]) / 2.0;
}

double mad(double* x, int N) {
  if (N < 1) return std::numeric_limits<double>::quiet_NaN();
  const double m = median(x, N);
  // Deviations from a sorted array are not sorted: 1, 2, 9 with m = 2 gives 1, 0, 7, hence the
  // second sort.
  for (int i = 0; i < N; ++i) {
    const double d = x[i] - m;
    x[i] = d > 0 ? d : -d;  // a zero deviation is stored as -0.0
  }
  return median(x, N);
}

int minindex(const double* x, int N) {
  // NaN fails the comparison and is passed over; an array holding only NaN or positive infinity
  // keeps index 0.
  double smallest = std::numeric_limits<double>::max();
  int index = 0;
  for (int i = 0; i < N; ++i) {
    if (x[i] < smallest) {
      smallest = x[i];
      index = i;
    }
  }
  return index;
}

bool all_finite(const double* x, long long N) {
  // A double is NaN or infinite exactly when its exponent bits are all set.
  // Blocks of branch-free integer tests (they vectorise), with one exit
  // test per block.
  constexpr std::uint64_t exponent = 0x7ff0000000000000ULL;
  constexpr long long block = 1024;
  for (long long i0 = 0; i0 < N; i0 += block) {
    const long long i1 = std::min(N, i0 + block);
    std::uint64_t bad = 0;
    for (long long i = i0; i < i1; ++i) bad |= (std::bit_cast<std::uint64_t>(x[i]) & exponent) == exponent;
    if (bad) return false;
  }
  return true;
}

}  // namespace korvane::detail

/*
 * Shrinks one level of coefficients in place, scaling them by factors drawn from local energy.
 * Both methods store every square in work before changing the block, so energies come from the
 * original values even once neighbours are overwritten. An empty block or a zero bound leaves
 * everything untouched.
 */
#include "kernels/block_shrink.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::detail {

namespace {

// (1 - bound / s2)_+, NaN kept: a NaN neighbourhood gives NaN, not 0.
double factor(double bound, double s2) {
  // With a positive bound, s2 = 0 gives minus infinity and so 0; bound 3 with s2 = 12 gives 0.75.
  const double f = 1.0 - bound / s2;
  if (f > 0.0) return f;
  return std::isnan(f) ? f : 0.0;
}

}  // namespace

void neigh_coeff(std::span<double> block, std::size_t stride, double bound, std::span<double> work) {
  const std::size_t n = block.size();
  // With a zero bound, an all-zero neighbourhood would otherwise divide 0 by 0 and turn into NaN.
  if (n == 0 || bound == 0.0) return;
  // Below n, so i + n - st cannot drop under zero in unsigned arithmetic.
  const std::size_t st = stride % n;
  for (std::size_t i = 0; i < n; ++i) work[i] = block[i] * block[i];
  for (std::size_t i = 0; i < n; ++i) {
    const double s2 = work[(i + n - st) % n] + work[i] + work[(i + st) % n];
    block[i] *= factor(bound, s2);
  }
}

void neigh_block(std::span<double> block, std::size_t stride, int L0, int L1, double bound, std::span<double> work,
                 std::span<double> work2) {
  const std::size_t n = block.size();
  if (n == 0 || bound == 0.0) return;
  const long long nn = static_cast<long long>(n);
  const long long st = static_cast<long long>(stride % n);
  auto at = [&](long long i) { return static_cast<std::size_t>(((i % nn) + nn) % nn); };
  for (std::size_t i = 0; i < n; ++i) work[i] = block[i] * block[i];
  const double full = static_cast<double>(L0 + 2 * L1);
  if (stride == 1) {
    for (long long start = 0; start < nn; start += L0) {
      const long long len = std::min<long long>(L0, nn - start);
      double s2 = 0.0;
      for (long long m = -L1; m < len + L1; ++m) s2 += work[at(start + m)];
      // For n = 10, L0 = 4, L1 = 1 the last block holds 2 values, so its bound is scaled by 4 / 6.
      const double f = factor(bound * static_cast<double>(len + 2 * L1) / full, s2);
      for (long long m = 0; m < len; ++m) block[static_cast<std::size_t>(start + m)] *= f;
    }
    return;
  }
  // The factor of the block that starts at every position b.
  for (long long b = 0; b < nn; ++b) {
    double s2 = 0.0;
    for (long long m = -L1; m < L0 + L1; ++m) s2 += work[at(b + m * st)];
    work2[static_cast<std::size_t>(b)] = factor(bound, s2);
  }
  for (long long t = 0; t < nn; ++t) {
    double f = 0.0;
    // The blocks holding t start at t, t - st, ..., t - (L0 - 1) st, wrapped, so work2 must be
    // complete first.
    for (long long i = 0; i < L0; ++i) f += work2[at(t - i * st)];
    block[static_cast<std::size_t>(t)] *= f / L0;
  }
}

}  // namespace korvane::detail

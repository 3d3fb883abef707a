/*
 * Two filter loops share one layout: the outer loop takes the taps, last filter entry first, and
 * the inner loop runs over adjacent outputs, which suits vector instructions. Long runs are summed
 * in blocks on the stack and then copied out, while short runs finish one output at a time. No
 * state survives a call, so the caller supplies the D (L - 1) values beyond the last output every
 * time.
 */
#include "kernels/dilated_fir.hpp"

#include <algorithm>

namespace korvane::detail {
namespace {
// Two accumulators of this length take 4 KiB of stack.
constexpr int kBlock = 256;
// Below this many outputs the sums run output by output: the vector loops
// over a block cost more to enter than they save (a stream pushed sample by
// sample lands here). Same taps in the same order either way.
constexpr int kShort = 16;
}

// L comes from f0 alone, so f1 needs as many taps whenever out1 is given. With L = 2 and D = 4,
// out0[0] = f0[1] x[0] + f0[0] x[4].
void dilated_analysis(const double* x, std::span<const double> f0, std::span<const double> f1,
                      int D, int n, double* out0, double* out1) {
  const int L = static_cast<int>(f0.size());
  const bool two = out1 != nullptr;
  if (n < kShort) {
    for (int t = 0; t < n; ++t) {
      const double* p = x + t;
      double s0 = 0.0, s1 = 0.0;
      for (int m = 0; m < L; ++m) {
        // Widened before the product, since D * m could overflow an int.
        const double v = p[static_cast<long long>(D) * m];
        s0 += f0[static_cast<std::size_t>(L - 1 - m)] * v;
        if (two) s1 += f1[static_cast<std::size_t>(L - 1 - m)] * v;
      }
      out0[t] = s0;
      if (two) out1[t] = s1;
    }
    return;
  }
  double acc0[kBlock], acc1[kBlock];
  for (int t0 = 0; t0 < n; t0 += kBlock) {
    // The last block takes the remainder: n = 600 runs as 256, 256 and 88.
    const int len = std::min(kBlock, n - t0);
    std::fill_n(acc0, len, 0.0);
    std::fill_n(acc1, len, 0.0);
    for (int m = 0; m < L; ++m) {
      const double* p = x + t0 + static_cast<long long>(D) * m;
      const double c0 = f0[static_cast<std::size_t>(L - 1 - m)];
      for (int t = 0; t < len; ++t) acc0[t] += c0 * p[t];
      if (two) {
        const double c1 = f1[static_cast<std::size_t>(L - 1 - m)];
        for (int t = 0; t < len; ++t) acc1[t] += c1 * p[t];
      }
    }
    std::copy_n(acc0, len, out0 + t0);
    if (two) std::copy_n(acc1, len, out1 + t0);
  }
}

void dilated_synthesis(const double* x0, std::span<const double> f0, const double* x1,
                       std::span<const double> f1, int D, int n, double* out) {
  const int L = static_cast<int>(f0.size());
  if (n < kShort) {
    for (int t = 0; t < n; ++t) {
      double s = 0.0;
      for (int m = 0; m < L; ++m) {
        const long long off = t + static_cast<long long>(D) * m;
        // Both products are added together before they join s, as in the block loop below;
        // splitting the sum would round differently on the two paths.
        s += f0[static_cast<std::size_t>(L - 1 - m)] * x0[off] + f1[static_cast<std::size_t>(L - 1 - m)] * x1[off];
      }
      out[t] = s;
    }
    return;
  }
  double acc[kBlock];
  for (int t0 = 0; t0 < n; t0 += kBlock) {
    const int len = std::min(kBlock, n - t0);
    std::fill_n(acc, len, 0.0);
    for (int m = 0; m < L; ++m) {
      const long long off = t0 + static_cast<long long>(D) * m;
      const double* p0 = x0 + off;
      const double* p1 = x1 + off;
      const double c0 = f0[static_cast<std::size_t>(L - 1 - m)];
      const double c1 = f1[static_cast<std::size_t>(L - 1 - m)];
      for (int t = 0; t < len; ++t) acc[t] += c0 * p0[t] + c1 * p1[t];
    }
    std::copy_n(acc, len, out + t0);
  }
}

}  // namespace korvane::detail

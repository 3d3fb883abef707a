// The plain loops of the tap kernels, and the choice between them and the
// vector loops (tap_kernels_simd.cpp).
#include "kernels/tap_kernels.hpp"

#include <algorithm>
#include <atomic>

namespace korvane::detail {
namespace {

// Outputs handled per sweep over the taps: the partial sums stay in the
// first-level cache while every tap adds its products.
constexpr std::size_t kSweep = 256;

// The outer loop cuts the outputs into slices, and each tap adds its product to a whole slice
// before the next tap starts. The slices are zeroed first and then built up in place, so an output
// that overlapped an input would change values that later taps still read.
void analysis(const double* const* src, const double* c0, const double* c1, int taps, std::size_t count,
              double* out0, double* out1) {
  for (std::size_t i0 = 0; i0 < count; i0 += kSweep) {
    const std::size_t len = std::min(kSweep, count - i0);
    double* o0 = out0 + i0;
    // A null pointer is kept null instead of being offset. The tests below rely on that, and c1 is
    // read only behind them, so it may be null too when one band is wanted.
    double* o1 = out1 != nullptr ? out1 + i0 : nullptr;
    std::fill_n(o0, len, 0.0);
    if (o1 != nullptr) std::fill_n(o1, len, 0.0);
    for (int m = 0; m < taps; ++m) {
      const double* p = src[m] + i0;
      const double k0 = c0[m];
      for (std::size_t i = 0; i < len; ++i) o0[i] += k0 * p[i];
      if (o1 != nullptr) {
        const double k1 = c1[m];
        for (std::size_t i = 0; i < len; ++i) o1[i] += k1 * p[i];
      }
    }
  }
}

void synthesis(const double* const* s0, const double* const* s1, const double* c0, const double* c1, int taps,
               std::size_t count, double* out) {
  for (std::size_t i0 = 0; i0 < count; i0 += kSweep) {
    const std::size_t len = std::min(kSweep, count - i0);
    double* o = out + i0;
    std::fill_n(o, len, 0.0);
    for (int m = 0; m < taps; ++m) {
      const double* p0 = s0[m] + i0;
      const double k0 = c0[m];
      if (s1 != nullptr) {
        const double* p1 = s1[m] + i0;
        const double k1 = c1[m];
        // The two products are added to each other before they join the sum. Two separate
        // additions to o[i] would round differently and break the bit equality with the vector
        // loops.
        for (std::size_t i = 0; i < len; ++i) o[i] += k0 * p0[i] + k1 * p1[i];
      } else {
        for (std::size_t i = 0; i < len; ++i) o[i] += k0 * p0[i];
      }
    }
  }
}

void deinterleave(const double* x, std::size_t pairs, double* even, double* odd) {
  for (std::size_t i = 0; i < pairs; ++i) {
    even[i] = x[2 * i];
    odd[i] = x[2 * i + 1];
  }
}

void interleave(const double* even, const double* odd, std::size_t pairs, double* out) {
  for (std::size_t i = 0; i < pairs; ++i) {
    out[2 * i] = even[i];
    out[2 * i + 1] = odd[i];
  }
}

// Taps reach backwards from i: with taps = 4, output pair 0 reads a0[0], a0[-1], a0[-2] and
// a0[-3]. The caller's pointers therefore need taps - 1 readable values in front of them.
void synthesis_pairs(const double* a0, const double* d0, const double* a1, const double* d1, const double* ce0,
                     const double* ce1, const double* co0, const double* co1, int taps, std::size_t count,
                     double* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    double e = 0.0, o = 0.0;
    for (int m = 0; m < taps; ++m) {
      // d0 alone decides for both phases, so d1 must be valid whenever d0 is.
      if (d0 != nullptr) {
        e += ce0[m] * a0[k - m] + ce1[m] * d0[k - m];
        o += co0[m] * a1[k - m] + co1[m] * d1[k - m];
      } else {
        e += ce0[m] * a0[k - m];
        o += co0[m] * a1[k - m];
      }
    }
    out[2 * i] = e;
    out[2 * i + 1] = o;
  }
}

// The initialisers are positional and must follow the field order of TapKernels. Entries with
// different signatures would fail to compile if swapped.
constexpr TapKernels kScalar{analysis, synthesis, deinterleave, interleave, synthesis_pairs, "scalar"};

std::atomic<KernelPath> g_path{KernelPath::vector};

}  // namespace

const TapKernels& scalar_tap_kernels() { return kScalar; }

const TapKernels& tap_kernels() {
  // Relaxed order is enough because the flag publishes no other data: both tables are constants. A
  // caller that keeps the returned reference stays on that table after a later set_kernel_path.
  return g_path.load(std::memory_order_relaxed) == KernelPath::scalar ? kScalar : vector_tap_kernels();
}

void set_kernel_path(KernelPath path) { g_path.store(path, std::memory_order_relaxed); }
KernelPath kernel_path() { return g_path.load(std::memory_order_relaxed); }

}  // namespace korvane::detail

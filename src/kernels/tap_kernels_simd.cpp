// The vector loops of the tap kernels (tap_kernels.hpp), written once with
// Google Highway and compiled for every instruction set Highway targets on
// this architecture; the best one the processor has is chosen at run time
// (vector_dispatch.hpp).
//
// Products and sums stay separate (Mul, then Add: no fused multiply-add,
// and the file is compiled with -ffp-contract=off so that the compiler does
// not fuse them either), and every output adds its taps in ascending order
// starting from 0.0: each lane computes what the plain loop computes.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must name this very
// file as seen from the include root. A renamed or moved file needs the new path here.
#define HWY_TARGET_INCLUDE "kernels/tap_kernels_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>

#include "kernels/tap_kernels.hpp"
#include "kernels/vector_dispatch.hpp"

// Functions between this macro and HWY_AFTER_NAMESPACE are compiled with the current target's
// instruction set enabled. Code that must run on every processor belongs outside the pair.
HWY_BEFORE_NAMESPACE();
namespace korvane::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Outputs per block, and taps per sweep over a block: a sweep reads at most
// kGroup input runs at once (the prefetchers follow a few streams; a long
// filter at a large dilation reads as many runs as it has taps), and the
// partial sums of a block stay in the first-level cache between sweeps.
constexpr std::size_t kBlock = 512;
// With 40 taps a block gets three sweeps, over taps 0 to 15, 16 to 31 and 32 to 39.
constexpr int kGroup = 16;

// kTwo is fixed at compile time, so the one-band version carries no test for the second output
// inside its loops and never touches c1 or out1.
template <bool kTwo>
HWY_INLINE void AnalysisImpl(const double* const* src, const double* c0, const double* c1, int taps,
                             std::size_t count, double* out0, double* out1) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t N = hn::Lanes(d);
  for (std::size_t b0 = 0; b0 < count; b0 += kBlock) {
    const std::size_t end = std::min(count, b0 + kBlock);
    for (int g = 0; g < taps; g += kGroup) {
      const int ge = std::min(taps, g + kGroup);
      // Only the first sweep starts from zero, because the outputs hold nothing meaningful yet.
      // Later sweeps reload the partial sums left by the one before. A double survives the store
      // and reload unchanged, so cutting the taps into groups alters no bit of the result.
      const bool first = g == 0;
      std::size_t i = b0;
      // Three loops share i and cover the block in order: four vectors at a time, then one vector,
      // then single values. With N = 4 and a block of 23 outputs they take 0 to 15, 16 to 19 and
      // 20 to 22. Every sweep cuts the same block the same way.
      for (; i + 4 * N <= end; i += 4 * N) {
        V a0, a1, a2, a3, b0v, b1v, b2v, b3v;
        if (first) {
          a0 = a1 = a2 = a3 = hn::Zero(d);
          b0v = b1v = b2v = b3v = hn::Zero(d);
        } else {
          a0 = hn::LoadU(d, out0 + i);
          a1 = hn::LoadU(d, out0 + i + N);
          a2 = hn::LoadU(d, out0 + i + 2 * N);
          a3 = hn::LoadU(d, out0 + i + 3 * N);
          if constexpr (kTwo) {
            b0v = hn::LoadU(d, out1 + i);
            b1v = hn::LoadU(d, out1 + i + N);
            b2v = hn::LoadU(d, out1 + i + 2 * N);
            b3v = hn::LoadU(d, out1 + i + 3 * N);
          }
        }
        // The sums of four vectors stay in registers over the whole group of taps, and each input
        // vector is loaded once for both filters.
        for (int m = g; m < ge; ++m) {
          const double* p = src[m] + i;
          const V x0 = hn::LoadU(d, p), x1 = hn::LoadU(d, p + N);
          const V x2 = hn::LoadU(d, p + 2 * N), x3 = hn::LoadU(d, p + 3 * N);
          const V k0 = hn::Set(d, c0[m]);
          a0 = hn::Add(a0, hn::Mul(k0, x0));
          a1 = hn::Add(a1, hn::Mul(k0, x1));
          a2 = hn::Add(a2, hn::Mul(k0, x2));
          a3 = hn::Add(a3, hn::Mul(k0, x3));
          if constexpr (kTwo) {
            const V k1 = hn::Set(d, c1[m]);
            b0v = hn::Add(b0v, hn::Mul(k1, x0));
            b1v = hn::Add(b1v, hn::Mul(k1, x1));
            b2v = hn::Add(b2v, hn::Mul(k1, x2));
            b3v = hn::Add(b3v, hn::Mul(k1, x3));
          }
        }
        // These sums are still partial unless this was the last group, so the outputs double as
        // storage between sweeps and must not overlap the inputs.
        hn::StoreU(a0, d, out0 + i);
        hn::StoreU(a1, d, out0 + i + N);
        hn::StoreU(a2, d, out0 + i + 2 * N);
        hn::StoreU(a3, d, out0 + i + 3 * N);
        if constexpr (kTwo) {
          hn::StoreU(b0v, d, out1 + i);
          hn::StoreU(b1v, d, out1 + i + N);
          hn::StoreU(b2v, d, out1 + i + 2 * N);
          hn::StoreU(b3v, d, out1 + i + 3 * N);
        }
      }
      for (; i + N <= end; i += N) {
        V a = first ? hn::Zero(d) : hn::LoadU(d, out0 + i);
        V b = hn::Zero(d);
        if constexpr (kTwo) b = first ? hn::Zero(d) : hn::LoadU(d, out1 + i);
        for (int m = g; m < ge; ++m) {
          const V x = hn::LoadU(d, src[m] + i);
          a = hn::Add(a, hn::Mul(hn::Set(d, c0[m]), x));
          if constexpr (kTwo) b = hn::Add(b, hn::Mul(hn::Set(d, c1[m]), x));
        }
        hn::StoreU(a, d, out0 + i);
        if constexpr (kTwo) hn::StoreU(b, d, out1 + i);
      }
      // The remainder repeats the same sequence of operations on single doubles, including the
      // reload after the first sweep. An output's value thus does not depend on which of the three
      // loops produced it.
      for (; i < end; ++i) {
        double a = first ? 0.0 : out0[i];
        double b = 0.0;
        if constexpr (kTwo) b = first ? 0.0 : out1[i];
        for (int m = g; m < ge; ++m) {
          const double x = src[m][i];
          a += c0[m] * x;
          if constexpr (kTwo) b += c1[m] * x;
        }
        out0[i] = a;
        if constexpr (kTwo) out1[i] = b;
      }
    }
  }
}

void Analysis(const double* const* src, const double* c0, const double* c1, int taps, std::size_t count,
              double* out0, double* out1) {
  // The null test is made once per call, here, and selects the instantiation.
  if (out1 != nullptr)
    AnalysisImpl<true>(src, c0, c1, taps, count, out0, out1);
  else
    AnalysisImpl<false>(src, c0, c1, taps, count, out0, nullptr);
}

// The block, group and remainder scheme is that of AnalysisImpl, but with many inputs flowing into
// one output. With one band s1 and c1 are null and must not be indexed, which is why every use of
// them below depends on kTwo.
template <bool kTwo>
HWY_INLINE void SynthesisImpl(const double* const* s0, const double* const* s1, const double* c0,
                              const double* c1, int taps, std::size_t count, double* out) {
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t N = hn::Lanes(d);
  // The product of one tap: c0 x0 + c1 x1 with two bands, c0 x0 with one.
  auto term = [&](const V k0, const V k1, const double* p0, const double* p1) {
    // The pair of products is summed first and only then added to the running sum by the caller,
    // matching the plain loop's k0 * p0[i] + k1 * p1[i]. Folding the products into the sum one by
    // one would change the rounding.
    if constexpr (kTwo)
      return hn::Add(hn::Mul(k0, hn::LoadU(d, p0)), hn::Mul(k1, hn::LoadU(d, p1)));
    else
      return hn::Mul(k0, hn::LoadU(d, p0));
  };
  for (std::size_t b0 = 0; b0 < count; b0 += kBlock) {
    const std::size_t end = std::min(count, b0 + kBlock);
    for (int g = 0; g < taps; g += kGroup) {
      const int ge = std::min(taps, g + kGroup);
      const bool first = g == 0;
      std::size_t i = b0;
      for (; i + 4 * N <= end; i += 4 * N) {
        V a0, a1, a2, a3;
        if (first) {
          a0 = a1 = a2 = a3 = hn::Zero(d);
        } else {
          a0 = hn::LoadU(d, out + i);
          a1 = hn::LoadU(d, out + i + N);
          a2 = hn::LoadU(d, out + i + 2 * N);
          a3 = hn::LoadU(d, out + i + 3 * N);
        }
        for (int m = g; m < ge; ++m) {
          const double* p0 = s0[m] + i;
          const double* p1 = kTwo ? s1[m] + i : nullptr;
          const V k0 = hn::Set(d, c0[m]);
          // With one band k1 is only a filler to satisfy the signature of term, which ignores it
          // then.
          const V k1 = kTwo ? hn::Set(d, c1[m]) : k0;
          a0 = hn::Add(a0, term(k0, k1, p0, p1));
          a1 = hn::Add(a1, term(k0, k1, p0 + N, kTwo ? p1 + N : nullptr));
          a2 = hn::Add(a2, term(k0, k1, p0 + 2 * N, kTwo ? p1 + 2 * N : nullptr));
          a3 = hn::Add(a3, term(k0, k1, p0 + 3 * N, kTwo ? p1 + 3 * N : nullptr));
        }
        hn::StoreU(a0, d, out + i);
        hn::StoreU(a1, d, out + i + N);
        hn::StoreU(a2, d, out + i + 2 * N);
        hn::StoreU(a3, d, out + i + 3 * N);
      }
      for (; i + N <= end; i += N) {
        V a = first ? hn::Zero(d) : hn::LoadU(d, out + i);
        for (int m = g; m < ge; ++m) {
          const V k0 = hn::Set(d, c0[m]);
          const V k1 = kTwo ? hn::Set(d, c1[m]) : k0;
          a = hn::Add(a, term(k0, k1, s0[m] + i, kTwo ? s1[m] + i : nullptr));
        }
        hn::StoreU(a, d, out + i);
      }
      for (; i < end; ++i) {
        double a = first ? 0.0 : out[i];
        for (int m = g; m < ge; ++m) {
          // Here the right-hand side of += is evaluated in full before it is added, so the scalar
          // tail groups its operations as term does.
          if constexpr (kTwo)
            a += c0[m] * s0[m][i] + c1[m] * s1[m][i];
          else
            a += c0[m] * s0[m][i];
        }
        out[i] = a;
      }
    }
  }
}

void Synthesis(const double* const* s0, const double* const* s1, const double* c0, const double* c1, int taps,
               std::size_t count, double* out) {
  // s1 decides alone: when it is not null, c1 must be valid as well.
  if (s1 != nullptr)
    SynthesisImpl<true>(s0, s1, c0, c1, taps, count, out);
  else
    SynthesisImpl<false>(s0, nullptr, c0, nullptr, taps, count, out);
}

// Both phases at once, stored interleaved; each lane sums its output as
// SynthesisImpl does (from zero, one tap after the other).
template <bool kTwo, bool kShared>
HWY_INLINE void SynthesisPairsImpl(const double* a0, const double* d0, const double* a1, const double* d1,
                                   const double* ce0, const double* ce1, const double* co0, const double* co1,
                                   int taps, std::size_t count, double* out) {
  // There is no blocking or grouping of taps here. Successive taps read the same runs shifted by
  // one element, so the number of input streams does not grow with the filter, and all sums can
  // stay in registers until they are complete. Each output is therefore written once.
  const hn::ScalableTag<double> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t N = hn::Lanes(d);
  auto term = [&](const double* k0, const double* k1, int m, const double* p0, const double* p1) {
    if constexpr (kTwo)
      return hn::Add(hn::Mul(hn::Set(d, k0[m]), hn::LoadU(d, p0)), hn::Mul(hn::Set(d, k1[m]), hn::LoadU(d, p1)));
    else
      return hn::Mul(hn::Set(d, k0[m]), hn::LoadU(d, p0));
  };
  // This is term for inputs that are already loaded, so that the even and odd sums can use the
  // same vectors.
  auto shared = [&](const double* k0, const double* k1, int m, const V x0, const V x1) {
    if constexpr (kTwo)
      return hn::Add(hn::Mul(hn::Set(d, k0[m]), x0), hn::Mul(hn::Set(d, k1[m]), x1));
    else
      return hn::Mul(hn::Set(d, k0[m]), x0);
  };
  std::size_t i = 0;
  // Each round finishes 2 N even and 2 N odd outputs. With N = 4 it advances i by 8 and writes 16
  // doubles.
  for (; i + 2 * N <= count; i += 2 * N) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    V e0 = hn::Zero(d), o0 = hn::Zero(d), e1 = hn::Zero(d), o1 = hn::Zero(d);
    for (int m = 0; m < taps; ++m) {
      // The index is signed because it goes below zero near the start: for i = 0, m = 3 and N = 4
      // the first load covers a0[-3] to a0[0]. Those leading values must be readable, as in the
      // plain loop.
      const std::ptrdiff_t at = k - m;
      if constexpr (kShared) {
        const V x0 = hn::LoadU(d, a0 + at), y0 = hn::LoadU(d, a0 + at + N);
        // With one band x1 and y1 merely repeat x0 and y0, since d0 is null and may not be loaded;
        // shared ignores them.
        const V x1 = kTwo ? hn::LoadU(d, d0 + at) : x0, y1 = kTwo ? hn::LoadU(d, d0 + at + N) : y0;
        e0 = hn::Add(e0, shared(ce0, ce1, m, x0, x1));
        o0 = hn::Add(o0, shared(co0, co1, m, x0, x1));
        e1 = hn::Add(e1, shared(ce0, ce1, m, y0, y1));
        o1 = hn::Add(o1, shared(co0, co1, m, y0, y1));
      } else {
        e0 = hn::Add(e0, term(ce0, ce1, m, a0 + at, kTwo ? d0 + at : nullptr));
        o0 = hn::Add(o0, term(co0, co1, m, a1 + at, kTwo ? d1 + at : nullptr));
        e1 = hn::Add(e1, term(ce0, ce1, m, a0 + at + N, kTwo ? d0 + at + N : nullptr));
        o1 = hn::Add(o1, term(co0, co1, m, a1 + at + N, kTwo ? d1 + at + N : nullptr));
      }
    }
    // Interleaving puts e0[0], o0[0], e0[1], o0[1] and so on from out[2 i]. The second pair of
    // vectors starts at 2 (i + N) because every index i owns two outputs.
    hn::StoreInterleaved2(e0, o0, d, out + 2 * i);
    hn::StoreInterleaved2(e1, o1, d, out + 2 * (i + N));
  }
  for (; i < count; ++i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    double e = 0.0, o = 0.0;
    for (int m = 0; m < taps; ++m) {
      if constexpr (kTwo) {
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

void SynthesisPairs(const double* a0, const double* d0, const double* a1, const double* d1, const double* ce0,
                    const double* ce1, const double* co0, const double* co1, int taps, std::size_t count,
                    double* out) {
  // Sharing needs both bands to coincide, since the shared path reads only a0 and d0. Equal
  // pointers are a matter of speed: the unshared path gives the same values, only with more loads.
  const bool same = a0 == a1 && d0 == d1;
  if (d0 != nullptr) {
    if (same)
      SynthesisPairsImpl<true, true>(a0, d0, a1, d1, ce0, ce1, co0, co1, taps, count, out);
    else
      SynthesisPairsImpl<true, false>(a0, d0, a1, d1, ce0, ce1, co0, co1, taps, count, out);
  } else if (same) {
    SynthesisPairsImpl<false, true>(a0, nullptr, a1, nullptr, ce0, nullptr, co0, nullptr, taps, count, out);
  } else {
    SynthesisPairsImpl<false, false>(a0, nullptr, a1, nullptr, ce0, nullptr, co0, nullptr, taps, count, out);
  }
}

void Deinterleave(const double* x, std::size_t pairs, double* even, double* odd) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + N <= pairs; i += N) {
    hn::Vec<decltype(d)> e, o;
    // The load splits 2 N consecutive values by parity and keeps their order. For i = 0 and N = 4,
    // e receives x[0], x[2], x[4], x[6] and o receives x[1], x[3], x[5], x[7].
    hn::LoadInterleaved2(d, x + 2 * i, e, o);
    hn::StoreU(e, d, even + i);
    hn::StoreU(o, d, odd + i);
  }
  for (; i < pairs; ++i) {
    even[i] = x[2 * i];
    odd[i] = x[2 * i + 1];
  }
}

void Interleave(const double* even, const double* odd, std::size_t pairs, double* out) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  std::size_t i = 0;
  // Whole vectors are written only while N pairs remain, so nothing is stored past out[2 pairs -
  // 1]; the loop after it finishes the last few pairs.
  for (; i + N <= pairs; i += N) hn::StoreInterleaved2(hn::LoadU(d, even + i), hn::LoadU(d, odd + i), d, out + 2 * i);
  for (; i < pairs; ++i) {
    out[2 * i] = even[i];
    out[2 * i + 1] = odd[i];
  }
}

}  // namespace korvane::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane::detail {

namespace {

// The wrappers give each kernel one ordinary function whose address can go into the table, while
// the instruction set is picked inside the call. They sit under HWY_ONCE because the file is
// compiled several times and a second definition would clash.
void analysis(const double* const* src, const double* c0, const double* c1, int taps, std::size_t count,
              double* out0, double* out1) {
  KORVANE_VECTOR_DISPATCH(Analysis)(src, c0, c1, taps, count, out0, out1);
}
void synthesis(const double* const* s0, const double* const* s1, const double* c0, const double* c1, int taps,
               std::size_t count, double* out) {
  KORVANE_VECTOR_DISPATCH(Synthesis)(s0, s1, c0, c1, taps, count, out);
}
void deinterleave(const double* x, std::size_t pairs, double* even, double* odd) {
  KORVANE_VECTOR_DISPATCH(Deinterleave)(x, pairs, even, odd);
}
void interleave(const double* even, const double* odd, std::size_t pairs, double* out) {
  KORVANE_VECTOR_DISPATCH(Interleave)(even, odd, pairs, out);
}

void synthesis_pairs(const double* a0, const double* d0, const double* a1, const double* d1, const double* ce0,
                     const double* ce1, const double* co0, const double* co1, int taps, std::size_t count,
                     double* out) {
  KORVANE_VECTOR_DISPATCH(SynthesisPairs)(a0, d0, a1, d1, ce0, ce1, co0, co1, taps, count, out);
}

// The table holds the wrappers and not the functions of one target, so it can be a compile-time
// constant, usable before any processor detection has run.
constexpr TapKernels kVector{analysis, synthesis, deinterleave, interleave, synthesis_pairs, "vector"};

}  // namespace

const TapKernels& vector_tap_kernels() { return kVector; }

}  // namespace korvane::detail
#endif  // HWY_ONCE

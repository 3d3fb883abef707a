// The vector loops of the shrinkage kernels (shrinkage_kernels.cpp has the
// plain ones and the choice): the gathering of one range of magnitudes for
// the median, and the two thresholds. Elementwise work with the plain
// loops' operations, so both give the same values.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/shrinkage_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernels/shrinkage_simd.hpp"
#include "kernels/vector_dispatch.hpp"

HWY_BEFORE_NAMESPACE();
namespace korvane::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// For every mask of four (two) lanes: the kept lanes' indices first, in
// order, then the others.
alignas(32) constexpr std::int64_t kKeptFirst4[16][4] = {
    {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 2, 0, 3}, {0, 1, 2, 3},
    {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 3, 0, 2}, {0, 1, 3, 2}, {2, 3, 0, 1}, {0, 2, 3, 1}, {1, 2, 3, 0}, {0, 1, 2, 3}};
alignas(16) constexpr std::int64_t kKeptFirst2[4][2] = {{0, 1}, {0, 1}, {1, 0}, {0, 1}};

// Stores the lanes of v that mask keeps at out, in order, and returns how
// many; out has room for a whole vector. The gathering passes keep a few
// percent of the lanes, at places a branch would mispredict, so nothing
// here branches on the data: the lanes are permuted kept-first and stored
// whole (the native compress where there is one), and the count advances
// past the kept ones only.
template <class D, class V, class M>
HWY_INLINE std::size_t store_kept(D d, V v, M mask, double* lanes, double* out) {
  constexpr std::size_t kLanes = hn::MaxLanes(D());
  std::uint8_t bits[8] = {};
  hn::StoreMaskBits(d, mask, bits);
  const unsigned m = bits[0] & ((1u << kLanes) - 1u);
  if constexpr (kLanes == 4 || kLanes == 2) {
    const hn::RebindToSigned<D> di;
    const std::int64_t* order = kLanes == 4 ? kKeptFirst4[m] : kKeptFirst2[m];
    hn::StoreU(hn::TableLookupLanes(v, hn::IndicesFromVec(d, hn::LoadU(di, order))), d, out);
    return static_cast<std::size_t>(__builtin_popcount(m));
  } else if constexpr (HWY_TARGET <= HWY_AVX3) {
    return hn::CompressStore(v, mask, d, out);
  } else {
    hn::Store(v, d, lanes);
    std::size_t kept = 0;
    unsigned left = m;
    for (std::size_t k = 0; k < kLanes; ++k) {
      out[kept] = lanes[k];
      kept += left & 1;
      left >>= 1;
    }
    return kept;
  }
}

std::size_t GatherBucket(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                         double* largest_below) {
  const hn::ScalableTag<double> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const std::size_t N = hn::Lanes(d);
  const auto magnitude_bits = hn::Set(du, ~(std::uint64_t{1} << 63));
  const auto wanted = hn::Set(du, bucket);
  auto below = hn::Zero(d);
  std::size_t kept = 0, i = 0;
  HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
  for (; i + N <= n; i += N) {
    const auto u = hn::And(hn::BitCast(du, hn::LoadU(d, values + i)), magnitude_bits);
    const auto b = hn::ShiftRightSame(u, shift);
    const auto a = hn::BitCast(d, u);
    below = hn::Max(below, hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(b, wanted)), a));
    kept += store_kept(d, a, hn::RebindMask(d, hn::Eq(b, wanted)), lanes, out + kept);
  }
  double largest = hn::GetLane(hn::MaxOfLanes(d, below));
  for (; i < n; ++i) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(values[i]) & ~(std::uint64_t{1} << 63);
    const double a = std::bit_cast<double>(u);
    const std::uint64_t b = u >> shift;
    if (b == bucket) out[kept++] = a;
    if (b < bucket && a > largest) largest = a;
  }
  *largest_below = largest;
  return kept;
}

std::size_t GatherRange(const double* values, std::size_t n, double lo, double hi, double* out,
                        RangeCounts* counts) {
  const hn::ScalableTag<double> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const hn::RebindToSigned<decltype(d)> di;
  const std::size_t N = hn::Lanes(d);
  const auto magnitude_bits = hn::Set(du, ~(std::uint64_t{1} << 63));
  const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
  auto below = hn::Zero(d);
  // Lane counts: a true mask is all ones, -1 as an integer.
  auto n_below = hn::Zero(di), n_above = hn::Zero(di);
  HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
  std::size_t kept = 0, i = 0;
  for (; i + N <= n; i += N) {
    const auto a = hn::BitCast(d, hn::And(hn::BitCast(du, hn::LoadU(d, values + i)), magnitude_bits));
    const auto lt = hn::Lt(a, vlo), gt = hn::Gt(a, vhi);
    below = hn::Max(below, hn::IfThenElseZero(lt, a));
    n_below = hn::Sub(n_below, hn::BitCast(di, hn::VecFromMask(d, lt)));
    n_above = hn::Sub(n_above, hn::BitCast(di, hn::VecFromMask(d, gt)));
    kept += store_kept(d, a, hn::And(hn::Ge(a, vlo), hn::Le(a, vhi)), lanes, out + kept);
  }
  double largest = hn::GetLane(hn::MaxOfLanes(d, below));
  HWY_ALIGN std::int64_t cb[HWY_MAX_BYTES / sizeof(double)], ca[HWY_MAX_BYTES / sizeof(double)];
  hn::Store(n_below, di, cb);
  hn::Store(n_above, di, ca);
  std::size_t nb = 0, na = 0;
  for (std::size_t k = 0; k < N; ++k) {
    nb += static_cast<std::size_t>(cb[k]);
    na += static_cast<std::size_t>(ca[k]);
  }
  for (; i < n; ++i) {
    const double a = std::fabs(values[i]);
    if (a >= lo && a <= hi) out[kept++] = a;
    if (a < lo) {
      ++nb;
      if (a > largest) largest = a;
    }
    if (a > hi) ++na;
  }
  counts->below = nb;
  counts->above = na;
  counts->largest_below = largest;
  return kept;
}

double EnergyAnyOrder(const double* x, std::size_t n, double sigma2) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto s2 = hn::Set(d, sigma2);
  auto a0 = hn::Zero(d), a1 = hn::Zero(d);
  std::size_t i = 0;
  for (; i + 2 * N <= n; i += 2 * N) {
    const auto v0 = hn::LoadU(d, x + i), v1 = hn::LoadU(d, x + i + N);
    a0 = hn::Add(a0, hn::Div(hn::Mul(v0, v0), s2));
    a1 = hn::Add(a1, hn::Div(hn::Mul(v1, v1), s2));
  }
  double sum = hn::GetLane(hn::SumOfLanes(d, hn::Add(a0, a1)));
  for (; i < n; ++i) sum += (x[i] * x[i]) / sigma2;
  return sum;
}

void HardThreshold(double* x, std::size_t n, double lambda) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto l = hn::Set(d, lambda);
  std::size_t i = 0;
  for (; i + N <= n; i += N) {
    const auto v = hn::LoadU(d, x + i);
    hn::StoreU(hn::IfThenZeroElse(hn::Gt(l, hn::Abs(v)), v), d, x + i);
  }
  for (; i < n; ++i)
    if (lambda > std::fabs(x[i])) x[i] = 0.0;
}

void SoftThreshold(double* x, std::size_t n, double lambda) {
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto l = hn::Set(d, lambda);
  const auto one = hn::Set(d, 1.0), minus_one = hn::Set(d, -1.0);
  std::size_t i = 0;
  for (; i + N <= n; i += N) {
    const auto v = hn::LoadU(d, x + i);
    const auto a = hn::Abs(v);
    const auto s = hn::IfThenElse(hn::Lt(v, hn::Zero(d)), minus_one, one);
    hn::StoreU(hn::IfThenZeroElse(hn::Gt(l, a), hn::Mul(hn::Sub(a, l), s)), d, x + i);
  }
  for (; i < n; ++i) {
    const double a = std::fabs(x[i]);
    const double s = x[i] < 0 ? -1.0 : 1.0;
    x[i] = lambda > a ? 0.0 : (a - lambda) * s;
  }
}

}  // namespace korvane::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace korvane::detail {

std::size_t gather_range_vector(const double* values, std::size_t n, double lo, double hi, double* out,
                                RangeCounts* counts) {
  return KORVANE_VECTOR_DISPATCH(GatherRange)(values, n, lo, hi, out, counts);
}

double energy_any_order_vector(const double* d, std::size_t n, double sigma2) {
  return KORVANE_VECTOR_DISPATCH(EnergyAnyOrder)(d, n, sigma2);
}
std::size_t gather_bucket_vector(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                                 double* largest_below) {
  return KORVANE_VECTOR_DISPATCH(GatherBucket)(values, n, bucket, shift, out, largest_below);
}
void hard_threshold_vector(double* x, std::size_t n, double lambda) {
  KORVANE_VECTOR_DISPATCH(HardThreshold)(x, n, lambda);
}
void soft_threshold_vector(double* x, std::size_t n, double lambda) {
  KORVANE_VECTOR_DISPATCH(SoftThreshold)(x, n, lambda);
}

}  // namespace korvane::detail
#endif  // HWY_ONCE

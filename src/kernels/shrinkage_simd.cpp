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

HWY_BEFORE_NAMESPACE();
namespace korvane::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

std::size_t GatherBucket(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                         double* largest_below) {
  const hn::ScalableTag<double> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const std::size_t N = hn::Lanes(d);
  const auto magnitude_bits = hn::Set(du, ~(std::uint64_t{1} << 63));
  const auto wanted = hn::Set(du, bucket);
  auto below = hn::Zero(d);
  std::size_t kept = 0, i = 0;
  // The bucket is a small part of the block: most vectors keep nothing, and
  // the few kept lanes are stored one by one.
  HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
  for (; i + N <= n; i += N) {
    const auto u = hn::And(hn::BitCast(du, hn::LoadU(d, values + i)), magnitude_bits);
    const auto b = hn::ShiftRightSame(u, shift);
    const auto a = hn::BitCast(d, u);
    below = hn::Max(below, hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(b, wanted)), a));
    const auto keep = hn::RebindMask(d, hn::Eq(b, wanted));
    if (hn::AllFalse(d, keep)) continue;
    hn::Store(a, d, lanes);
    for (std::size_t k = 0; k < N; ++k) {
      out[kept] = lanes[k];
      kept += (std::bit_cast<std::uint64_t>(lanes[k]) >> shift) == bucket ? 1 : 0;
    }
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

HWY_EXPORT(GatherBucket);
HWY_EXPORT(HardThreshold);
HWY_EXPORT(EnergyAnyOrder);

double energy_any_order_vector(const double* d, std::size_t n, double sigma2) {
  return HWY_DYNAMIC_DISPATCH(EnergyAnyOrder)(d, n, sigma2);
}
HWY_EXPORT(SoftThreshold);

std::size_t gather_bucket_vector(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                                 double* largest_below) {
  return HWY_DYNAMIC_DISPATCH(GatherBucket)(values, n, bucket, shift, out, largest_below);
}
void hard_threshold_vector(double* x, std::size_t n, double lambda) {
  HWY_DYNAMIC_DISPATCH(HardThreshold)(x, n, lambda);
}
void soft_threshold_vector(double* x, std::size_t n, double lambda) {
  HWY_DYNAMIC_DISPATCH(SoftThreshold)(x, n, lambda);
}

}  // namespace korvane::detail
#endif  // HWY_ONCE

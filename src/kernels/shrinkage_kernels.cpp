#include "kernels/shrinkage_kernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "stats/statistics.hpp"

namespace korvane::detail {

namespace {

// Copies the magnitudes of values into work; true when one of them is NaN.
bool copy_magnitudes(std::span<const double> values, std::span<double> work) {
  bool nan = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double a = std::fabs(values[i]);
    work[i] = a;
    nan |= std::isnan(a);
  }
  return nan;
}

// Order-preserving bucket of a non-negative double that is not NaN: such
// values order like their bit patterns, so the top bits (exponent and the
// leading mantissa bits) split them into ranges in ascending order.
constexpr int bucket_shift = 49;
constexpr std::size_t bucket_count = std::size_t{1} << (63 - bucket_shift);
inline std::size_t bucket_of(double v) { return static_cast<std::size_t>(std::bit_cast<std::uint64_t>(v) >> bucket_shift); }

// The values of ranks h - 1 and h (0-based, ascending) of the n magnitudes
// in work, none of them NaN; work is reordered. For large blocks a
// histogram of the buckets first narrows the search to the bucket that holds
// rank h, so selection runs on a small part of the block.
struct Middle {
  double lower, upper;
};
Middle select_middle(std::span<double> work, std::size_t h, bool need_lower) {
  const std::size_t n = work.size();
  auto first = work.begin();
  auto at = [&](std::size_t i) { return first + static_cast<std::ptrdiff_t>(i); };
  if (n < 4096) {
    std::nth_element(first, at(h), at(n));
    return {need_lower ? *std::max_element(first, at(h)) : 0.0, work[h]};
  }
  std::array<std::uint32_t, bucket_count> histogram{};
  for (const double v : work) ++histogram[bucket_of(v)];
  std::size_t b = 0, below = 0;
  while (below + histogram[b] <= h) below += histogram[b++];
  // Gather the bucket to the front; keep the largest value below it, which
  // is rank h - 1 when rank h is the smallest of its bucket.
  std::size_t kept = 0;
  double largest_below = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = work[i];
    const std::size_t vb = bucket_of(v);
    if (vb == b)
      work[kept++] = v;
    else if (vb < b && v > largest_below)
      largest_below = v;
  }
  const std::size_t k = h - below;
  std::nth_element(first, at(k), at(kept));
  const double upper = work[k];
  if (!need_lower) return {0.0, upper};
  return {k > 0 ? *std::max_element(first, at(k)) : largest_below, upper};
}

}  // namespace

double median_magnitude(std::span<const double> values, std::span<double> work) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  if (copy_magnitudes(values, work)) return median(work.data(), static_cast<int>(n));
  // Without NaN the ascending order is total, so the values at the middle
  // positions of the sorted copy are exactly what selection finds: rank h
  // and, for an even count, rank h - 1.
  const std::size_t h = n / 2;
  const Middle m = select_middle(work.first(n), h, n % 2 == 0);
  if (n % 2 == 1) return m.upper;
  return (m.lower + m.upper) / 2.0;
}

void apply_threshold(std::span<double> block, double lambda, Rule rule) {
  switch (rule) {
    case Rule::hard:
      for (double& x : block)
        if (lambda > std::fabs(x)) x = 0.0;
      break;
    case Rule::soft:
      for (double& x : block) {
        const double a = std::fabs(x);
        const double s = x < 0 ? -1.0 : 1.0;
        x = lambda > a ? 0.0 : (a - lambda) * s;
      }
      break;
  }
}

double sure_threshold(std::span<const double> d, double sigma, std::span<double> work,
                      std::span<double> risk, std::span<double> cumsum) {
  if (sigma < 1e-08) return 0.0;
  const std::size_t n = d.size();
  const double dn = static_cast<double>(n);
  const double ln_n = std::log(dn);
  const double universal = std::sqrt(ln_n + ln_n);

  const double sigma2 = sigma * sigma;
  double energy = 0.0;
  for (const double v : d) energy += (v * v) / sigma2;
  const double eta = (energy - dn) / dn;
  const double gamma = std::pow(ln_n / 0.6931471805599453, 1.5) / std::sqrt(dn);
  if (gamma > eta) return universal;

  // Normalised magnitudes, sorted ascending. Without NaN the sorted sequence
  // is unique, so std::sort gives what qsort with compare_double gives.
  bool nan = false;
  for (std::size_t j = 0; j < n; ++j) {
    work[j] = std::fabs(d[j] / sigma);
    nan |= std::isnan(work[j]);
  }
  if (nan)
    std::qsort(work.data(), n, sizeof(double), compare_double);
  else
    std::sort(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(n));

  // Squares and their running sums in one pass, then the risk of every
  // candidate sqrt(x[l]) divided by n:
  //   n - 2 (l + 1) + sum_{k <= l} x[k] + (n - 1 - l) x[l].
  double running = 0.0;
  for (std::size_t l = 0; l < n; ++l) {
    const double x = work[l] * work[l];
    work[l] = x;
    running += x;
    cumsum[l] = running;
  }
  const long long ln = static_cast<long long>(n);
  for (long long l = 0; l < ln; ++l) {
    const auto i = static_cast<std::size_t>(l);
    risk[i] = (static_cast<double>(ln - 1 - l) * work[i] + (static_cast<double>(ln - 2 * (l + 1)) + cumsum[i])) / dn;
  }
  const int best = minindex(risk.data(), static_cast<int>(n));
  const double sure = std::sqrt(work[static_cast<std::size_t>(best)]);
  return universal > sure ? sure : universal;
}

void modwt_thresholds(std::span<const double> sigma, int M, std::span<double> thresholds) {
  const double L = std::log(static_cast<double>(M));
  double c = std::pow(2.0, static_cast<double>(sigma.size()));
  for (std::size_t b = 0; b < sigma.size(); ++b) {
    thresholds[b] = std::sqrt((L + L) / c) * sigma[b];
    c /= 2.0;
  }
}

}  // namespace korvane::detail

#include "kernels/shrinkage_kernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/block_memory.hpp"
#include "kernels/shrinkage_simd.hpp"
#include "kernels/tap_kernels.hpp"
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

constexpr std::uint64_t magnitude_mask = ~(std::uint64_t{1} << 63);
constexpr std::uint64_t infinity_bits = 0x7ff0000000000000ULL;

// The plain loop of the gathering (shrinkage_simd.hpp has the vector one):
// no branch on the data, so random buckets cost no mispredictions.
std::size_t gather_bucket_plain(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                                double* largest_below) {
  std::size_t kept = 0;
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(values[i]) & magnitude_mask;
    const double a = std::bit_cast<double>(u);
    const std::uint64_t b = u >> shift;
    out[kept] = a;
    kept += b == bucket ? 1 : 0;
    largest = b < bucket && a > largest ? a : largest;
  }
  *largest_below = largest;
  return kept;
}

bool plain() { return kernel_path() == KernelPath::scalar; }

// The sum of (v v) / sigma2 over the block in four interleaved partial sums
// (the plain twin of energy_any_order_vector).
double energy_plain(const double* d, std::size_t n, double sigma2) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t k = 0; k < 4; ++k) s[k] += (d[i + k] * d[i + k]) / sigma2;
  for (; i < n; ++i) s[0] += (d[i] * d[i]) / sigma2;
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The plain loop of the range pass (shrinkage_simd.hpp has the vector one).
std::size_t gather_range_plain(const double* values, std::size_t n, double lo, double hi, double* out,
                               RangeCounts* counts) {
  std::size_t kept = 0, below = 0, above = 0;
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = std::bit_cast<double>(std::bit_cast<std::uint64_t>(values[i]) & magnitude_mask);
    out[kept] = a;
    kept += a >= lo && a <= hi ? 1 : 0;
    below += a < lo ? 1 : 0;
    above += a > hi ? 1 : 0;
    largest = a < lo && a > largest ? a : largest;
  }
  counts->below = below;
  counts->above = above;
  counts->largest_below = largest;
  return kept;
}

struct Middle {
  double lower, upper;
};

// The magnitudes of ranks h - 1 and h of a large block, found from a sample:
// evenly spaced magnitudes, sorted in part, give two values that bracket
// rank h with near certainty; one pass counts what lies below the bracket
// and gathers what lies inside it, and selection runs on those few. false
// when rank h falls outside the bracket or a magnitude is NaN (the counts
// do not add up): the caller then takes the counting path. The block is only
// read; work holds n values.
bool select_middle_sampled(std::span<const double> values, std::size_t h, bool need_lower, std::span<double> work,
                           Middle& m) {
  const std::size_t n = values.size();
  const std::size_t s = std::clamp<std::size_t>(n / 64, 1024, 8192);
  const std::size_t stride = n / s;
  for (std::size_t j = 0; j < s; ++j) work[j] = std::fabs(values[stride / 2 + j * stride]);
  // Rank h of the block sits near rank h s / n of the sample, give or take
  // sqrt(s) / 2 (one standard deviation); the bracket is three of them wide
  // on each side (a miss, about one block in a thousand, costs the counting
  // path).
  const std::size_t at = h * s / n;
  const auto delta = static_cast<std::size_t>(1.5 * std::sqrt(static_cast<double>(s))) + 2;
  const std::size_t r_lo = at > delta ? at - delta : 0, r_hi = std::min(s - 1, at + delta);
  auto first = work.begin();
  auto pos = [&](std::size_t i) { return first + static_cast<std::ptrdiff_t>(i); };
  std::nth_element(first, pos(r_lo), pos(s));
  const double lo = work[r_lo];
  std::nth_element(pos(r_lo), pos(r_hi), pos(s));
  const double hi = work[r_hi];
  if (!(lo <= hi)) return false;  // a NaN in the sample
  RangeCounts c{};
  const std::size_t kept = plain() ? gather_range_plain(values.data(), n, lo, hi, work.data(), &c)
                                   : gather_range_vector(values.data(), n, lo, hi, work.data(), &c);
  if (c.below + kept + c.above != n || h < c.below || h - c.below >= kept) return false;
  const std::size_t k = h - c.below;
  std::nth_element(first, pos(k), pos(kept));
  m.upper = work[k];
  m.lower = need_lower ? (k > 0 ? *std::max_element(first, pos(k)) : c.largest_below) : 0.0;
  return true;
}

// The magnitudes of ranks h - 1 and h (0-based, ascending) of a block of at
// least 4096 values, none NaN, given the count of its magnitudes per bucket:
// one pass gathers the bucket that holds rank h (and keeps the largest
// magnitude below it, rank h - 1 when rank h is the smallest of its bucket),
// and selection runs on that bucket alone. The block is only read.
Middle select_middle_large(std::span<const double> values, const std::array<std::uint32_t, bucket_count>& histogram,
                           std::size_t h, bool need_lower, std::span<double> work) {
  std::size_t b = 0, below = 0;
  while (below + histogram[b] <= h) below += histogram[b++];
  double largest_below = 0.0;
  const std::size_t kept =
      plain() ? gather_bucket_plain(values.data(), values.size(), b, bucket_shift, work.data(), &largest_below)
              : gather_bucket_vector(values.data(), values.size(), b, bucket_shift, work.data(), &largest_below);
  auto first = work.begin();
  auto at = [&](std::size_t i) { return first + static_cast<std::ptrdiff_t>(i); };
  const std::size_t k = h - below;
  std::nth_element(first, at(k), at(kept));
  const double upper = work[k];
  if (!need_lower) return {0.0, upper};
  return {k > 0 ? *std::max_element(first, at(k)) : largest_below, upper};
}

// Whether a block is sparse for the SURE rule: gamma > eta, with
//   eta = (S - n) / n,  S = sum_j (d_j d_j) / sigma2  added in index order.
// The ordered sum is a chain of dependent additions; a sum of the same terms
// in any order differs from it by less than 2 (n - 1) u S (u = 2^-53, all
// terms >= 0), and eta grows with S, so when gamma lies outside the range
// of eta over that margin, the decision is the ordered sum's without it.
// Only otherwise (or with a non-finite term) does the ordered sum run.
bool sparse_block(std::span<const double> d, double sigma2, double dn, double gamma) {
  const double fast = plain() ? energy_plain(d.data(), d.size(), sigma2)
                              : energy_any_order_vector(d.data(), d.size(), sigma2);
  if (std::isfinite(fast)) {
    const double margin = 8.0 * dn * 0x1p-53 * fast;
    if (gamma > ((fast + margin) - dn) / dn) return true;
    if (!(gamma > ((fast - margin) - dn) / dn)) return false;
  }
  double energy = 0.0;
  for (const double v : d) energy += (v * v) / sigma2;
  const double eta = (energy - dn) / dn;
  return gamma > eta;
}

// Sorts non-negative doubles (no NaN) ascending, as std::sort would: such
// values order like their bit patterns, so a least-significant-digit radix
// sort on 11-bit digits of the patterns does it in six passes at most (a
// digit all values share is skipped). tmp holds as many values as x.
void radix_sort_magnitudes(std::span<double> x, std::span<double> tmp) {
  constexpr int kBits = 11, kDigits = 6;
  constexpr std::size_t kRadix = std::size_t{1} << kBits;
  const std::size_t n = x.size();
  BlockVector<std::uint32_t> counts(kDigits * kRadix, 0);
  for (const double v : x) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
    for (int k = 0; k < kDigits; ++k) ++counts[static_cast<std::size_t>(k) * kRadix + ((u >> (kBits * k)) & (kRadix - 1))];
  }
  double* from = x.data();
  double* to = tmp.data();
  for (int k = 0; k < kDigits; ++k) {
    std::uint32_t* c = counts.data() + static_cast<std::size_t>(k) * kRadix;
    const int shift = kBits * k;
    if (c[(std::bit_cast<std::uint64_t>(from[0]) >> shift) & (kRadix - 1)] == n) continue;
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < kRadix; ++b) {
      const std::uint32_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const double v = from[i];
      to[c[(std::bit_cast<std::uint64_t>(v) >> shift) & (kRadix - 1)]++] = v;
    }
    std::swap(from, to);
  }
  if (from != x.data()) std::copy_n(from, n, x.data());
}

}  // namespace

double median_magnitude(std::span<const double> values, std::span<double> work) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // Without NaN the ascending order is total, so the values at the middle
  // positions of the sorted copy are exactly what selection finds: rank h
  // and, for an even count, rank h - 1.
  const std::size_t h = n / 2;
  const bool even = n % 2 == 0;
  Middle m{};
  if (n < 4096) {
    if (copy_magnitudes(values, work)) return median(work.data(), static_cast<int>(n));
    auto first = work.begin();
    auto at = [&](std::size_t i) { return first + static_cast<std::ptrdiff_t>(i); };
    std::nth_element(first, at(h), at(n));
    m = {even ? *std::max_element(first, at(h)) : 0.0, work[h]};
  } else if (!select_middle_sampled(values, h, even, work, m)) {
    // The count per bucket, read from the values themselves; four partial
    // counts, so that neighbours in one bucket do not wait for each other.
    BlockVector<std::uint32_t> partial(4 * bucket_count, 0);
    bool nan = false;
    const std::size_t n4 = n / 4 * 4;
    auto count = [&](std::size_t part, double v) {
      const std::uint64_t u = std::bit_cast<std::uint64_t>(v) & magnitude_mask;
      nan |= u > infinity_bits;
      ++partial[part * bucket_count + (u >> bucket_shift)];
    };
    for (std::size_t i = 0; i < n4; i += 4) {
      count(0, values[i]);
      count(1, values[i + 1]);
      count(2, values[i + 2]);
      count(3, values[i + 3]);
    }
    for (std::size_t i = n4; i < n; ++i) count(0, values[i]);
    if (nan) {
      copy_magnitudes(values, work);
      return median(work.data(), static_cast<int>(n));
    }
    std::array<std::uint32_t, bucket_count> histogram;
    for (std::size_t b = 0; b < bucket_count; ++b)
      histogram[b] = partial[b] + partial[bucket_count + b] + partial[2 * bucket_count + b] + partial[3 * bucket_count + b];
    m = select_middle_large(values, histogram, h, even, work);
  }
  if (!even) return m.upper;
  return (m.lower + m.upper) / 2.0;
}

void apply_threshold(std::span<double> block, double lambda, Rule rule) {
  if (!plain()) {
    if (rule == Rule::hard)
      hard_threshold_vector(block.data(), block.size(), lambda);
    else
      soft_threshold_vector(block.data(), block.size(), lambda);
    return;
  }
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
  const double gamma = std::pow(ln_n / 0.6931471805599453, 1.5) / std::sqrt(dn);
  if (sparse_block(d, sigma2, dn, gamma)) return universal;

  // Normalised magnitudes, sorted ascending. Without NaN the sorted sequence
  // is unique, so std::sort gives what qsort with compare_double gives.
  bool nan = false;
  for (std::size_t j = 0; j < n; ++j) {
    work[j] = std::fabs(d[j] / sigma);
    nan |= std::isnan(work[j]);
  }
  if (nan)
    std::qsort(work.data(), n, sizeof(double), compare_double);
  else if (n < 2048)
    std::sort(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(n));
  else
    radix_sort_magnitudes(work.first(n), risk.first(n));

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

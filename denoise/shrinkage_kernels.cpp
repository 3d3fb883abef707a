#include "shrinkage_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "signal_aux.h"

namespace korvane::shrinkage {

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

}  // namespace

double median_magnitude(std::span<const double> values, std::span<double> work) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  if (copy_magnitudes(values, work)) return median(work.data(), static_cast<int>(n));
  // Without NaN the ascending order is total, so the values at the middle
  // positions of the sorted copy are exactly what selection finds: the h-th
  // smallest and, for an even count, the largest of the h below it.
  const auto first = work.begin();
  const std::size_t h = n / 2;
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(h), first + static_cast<std::ptrdiff_t>(n));
  const double upper = work[h];
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(first, first + static_cast<std::ptrdiff_t>(h));
  return (lower + upper) / 2.0;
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
    case Rule::other:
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

}  // namespace korvane::shrinkage

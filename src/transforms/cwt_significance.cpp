#include "transforms/cwt_significance.hpp"

#include <boost/math/distributions/chi_squared.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace korvane::detail {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Every refusal of this file: the formatted line as a std::invalid_argument.
[[noreturn]] __attribute__((format(printf, 1, 2))) void refuse_option(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  throw std::invalid_argument(line);
}

void check_level(const char* operation, double level) {
  if (!(level > 0.0 && level < 1.0))
    refuse_option("%s: the significance level must lie between 0 and 1, got %g", operation, level);
}

const char* family_name(CwtFamily f) {
  switch (f) {
    case CwtFamily::morlet: return "morlet";
    case CwtFamily::paul: return "paul";
    case CwtFamily::dog: return "dog";
  }
  return "";
}

CwtWavelet::Decorrelation decorrelation(const char* operation, const CwtWavelet& w) {
  const auto d = w.tabulated_decorrelation();
  if (d.gamma == 0.0)
    refuse_option("%s: no decorrelation factors for the %s wavelet with parameter %g "
                  "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)",
                  operation, family_name(w.family), w.parameter);
  return d;
}

// |W_n(s_j)|^2 from the interleaved coefficients.
double power_at(std::span<const double> c, std::size_t N, std::size_t j, std::size_t n) {
  const double* p = c.data() + 2 * (j * N + n);
  return p[0] * p[0] + p[1] * p[1];
}

}  // namespace

double chi_square_quantile(double probability, double dof) {
  return boost::math::quantile(boost::math::chi_squared_distribution<double>(dof), probability);
}

int power_dof(const CwtWavelet& w) { return w.family == CwtFamily::dog ? 1 : 2; }

double estimate_lag1(std::span<const double> x) {
  const std::size_t N = x.size();
  if (N < 3)
    refuse_option("cwt_significance: the lag-1 autocorrelation needs at least 3 samples, got %zu", N);
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(N);
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  for (std::size_t i = 0; i < N; ++i) {
    const double d = x[i] - mean;
    c0 += d * d;
    if (i + 1 < N) c1 += d * (x[i + 1] - mean);
    if (i + 2 < N) c2 += d * (x[i + 2] - mean);
  }
  if (!(c0 > 0.0))
    refuse_option("cwt_significance: the lag-1 autocorrelation of a constant series is undefined");
  const double r1 = c1 / c0, r2 = c2 / c0;
  const double a = r2 > 0.0 ? 0.5 * (r1 + std::sqrt(r2)) : r1;
  return a > 0.0 ? a : 0.0;
}

void background_spectrum(double lag1, double dt, std::span<const double> periods, std::span<double> out) {
  if (!(lag1 >= 0.0 && lag1 < 1.0))
    refuse_option("cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got %g", lag1);
  const double a = lag1, top = 1.0 - a * a, base = 1.0 + a * a;
  for (std::size_t j = 0; j < periods.size(); ++j)
    out[j] = top / (base - 2.0 * a * std::cos(2.0 * std::numbers::pi * dt / periods[j]));
}

void local_significance(std::span<const double> background, double variance, int dof, double level,
                        std::span<double> out) {
  check_level("cwt_significance", level);
  const double factor = variance * chi_square_quantile(level, dof) / dof;
  for (std::size_t j = 0; j < background.size(); ++j) out[j] = factor * background[j];
}

void global_spectrum(std::span<const double> coefficients, std::size_t N, std::span<const double> periods,
                     std::span<const double> coi, bool outside_coi, std::span<double> power,
                     std::span<int> counts) {
  for (std::size_t j = 0; j < periods.size(); ++j) {
    double sum = 0.0;
    int count = 0;
    for (std::size_t n = 0; n < N; ++n) {
      if (outside_coi && !(periods[j] <= coi[n])) continue;
      sum += power_at(coefficients, N, j, n);
      ++count;
    }
    counts[j] = count;
    power[j] = count > 0 ? sum / count : nan;
  }
}

void global_significance(const CwtWavelet& w, std::span<const double> background, std::span<const double> scales,
                         std::span<const int> counts, double dt, double variance, double level,
                         std::span<double> signif, std::span<double> dof) {
  check_level("cwt_global_spectrum", level);
  const double gamma = decorrelation("cwt_global_spectrum", w).gamma;
  const double d = power_dof(w);
  for (std::size_t j = 0; j < scales.size(); ++j) {
    if (counts[j] == 0) {
      signif[j] = dof[j] = nan;
      continue;
    }
    const double r = counts[j] * dt / (gamma * scales[j]);
    const double v = d * std::sqrt(1.0 + r * r);
    dof[j] = v;
    signif[j] = variance * background[j] * chi_square_quantile(level, v) / v;
  }
}

ScaleBand scale_band(std::span<const double> periods, double p1, double p2) {
  if (!(p1 > 0.0 && p2 >= p1))
    refuse_option("cwt_scale_average: the band must be two positive periods, the shorter first, got %g:%g", p1, p2);
  std::size_t first = periods.size(), last = 0;
  for (std::size_t j = 0; j < periods.size(); ++j) {
    if (periods[j] < p1 || periods[j] > p2) continue;
    if (first == periods.size()) first = j;
    last = j;
  }
  if (first == periods.size())
    refuse_option("cwt_scale_average: no scale has its period in the band, got %g:%g", p1, p2);
  return {first, last};
}

void scale_average(std::span<const double> coefficients, std::size_t N, std::span<const double> scales,
                   ScaleBand band, double dj, double dt, double cdelta, std::span<double> out) {
  if (!(std::isfinite(cdelta) && cdelta > 0.0))
    refuse_option("cwt_scale_average: the wavelet has no reconstruction factor, got C_delta %g", cdelta);
  for (std::size_t n = 0; n < N; ++n) out[n] = 0.0;
  for (std::size_t j = band.first; j <= band.last; ++j) {
    const double inv = 1.0 / scales[j];
    for (std::size_t n = 0; n < N; ++n) out[n] += power_at(coefficients, N, j, n) * inv;
  }
  const double factor = dj * dt / cdelta;
  for (std::size_t n = 0; n < N; ++n) out[n] *= factor;
}

ScaleAverageTest scale_average_significance(const CwtWavelet& w, std::span<const double> background,
                                            std::span<const double> scales, ScaleBand band, double dj, double dt,
                                            double cdelta, double variance, double level) {
  check_level("cwt_scale_average", level);
  const double dj0 = decorrelation("cwt_scale_average", w).dj0;
  if (!(std::isfinite(cdelta) && cdelta > 0.0))
    refuse_option("cwt_scale_average: the wavelet has no reconstruction factor, got C_delta %g", cdelta);
  double inv_sum = 0.0, weighted = 0.0;
  for (std::size_t j = band.first; j <= band.last; ++j) {
    inv_sum += 1.0 / scales[j];
    weighted += background[j] / scales[j];
  }
  const double na = static_cast<double>(band.last - band.first + 1);
  const double s_avg = 1.0 / inv_sum;                                        // eq. 25
  const double s_mid = std::sqrt(scales[band.first] * scales[band.last]);
  const double mean_background = s_avg * weighted;                           // eq. 27
  const double r = na * dj / dj0;
  const double dof = power_dof(w) * na * s_avg / s_mid * std::sqrt(1.0 + r * r);  // eq. 28
  const double signif =
      variance * dj * dt / (cdelta * s_avg) * mean_background * chi_square_quantile(level, dof) / dof;  // eq. 26
  return {dof, signif};
}

}  // namespace korvane::detail

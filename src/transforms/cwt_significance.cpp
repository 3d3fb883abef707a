/*
 * Builds significance levels for wavelet power from a red-noise model of the series.
 * series_moments reduces the series to its variance and lagged products, estimate_lag1 draws the
 * noise coefficient from them, and background_spectrum turns that into a curve over the periods.
 * The tests then multiply this curve by the variance and by a chi-square quantile divided by its
 * degrees of freedom. Nothing is kept between calls, and output spans must already hold one value
 * per scale or per sample.
 */
#include "transforms/cwt_significance.hpp"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"

namespace korvane::detail {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The range test is negated as a whole so that NaN, which fails both comparisons, is refused too.
void check_level(double level) {
  if (!(level > 0.0 && level < 1.0)) refuse(msg::significance_level, level);
}

// A gamma of 0 marks a wavelet without tabulated factors. scale_average_significance relies on the
// same test before it divides by dj0.
CwtWavelet::Decorrelation decorrelation(const CwtWavelet& w) {
  const auto d = w.decorrelation();
  if (d.gamma == 0.0) refuse(msg::no_decorrelation, name_of(w.family), w.parameter);
  return d;
}

void check_cdelta(const CwtWavelet& w, double cdelta) {
  if (!(std::isfinite(cdelta) && cdelta > 0.0)) refuse(msg::band_cdelta, name_of(w.family), w.parameter);
}

}  // namespace

double chi_square_quantile(double probability, double dof) {
  return boost::math::quantile(boost::math::chi_squared_distribution<double>(dof), probability);
}

int power_dof(const CwtWavelet& w) { return w.family == CwtFamily::dog ? 1 : 2; }

SeriesMoments series_moments(std::span<const double> x) {
  SeriesMoments m;
  m.N = x.size();
  // An empty series returns all zeros here, before the mean would divide by N.
  if (m.N == 0) return m;
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(m.N);
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  for (std::size_t i = 0; i < m.N; ++i) {
    const double d = x[i] - mean;
    c0 += d * d;
    // Lag k has only N - k products, yet the sums are all divided by N below. For 1, 2, 3 the
    // deviations are -1, 0, 1, so c0 = 2/3, c1 = 0, c2 = -1/3 and the variance is 1.
    if (i + 1 < m.N) c1 += d * (x[i + 1] - mean);
    if (i + 2 < m.N) c2 += d * (x[i + 2] - mean);
  }
  const auto n = static_cast<double>(m.N);
  m.variance = m.N > 1 ? c0 / (n - 1.0) : 0.0;
  m.c0 = c0 / n;
  m.c1 = c1 / n;
  m.c2 = c2 / n;
  return m;
}

double estimate_lag1(const SeriesMoments& m) {
  if (m.N < 3) refuse(msg::lag1_samples, m.N);
  if (!(m.c0 > 0.0)) refuse(msg::lag1_constant);
  const double r1 = m.c1 / m.c0, r2 = m.c2 / m.c0;
  // An AR(1) process has lag-2 autocorrelation a^2, so sqrt(r2) is a second estimate of a. With r1
  // = 0.6 and r2 = 0.25 the result is 0.55.
  const double a = r2 > 0.0 ? 0.5 * (r1 + std::sqrt(r2)) : r1;
  // background_spectrum refuses negative values, so a negative estimate becomes white noise.
  return a > 0.0 ? a : 0.0;
}

void background_spectrum(double lag1, double dt, std::span<const double> periods,
                         std::span<double> out) {
  if (!(lag1 >= 0.0 && lag1 < 1.0)) refuse(msg::lag1_range, lag1);
  const double a = lag1, top = 1.0 - a * a, base = 1.0 + a * a;
  // As a < 1, the denominator is at least (1 - a)^2 and cannot reach 0. For a = 0.5 the curve runs
  // from 1/3 at period 2 dt up towards 3 at very long periods.
  for (std::size_t j = 0; j < periods.size(); ++j)
    out[j] = top / (base - 2.0 * a * std::cos(2.0 * std::numbers::pi * dt / periods[j]));
}

void local_significance(std::span<const double> background, double variance, int dof,
                        double level, std::span<double> out) {
  check_level(level);
  // A chi-square variable has mean dof, so the division makes the mean factor 1. At level 0.95
  // with dof = 2 the factor is 5.991 / 2, about 3.0 times the variance.
  const double factor = variance * chi_square_quantile(level, dof) / dof;
  for (std::size_t j = 0; j < background.size(); ++j) out[j] = factor * background[j];
}

void global_spectrum(std::span<const std::complex<double>> coefficients, std::size_t N,
                     std::span<const double> periods, std::span<const double> coi, bool outside_coi,
                     std::span<double> power, std::span<int> counts) {
  for (std::size_t j = 0; j < periods.size(); ++j) {
    const std::complex<double>* row = coefficients.data() + j * N;
    double sum = 0.0;
    int count = 0;
    for (std::size_t n = 0; n < N; ++n) {
      // A period equal to coi[n] still counts as outside the cone.
      if (outside_coi && !(periods[j] <= coi[n])) continue;
      sum += std::norm(row[n]);
      ++count;
    }
    counts[j] = count;
    power[j] = count > 0 ? sum / count : nan;
  }
}

void global_significance(const CwtWavelet& w, std::span<const double> background,
                         std::span<const double> scales, std::span<const int> counts, double dt, double variance,
                         double level, std::span<double> signif, std::span<double> dof) {
  check_level(level);
  const double gamma = decorrelation(w).gamma;
  const double d = power_dof(w);
  // The averaging time in decorrelation lengths sets the degrees of freedom: with counts dt = 300
  // and gamma s = 100, r = 3 and v = 2 sqrt(10) = 6.3 for a complex wavelet.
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

void global_significance(const CwtWavelet& w, std::span<const double> background,
                         std::span<const double> scales, std::span<const double> counts, double dt, double variance,
                         double level, std::span<double> signif, std::span<double> dof) {
  check_level(level);
  const double gamma = decorrelation(w).gamma;
  const double d = power_dof(w);
  for (std::size_t j = 0; j < scales.size(); ++j) {
    // NaN must be caught before the max below, which would hand it on to the quantile.
    if (std::isnan(counts[j])) {
      signif[j] = dof[j] = nan;
      continue;
    }
    // A trimmed count can fall below 1 at long scales: N = 100 with s = 120 gives -20, which is
    // taken as 1.
    const double n = std::max(counts[j], 1.0);
    const double r = n * dt / (gamma * scales[j]);
    const double v = d * std::sqrt(1.0 + r * r);
    dof[j] = v;
    signif[j] = variance * background[j] * chi_square_quantile(level, v) / v;
  }
}

ScaleBand scale_band(std::span<const double> periods, double p1, double p2) {
  if (!(p1 > 0.0 && p2 >= p1)) refuse(msg::band_order, p1, p2);
  // first == periods.size() means no period found yet. Both ends of the result are inclusive, and
  // the range matches the band only because periods grow with j.
  std::size_t first = periods.size(), last = 0;
  for (std::size_t j = 0; j < periods.size(); ++j) {
    if (periods[j] < p1 || periods[j] > p2) continue;
    if (first == periods.size()) first = j;
    last = j;
  }
  if (first == periods.size()) refuse(msg::empty_band, p1, p2);
  return {first, last};
}

void scale_average(const CwtWavelet& w, std::span<const std::complex<double>> coefficients,
                   std::size_t N, std::span<const double> scales, ScaleBand band, double dj, double dt,
                   double cdelta, std::span<double> out) {
  check_cdelta(w, cdelta);
  for (std::size_t n = 0; n < N; ++n) out[n] = 0.0;
  for (std::size_t j = band.first; j <= band.last; ++j) {
    const std::complex<double>* row = coefficients.data() + j * N;
    const double inv = 1.0 / scales[j];
    for (std::size_t n = 0; n < N; ++n) out[n] += std::norm(row[n]) * inv;
  }
  const double factor = dj * dt / cdelta;
  for (std::size_t n = 0; n < N; ++n) out[n] *= factor;
}

ScaleAverageTest scale_average_significance(const CwtWavelet& w,
                                            std::span<const double> background, std::span<const double> scales,
                                            ScaleBand band, double dj, double dt, double cdelta, double variance,
                                            double level) {
  check_level(level);
  const double dj0 = decorrelation(w).dj0;
  check_cdelta(w, cdelta);
  double inv_sum = 0.0, weighted = 0.0;
  for (std::size_t j = band.first; j <= band.last; ++j) {
    inv_sum += 1.0 / scales[j];
    weighted += background[j] / scales[j];
  }
  const double na = static_cast<double>(band.last - band.first + 1);
  const double s_avg = 1.0 / inv_sum;                                             // eq. 25
  const double s_mid = std::sqrt(scales[band.first] * scales[band.last]);
  const double mean_background = s_avg * weighted;                                // eq. 27
  const double r = na * dj / dj0;
  // A band of one scale has s_avg = s_mid = s, leaving d sqrt(1 + (dj / dj0)^2). For scales 2, 4,
  // 8, s_avg = 8/7 and s_mid = 4.
  const double dof = power_dof(w) * na * s_avg / s_mid * std::sqrt(1.0 + r * r);  // eq. 28
  const double signif =
      variance * dj * dt / (cdelta * s_avg) * mean_background * chi_square_quantile(level, dof) / dof;  // eq. 26
  return {dof, signif};
}

}  // namespace korvane::detail

#include "transforms/continuous.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/block_memory.hpp"
#include "core/keywords.hpp"
#include "core/parallel.hpp"
#include "core/messages.hpp"

namespace korvane::detail {
namespace {

constexpr double pi = std::numbers::pi;

// The padded series: 2^(round(log2 N) + 1) samples, at least N * sqrt(2).
constexpr int max_padded_exponent = 30;
// N = 1000 has log2 near 9.97, which rounds to 10, so the series is padded to 2^11 = 2048.
int padded_exponent(int N) { return static_cast<int>(std::lround(std::log2(static_cast<double>(N)))) + 1; }

double checked_parameter(CwtFamily family, double parameter, double gamma) {
  if (!std::isfinite(parameter)) refuse(msg::cwt_parameter, parameter);
  if (family == CwtFamily::morse) {
    // beta: 0 selects 20; a negative beta or a gamma that is not positive
    // is refused, as is a pair whose peak frequency is not finite.
    const double beta = parameter == 0.0 ? 20.0 : parameter;
    if (!(beta > 0.0) || !(gamma > 0.0) || !std::isfinite(gamma) ||
        !(std::isfinite(std::pow(beta / gamma, 1.0 / gamma)) && std::pow(beta / gamma, 1.0 / gamma) > 0.0))
      refuse(msg::morse_parameters, gamma, beta);
    return beta;
  }
  const double fallback = family == CwtFamily::morlet ? 6.0 : family == CwtFamily::paul ? 4.0 : 2.0;
  const double p = parameter > 0.0 ? parameter : fallback;
  if (family != CwtFamily::morlet && std::floor(p) != p) refuse(msg::cwt_order, name_of(family), p);
  return p;
}

int checked_padding(int N, double dt, int J) {
  if (N < 1) refuse(msg::signal_length, N);
  if (!(dt > 0.0) || !std::isfinite(dt)) refuse(msg::cwt_dt, dt);
  if (J < 1) refuse(msg::cwt_scale_count, J);
  const int e = padded_exponent(N);
  if (e > max_padded_exponent) refuse(msg::cwt_too_long, N);
  return 1 << e;
}

}  // namespace

Cwt::Cwt(CwtFamily family, double parameter, int N, double dt, int J, double gamma)
    : wavelet_(make_cwt_wavelet(family, checked_parameter(family, parameter, gamma), gamma)),
      N_(N), J_(J), dt_(dt), series_(checked_padding(N, dt, J)), row_(series_.size()) {
  // The frequencies of the padded series, pi / dt at most, and its span M dt.
  const double M = static_cast<double>(series_.size());
  if (!std::isfinite(pi / dt) || !std::isfinite(2.0 * pi * M * dt)) refuse(msg::cwt_dt_not_finite, dt);
  adopt_wavelet();
  // The default scales. Where they do not fit the series, the record waits
  // for scales that do (set_scales); forward and inverse refuse until then,
  // and nothing of J rows is allocated before.
  try {
    set_scales(2.0 * dt, 0.25, ScaleType::pow, 2);
  } catch (const korvane::refusal&) {
    s0_ = 2.0 * dt;
    dj_ = 0.25;
  }
}

void Cwt::adopt_wavelet() {
  const double tabulated = wavelet_.tabulated_cdelta();
  tabulated_ = tabulated != 0.0;
  cdelta_ = tabulated_ ? tabulated : impulse_cdelta(wavelet_);
  coi_.resize(static_cast<std::size_t>(N_));
  const double coi_factor = wavelet_.fourier_factor / wavelet_.efolding_factor * dt_;
  for (int i = 0; i < N_; ++i) coi_[static_cast<std::size_t>(i)] = coi_factor * std::min(i, N_ - 1 - i);
  for (std::size_t j = 0; j < scales_.size(); ++j) periods_[j] = wavelet_.fourier_factor * scales_[j];
}

void Cwt::set_morse_gamma(double gamma) {
  if (wavelet_.family != CwtFamily::morse) refuse(msg::morse_only, name_of(wavelet_.family));
  const double beta = checked_parameter(CwtFamily::morse, wavelet_.parameter, gamma);
  // The scales' periods must stay finite with the new peak frequency.
  const CwtWavelet w = make_cwt_wavelet(CwtFamily::morse, beta, gamma);
  for (const double s : scales_)
    if (!std::isfinite(w.fourier_factor * s)) refuse(msg::cwt_scales_not_finite, s0_, dj_, dt_);
  wavelet_ = w;
  adopt_wavelet();
}

namespace {

double scale_at(double s0, double dj, ScaleType type, int power, long long j) {
  return type == ScaleType::pow ? s0 * std::pow(static_cast<double>(power), static_cast<double>(j) * dj)
                                : s0 + static_cast<double>(j) * dj;
}

// The most scales from s0 by dj that stay within span (at least 1 when s0 does).
long long scales_within(double s0, double dj, ScaleType type, int power, double span) {
  if (!(s0 <= span)) return 0;
  const double steps = type == ScaleType::pow ? std::log(span / s0) / (dj * std::log(static_cast<double>(power)))
                                              : (span - s0) / dj;
  long long count = static_cast<long long>(std::min(std::floor(steps), 4.0e18)) + 1;
  // The rounding of the logarithm: the exact scales decide.
  while (count > 1 && !(scale_at(s0, dj, type, power, count - 1) <= span)) --count;
  while (count < 4000000000000000000LL && scale_at(s0, dj, type, power, count) <= span) ++count;
  return count;
}

}  // namespace

void Cwt::set_scales(double s0, double dj, ScaleType type, int power) { apply_scales(s0, dj, type, power); }

void Cwt::apply_scales(double s0, double dj, ScaleType type, int power) {
  if (!(s0 > 0.0)) refuse(msg::smallest_scale, s0);
  if (!(dj > 0.0)) refuse(msg::scale_spacing, dj);
  if (type == ScaleType::pow && power < 2) refuse(msg::scale_power, power);
  // Every scale, its period and the products the scale spectra take
  // (s 2 pi, s / dt) finite; the largest scale within twice the padded
  // series' span, 2 M dt: the period of the lowest frequency of the series
  // is M dt, and beyond twice it the scales show nothing of the series.
  const double span = 2.0 * static_cast<double>(series_.size()) * dt_;
  const double largest = scale_at(s0, dj, type, power, J_ - 1);
  const auto finite_scale = [&](double s) {
    return std::isfinite(s) && std::isfinite(2.0 * pi * s) && std::isfinite(wavelet_.fourier_factor * s) &&
           s / dt_ > 0.0 && std::isfinite(s / dt_);
  };
  if (!std::isfinite(s0) || !std::isfinite(dj) || !finite_scale(s0) ||
      (!finite_scale(largest) && largest <= span))
    refuse(msg::cwt_scales_not_finite, s0, dj, dt_);
  if (!(largest <= span)) {
    const long long most = scales_within(s0, dj, type, power, span);
    if (most < 1) refuse(msg::cwt_smallest_beyond, s0, span);
    refuse(msg::cwt_scales_beyond, J_, s0, dj, largest, span,
           static_cast<int>(std::min<long long>(most, std::numeric_limits<int>::max())));
  }
  const auto rows = static_cast<std::size_t>(J_);
  std::vector<double> scales(rows), periods(rows);
  for (int j = 0; j < J_; ++j) {
    const double s = scale_at(s0, dj, type, power, j);
    if (!finite_scale(s)) refuse(msg::cwt_scales_not_finite, s0, dj, dt_);
    scales[static_cast<std::size_t>(j)] = s;
    periods[static_cast<std::size_t>(j)] = wavelet_.fourier_factor * s;
  }
  if (coefficients_.empty()) coefficients_.assign(rows * static_cast<std::size_t>(N_), {0.0, 0.0});
  scales_ = std::move(scales);
  periods_ = std::move(periods);
  s0_ = s0;
  dj_ = dj;
  type_ = type;
  power_ = power;
}

void Cwt::require_scales() const {
  // Scales that never fitted the series: the refusal of the default ones
  // (which fail again, leaving everything as it is).
  if (scales_.empty()) const_cast<Cwt*>(this)->apply_scales(s0_, dj_, type_, power_);
}

void Cwt::forward(const double* signal) {
  require_scales();
  const int M = series_.size();
  double sum = 0.0;
  for (int i = 0; i < N_; ++i) sum += signal[i];
  const double mean = sum / N_;
  double* padded = series_.real();
  for (int i = 0; i < N_; ++i) padded[i] = signal[i] - mean;
  for (int i = N_; i < M; ++i) padded[i] = 0.0;
  series_.forward();

  const std::span<const std::complex<double>> spectrum{series_.spectrum(), static_cast<std::size_t>(series_.bins())};
  // Scale j: the wavelet's spectrum times the series', transformed back in
  // buf (M values), of which the first N are the coefficients.
  auto scale = [&](int j, std::complex<double>* buf, bool own) {
    cwt_scale_spectrum(wavelet_, spectrum, M, scales_[static_cast<std::size_t>(j)], dt_,
                       {buf, static_cast<std::size_t>(M)});
    if (own)
      row_.inverse();
    else
      row_.inverse(buf);
    std::copy_n(buf, N_, coefficients_.begin() + static_cast<std::ptrdiff_t>(j) * N_);
  };
  // With more than one thread the scales are shared out, each range with its
  // own buffer; the plan is the same, so is every value.
  const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 16) / static_cast<std::size_t>(M));
  if (range_count(static_cast<std::size_t>(J_), grain) <= 1) {
    for (int j = 0; j < J_; ++j) scale(j, row_.data(), true);
  } else {
    parallel_ranges(static_cast<std::size_t>(J_), grain, 1, [&](std::size_t b, std::size_t e) {
      BlockVector<std::complex<double>> buf(static_cast<std::size_t>(M));
      for (std::size_t j = b; j < e; ++j) scale(static_cast<int>(j), buf.data(), false);
    });
  }
  mean_ = mean;
}

void Cwt::inverse(double* out) const {
  require_scales();
  if (wavelet_.psi0 == 0.0) refuse(msg::no_inverse, name_of(wavelet_.family), wavelet_.parameter);
  if (!(std::isfinite(cdelta_) && cdelta_ != 0.0)) refuse(msg::no_cdelta, name_of(wavelet_.family), wavelet_.parameter);
  // Spacing of the scales in octaves: constant for "pow", dj / (s ln 2) for "lin".
  const bool constant = type_ == ScaleType::pow;
  const double octaves = !constant || power_ == 2 ? dj_ : dj_ * std::log2(static_cast<double>(power_));
  // Every output sums the scales in order; ranges of outputs may run on
  // several threads.
  parallel_ranges(static_cast<std::size_t>(N_), std::size_t{1} << 14, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) out[i] = 0.0;
    for (int j = 0; j < J_; ++j) {
      const double s = scales_[static_cast<std::size_t>(j)];
      const double weight = (constant ? 1.0 : dj_ / (s * std::log(2.0))) / std::sqrt(s);
      const std::complex<double>* w = coefficients_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(N_);
      for (std::size_t i = b; i < e; ++i) out[i] += w[i].real() * weight;
    }
  });
  const double factor = (constant ? octaves : 1.0) * std::sqrt(dt_) / (cdelta_ * wavelet_.psi0);
  for (int i = 0; i < N_; ++i) out[i] = out[i] * factor + mean_;
}

double default_scale_count(CwtFamily family, double parameter, double gamma, int N, double dt, double s0, double dj,
                           ScaleType type, int power) {
  const CwtWavelet w = make_cwt_wavelet(family, checked_parameter(family, parameter, gamma), gamma);
  const double span = static_cast<double>(N) * dt;
  // Steps of dj from s0 to the scale `largest`, whole ones, plus s0 itself.
  const auto count_to = [&](double largest) {
    if (!(largest > s0)) return 1.0;
    const double steps = type == ScaleType::pow
                             ? (power == 2 ? std::log2(largest / s0) : std::log(largest / s0) / std::log(static_cast<double>(power))) / dj
                             : (largest - s0) / dj;
    return std::floor(steps) + 1.0;
  };
  if (!(s0 > 0.0) || !(dj > 0.0) || (type == ScaleType::pow && power < 2)) return 1.0;
  const double by_scale = count_to(span);
  const double by_period = count_to(std::numbers::sqrt2 * span / w.fourier_factor);
  const double count = std::min(by_scale, by_period);
  return std::isfinite(count) ? count : std::numeric_limits<double>::quiet_NaN();
}

double checked_default_scale_count(CwtFamily family, double parameter, double gamma, int N, double dt, double s0,
                                   double dj, ScaleType type, int power) {
  checked_parameter(family, parameter, gamma);
  if (N < 1) refuse(msg::signal_length, N);
  if (!(dt > 0.0) || !std::isfinite(dt)) refuse(msg::cwt_dt, dt);
  if (!(s0 > 0.0)) refuse(msg::smallest_scale, s0);
  if (!(dj > 0.0)) refuse(msg::scale_spacing, dj);
  if (type == ScaleType::pow && power < 2) refuse(msg::scale_power, power);
  return default_scale_count(family, parameter, gamma, N, dt, s0, dj, type, power);
}

}  // namespace korvane::detail

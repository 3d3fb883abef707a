/*
 * Computes the transform through FFTs in buffers sized once by the constructor, which also
 * installs default scales. forward stores the mean and one coefficient row per scale, using the
 * scales set at that moment; inverse sums those rows and adds the mean back. set_scales rewrites
 * scales and periods but leaves the coefficients as they were, so forward has to run after it for
 * the two to match.
 */
#include "transforms/continuous.hpp"

#include <algorithm>
#include <cmath>

#include "core/keywords.hpp"
#include "core/messages.hpp"

namespace korvane::detail {
namespace {

// The padded series: 2^(round(log2 N) + 1) samples, at least N * sqrt(2).
constexpr int max_padded_exponent = 30;
// N = 1000 has log2 near 9.97, which rounds to 10, so the series is padded to 2^11 = 2048.
int padded_exponent(int N) { return static_cast<int>(std::lround(std::log2(static_cast<double>(N)))) + 1; }

// NaN must be refused first: it fails parameter > 0 and would otherwise select the default.
double checked_parameter(CwtFamily family, double parameter) {
  if (!std::isfinite(parameter)) refuse(msg::cwt_parameter, parameter);
  const double fallback = family == CwtFamily::morlet ? 6.0 : family == CwtFamily::paul ? 4.0 : 2.0;
  const double p = parameter > 0.0 ? parameter : fallback;
  if (family != CwtFamily::morlet && std::floor(p) != p) refuse(msg::cwt_order, name_of(family), p);
  return p;
}

// Runs while the members are initialised, so N, dt and J are checked before the FFT buffers are
// built; the exponent limit keeps 1 << e within int.
int checked_padding(int N, double dt, int J) {
  if (N < 1) refuse(msg::signal_length, "cwt_init", N);
  if (!(dt > 0.0) || !std::isfinite(dt)) refuse(msg::cwt_dt, dt);
  if (J < 1) refuse(msg::cwt_scale_count, J);
  const int e = padded_exponent(N);
  if (e > max_padded_exponent) refuse(msg::cwt_too_long, N);
  return 1 << e;
}

}  // namespace

// row_ takes its length from series_, so series_ must stay declared before row_ in the class.
Cwt::Cwt(CwtFamily family, double parameter, int N, double dt, int J)
    : wavelet_(make_cwt_wavelet(family, checked_parameter(family, parameter))),
      N_(N), J_(J), dt_(dt), series_(checked_padding(N, dt, J)), row_(series_.size()) {
  const double tabulated = wavelet_.tabulated_cdelta();
  tabulated_ = tabulated != 0.0;
  cdelta_ = tabulated_ ? tabulated : impulse_cdelta(wavelet_);

  const auto n = static_cast<std::size_t>(N), rows = static_cast<std::size_t>(J);
  coefficients_.assign(rows * n, {0.0, 0.0});
  scales_.assign(rows, 0.0);
  periods_.assign(rows, 0.0);
  coi_.resize(n);
  const double coi_factor = wavelet_.fourier_factor / wavelet_.efolding_factor * dt;
  // Zero at both ends: for N = 5 the distances are 0, 1, 2, 1, 0.
  for (int i = 0; i < N; ++i) coi_[static_cast<std::size_t>(i)] = coi_factor * std::min(i, N - 1 - i);
  set_scales(2.0 * dt, 0.25, ScaleType::pow, 2);
}

void Cwt::set_scales(double s0, double dj, ScaleType type, int power) {
  if (!(s0 > 0.0)) refuse(msg::smallest_scale, s0);
  if (!(dj > 0.0)) refuse(msg::scale_spacing, dj);
  if (type == ScaleType::pow && power < 2) refuse(msg::scale_power, power);
  for (int j = 0; j < J_; ++j) {
    const double s = type == ScaleType::pow ? s0 * std::pow(static_cast<double>(power), j * dj) : s0 + j * dj;
    scales_[static_cast<std::size_t>(j)] = s;
    periods_[static_cast<std::size_t>(j)] = wavelet_.fourier_factor * s;
  }
  s0_ = s0;
  dj_ = dj;
  type_ = type;
  power_ = power;
}

void Cwt::forward(const double* signal) {
  const int M = series_.size();
  double sum = 0.0;
  for (int i = 0; i < N_; ++i) sum += signal[i];
  const double mean = sum / N_;
  double* padded = series_.real();
  // With the mean left in, the zero padding would begin with a step at the end of the data.
  for (int i = 0; i < N_; ++i) padded[i] = signal[i] - mean;
  for (int i = N_; i < M; ++i) padded[i] = 0.0;
  series_.forward();

  const std::span<const std::complex<double>> spectrum{series_.spectrum(), static_cast<std::size_t>(series_.bins())};
  const std::span<std::complex<double>> row{row_.data(), static_cast<std::size_t>(M)};
  for (int j = 0; j < J_; ++j) {
    cwt_scale_spectrum(wavelet_, spectrum, M, scales_[static_cast<std::size_t>(j)], dt_, row);
    row_.inverse();
    // The inverse FFT yields M values; those past N_ belong to the padding and are dropped.
    std::copy_n(row.data(), N_, coefficients_.begin() + static_cast<std::ptrdiff_t>(j) * N_);
  }
  mean_ = mean;
}

void Cwt::inverse(double* out) const {
  if (wavelet_.psi0 == 0.0) refuse(msg::no_inverse, name_of(wavelet_.family), wavelet_.parameter);
  if (!(std::isfinite(cdelta_) && cdelta_ != 0.0)) refuse(msg::no_cdelta, name_of(wavelet_.family), wavelet_.parameter);
  // Spacing of the scales in octaves: constant for "pow", dj / (s ln 2) for "lin".
  const bool constant = type_ == ScaleType::pow;
  // Power 4 with dj = 0.25 multiplies the scale by sqrt(2) per step, which is 0.5 octaves.
  const double octaves = !constant || power_ == 2 ? dj_ : dj_ * std::log2(static_cast<double>(power_));
  for (int i = 0; i < N_; ++i) out[i] = 0.0;
  for (int j = 0; j < J_; ++j) {
    const double s = scales_[static_cast<std::size_t>(j)];
    // Scales of "lin" share no common spacing, so each row carries its own here and the factor
    // below uses 1 in its place.
    const double weight = (constant ? 1.0 : dj_ / (s * std::log(2.0))) / std::sqrt(s);
    const std::complex<double>* w = coefficients_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(N_);
    for (int i = 0; i < N_; ++i) out[i] += w[i].real() * weight;
  }
  const double factor = (constant ? octaves : 1.0) * std::sqrt(dt_) / (cdelta_ * wavelet_.psi0);
  for (int i = 0; i < N_; ++i) out[i] = out[i] * factor + mean_;
}

}  // namespace korvane::detail

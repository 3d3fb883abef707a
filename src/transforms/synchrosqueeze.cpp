/*
 * Turns a signal into a plane whose bins are instantaneous frequencies, and sums such bins back
 * into a band of the signal. The spectrum of the padded series is taken once; at each scale it
 * yields the coefficients and, multiplied by i omega, their time derivative. The ratio of the two
 * gives a frequency that picks the bin, while the sample index stays put. The inverse transform's
 * weights are applied during the move, so squeezed_band only has to add real parts.
 */
#include "transforms/synchrosqueeze.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "kernels/fft.hpp"

namespace korvane::detail {

namespace {
constexpr double pi = std::numbers::pi;
}

void check_squeezable(const Cwt& t, double threshold) {
  t.require_scales();
  const CwtWavelet& w = t.wavelet();
  if (!w.analytic) refuse(msg::squeeze_not_analytic, name_of(w.family), w.parameter);
  // Both values divide the weights in synchrosqueeze, so a zero psi0 and a zero or non-finite
  // cdelta stop here.
  if (w.psi0 == 0.0 || !(std::isfinite(t.cdelta()) && t.cdelta() != 0.0))
    refuse(msg::band_cdelta, name_of(w.family), w.parameter);
  // The negated test refuses NaN as well. A threshold of 1 would put the floor at the largest
  // magnitude and drop every coefficient.
  if (!(threshold >= 0.0 && threshold < 1.0)) refuse(msg::squeeze_threshold, threshold);
}

SqueezedPlane synchrosqueeze(const Cwt& t, const double* x, double threshold) {
  check_squeezable(t, threshold);
  const CwtWavelet& w = t.wavelet();

  const int N = t.signal_length(), J = t.scale_count(), M = t.padded_length();
  const double dt = t.dt();
  const auto n = static_cast<std::size_t>(N), m = static_cast<std::size_t>(M);

  // The mean-removed, zero-padded series and its spectrum, as the transform makes them.
  RealFft series(M);
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += x[i];
  const double mean = sum / N;
  for (int i = 0; i < M; ++i) series.real()[i] = i < N ? x[i] - mean : 0.0;
  series.forward();
  const std::span<const std::complex<double>> spectrum{series.spectrum(), static_cast<std::size_t>(series.bins())};

  // W and its time derivative, scale by scale.
  ComplexFft row(M), deriv(M);
  std::vector<std::complex<double>> W(static_cast<std::size_t>(J) * n), dW(W.size());
  const double dw = 2.0 * pi / (M * dt);
  for (int j = 0; j < J; ++j) {
    cwt_scale_spectrum(w, spectrum, M, t.scales()[static_cast<std::size_t>(j)], dt, {row.data(), m});
    for (int k = 0; k < M; ++k) {
      // Indices above M / 2 stand for negative frequencies: with M = 8, k = 4 gives +4 steps of dw
      // and k = 5 gives -3.
      const double omega = (k <= M / 2 ? k : k - M) * dw;
      // Has to come before row.inverse(), which overwrites the spectrum held in row.
      deriv.data()[k] = row.data()[k] * std::complex<double>(0.0, omega);
    }
    row.inverse();
    deriv.inverse();
    std::copy_n(row.data(), N, W.begin() + static_cast<std::ptrdiff_t>(j) * N);
    std::copy_n(deriv.data(), N, dW.begin() + static_cast<std::ptrdiff_t>(j) * N);
  }

  SqueezedPlane p;
  p.N = N;
  p.J = J;
  p.values.assign(W.size(), {0.0, 0.0});
  p.frequencies.resize(static_cast<std::size_t>(J));
  for (int j = 0; j < J; ++j) p.frequencies[static_cast<std::size_t>(j)] = 1.0 / t.periods()[static_cast<std::size_t>(j)];
  // The bins' edges in log frequency. The frequencies fall with j for
  // "pow" and "lin" scales alike (the scales grow).
  std::vector<double> log_f(static_cast<std::size_t>(J));
  for (int j = 0; j < J; ++j) log_f[static_cast<std::size_t>(j)] = std::log(p.frequencies[static_cast<std::size_t>(j)]);
  // An outer bin reaches as far outwards as towards its neighbour. A single bin has no neighbour
  // and takes half an octave on either side, so a centre of 1 covers about 0.707 to 1.414.
  const double half_first = J > 1 ? 0.5 * (log_f[0] - log_f[1]) : 0.5 * std::log(2.0);
  const double half_last = J > 1 ? 0.5 * (log_f[J - 2] - log_f[J - 1]) : half_first;
  const double top = log_f[0] + half_first, bottom = log_f[static_cast<std::size_t>(J - 1)] - half_last;

  double biggest = 0.0;
  for (const auto& v : W) biggest = std::max(biggest, std::abs(v));
  const double floor = threshold * biggest;

  // The inverse's weights.
  const bool constant = t.scale_type() == ScaleType::pow;
  // For "pow" scales dj counts in powers of power(): with power 4 and dj 0.25 the spacing is 0.25
  // * 2 = 0.5 octaves.
  const double octaves = !constant || t.power() == 2 ? t.dj() : t.dj() * std::log2(static_cast<double>(t.power()));
  const double factor = (constant ? octaves : 1.0) * std::sqrt(dt) / (t.cdelta() * w.psi0);
  for (int j = 0; j < J; ++j) {
    const double s = t.scales()[static_cast<std::size_t>(j)];
    // Evenly spaced scales have a spacing in octaves that shrinks with s: dj = 1 at s = 10 is 1 /
    // (10 ln 2), about 0.144.
    const double weight = factor * (constant ? 1.0 : t.dj() / (s * std::log(2.0))) / std::sqrt(s);
    for (int i = 0; i < N; ++i) {
      const std::size_t at = static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i);
      const std::complex<double> v = W[at];
      // The strict comparison also drops zeros when the floor is 0, so the division below never
      // has a zero divisor.
      if (!(std::abs(v) > floor)) continue;
      const double f = (dW[at] / v).imag() / (2.0 * pi);
      if (!(f > 0.0)) continue;
      const double lf = std::log(f);
      if (!(lf < top && lf >= bottom)) continue;
      // The bin whose centre is nearest in log frequency (log_f falls with j).
      const auto it = std::lower_bound(log_f.begin(), log_f.end(), lf, [](double a, double b) { return a > b; });
      std::size_t l = static_cast<std::size_t>(it - log_f.begin());
      // The search gives the first centre not above lf; the one before it wins only if strictly
      // nearer. With centres 2, 1, 0 and lf = 1.6 it finds l = 1, and 0.4 < 0.6 moves it to 0.
      // Past the last centre, l steps back to J - 1.
      if (l == log_f.size() || (l > 0 && log_f[l - 1] - lf < lf - log_f[l])) l = l == 0 ? 0 : l - 1;
      p.values[l * n + static_cast<std::size_t>(i)] += v * weight;
    }
  }
  return p;
}

std::vector<double> squeezed_band(const SqueezedPlane& plane, double f1, double f2) {
  return squeezed_band(plane.values, plane.frequencies, plane.N, f1, f2);
}

std::vector<double> squeezed_band(std::span<const std::complex<double>> values, std::span<const double> frequencies,
                                  int N, double f1, double f2) {
  if (N < 0 || values.size() != frequencies.size() * static_cast<std::size_t>(N))
    refuse(msg::squeeze_plane_shape, values.size(), frequencies.size(), N);
  // NaN fails these negated tests too. f1 equal to f2 is accepted and selects a bin centred
  // exactly there.
  if (!(f1 > 0.0) || !(f2 >= f1) || !std::isfinite(f2)) refuse(msg::squeeze_band, f1, f2);
  const auto n = static_cast<std::size_t>(N);
  std::vector<double> out(n, 0.0);
  bool any = false;
  for (std::size_t l = 0; l < frequencies.size(); ++l) {
    const double f = frequencies[l];
    if (!(f >= f1 && f <= f2)) continue;
    any = true;
    for (std::size_t i = 0; i < n; ++i) out[i] += values[l * n + i].real();
  }
  if (!any) refuse(msg::squeeze_empty_band, f1, f2);
  return out;
}

}  // namespace korvane::detail

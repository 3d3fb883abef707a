#include "wavelets/cwt_wavelets.hpp"

#include <math.h>

#include <algorithm>
#include <numbers>
#include <vector>

namespace korvane::detail {

namespace {

constexpr double pi = std::numbers::pi;
const double inv_pi_quarter = std::pow(pi, -0.25);

// |psi^_0(u)| falls below this fraction of its peak outside the band that
// the impulse reconstruction sums over.
constexpr double band_floor = 1e-16;

// ln |Gamma(x)|. std::lgamma also stores the sign of Gamma(x) in the
// process-wide signgam, so two records made in parallel threads would write
// the same variable; lgamma_r hands the sign back instead.
double log_gamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

// (2 pi)^(-1/2) times the integral over the real line of u^m exp(-u^2 / 2)
// for even m: (m - 1)!!, as a logarithm.
double log_odd_double_factorial(double m) {
  return log_gamma(m + 1.0) - 0.5 * m * std::log(2.0) - log_gamma(0.5 * m + 1.0);
}

bool is_odd(double m) { return std::fmod(m, 2.0) != 0.0; }

// The real factor of the Morlet wavelet, pi^(-1/4) exp(-(u - omega0)^2 / 2)
// for u > 0, written once for the wavelet and for the transform's inner loop.
inline double morlet_factor(double u, double omega0) {
  if (u <= 0.0) return 0.0;
  const double d = u - omega0;
  return inv_pi_quarter * std::exp(-0.5 * d * d);
}

}  // namespace

CwtWavelet make_cwt_wavelet(CwtFamily family, double p, double gamma) {
  CwtWavelet w{};
  w.family = family;
  w.parameter = p;
  switch (family) {
    case CwtFamily::morlet:
      w.fourier_factor = 4.0 * pi / (p + std::sqrt(2.0 + p * p));
      w.efolding_factor = std::sqrt(2.0);
      w.psi0 = inv_pi_quarter;
      w.phase = 1.0;
      w.analytic = true;
      w.log_norm = -0.25 * std::log(pi);
      w.peak = p;
      break;
    case CwtFamily::paul:
      w.fourier_factor = 4.0 * pi / (2.0 * p + 1.0);
      w.efolding_factor = 1.0 / std::sqrt(2.0);
      // 2^m m! / sqrt(pi (2m)!)
      w.psi0 = std::exp(p * std::log(2.0) + log_gamma(p + 1.0) -
                        0.5 * (std::log(pi) + log_gamma(2.0 * p + 1.0)));
      w.phase = 1.0;
      w.analytic = true;
      // 2^m / sqrt(m (2m - 1)!)
      w.log_norm = p * std::log(2.0) - 0.5 * (std::log(p) + log_gamma(2.0 * p));
      w.peak = p;
      break;
    case CwtFamily::dog: {
      w.fourier_factor = 2.0 * pi / std::sqrt(p + 0.5);
      w.efolding_factor = std::sqrt(2.0);
      // -i^m for m = 0, 1, 2, 3 (mod 4)
      static const std::complex<double> phases[4] = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};
      w.phase = phases[static_cast<int>(std::fmod(p, 4.0))];
      w.analytic = false;
      w.log_norm = -0.5 * log_gamma(p + 0.5);
      w.psi0 = is_odd(p) ? 0.0 : w.phase.real() * std::exp(log_odd_double_factorial(p) + w.log_norm);
      w.peak = std::sqrt(p);
      break;
    }
    case CwtFamily::morse: {
      // f(u) = a u^beta exp(-u^gamma) with a^2 = gamma 2^r / Gamma(r),
      // r = (2 beta + 1) / gamma, so that the integral of f^2 is 1.
      const double r = (2.0 * p + 1.0) / gamma;
      w.gamma = gamma;
      w.log_norm = 0.5 * (std::log(gamma) + r * std::log(2.0) - log_gamma(r));
      w.peak = std::pow(p / gamma, 1.0 / gamma);
      w.fourier_factor = 2.0 * pi / w.peak;
      // (2 pi)^(-1/2) a Gamma((beta + 1) / gamma) / gamma
      w.psi0 = std::exp(w.log_norm + log_gamma((p + 1.0) / gamma) - std::log(gamma) - 0.5 * std::log(2.0 * pi));
      w.phase = 1.0;
      w.analytic = true;
      w.efolding_factor = morse_efolding(w);
      break;
    }
  }
  return w;
}

double CwtWavelet::f(double u) const {
  switch (family) {
    case CwtFamily::morlet:
      return morlet_factor(u, parameter);
    case CwtFamily::paul:
      if (u <= 0.0) return 0.0;
      return std::exp(log_norm + parameter * std::log(u) - u);
    case CwtFamily::morse:
      if (u <= 0.0) return 0.0;
      return std::exp(log_norm + parameter * std::log(u) - std::pow(u, gamma));
    case CwtFamily::dog: {
      if (u == 0.0) return 0.0;
      const double a = std::abs(u);
      const double v = std::exp(log_norm + parameter * std::log(a) - 0.5 * u * u);
      return (u < 0.0 && is_odd(parameter)) ? -v : v;
    }
  }
  return 0.0;
}

double CwtWavelet::tabulated_cdelta() const {
  switch (family) {
    case CwtFamily::morlet: return parameter == 6.0 ? 0.776 : 0.0;
    case CwtFamily::paul: return parameter == 4.0 ? 1.132 : 0.0;
    case CwtFamily::morse: return 0.0;
    case CwtFamily::dog:
      if (parameter == 2.0) return 3.541;
      if (parameter == 6.0) return 1.966;
      return 0.0;
  }
  return 0.0;
}

CwtWavelet::Decorrelation CwtWavelet::tabulated_decorrelation() const {
  switch (family) {
    case CwtFamily::morlet: return parameter == 6.0 ? Decorrelation{2.32, 0.60} : Decorrelation{0.0, 0.0};
    case CwtFamily::paul: return parameter == 4.0 ? Decorrelation{1.17, 1.5} : Decorrelation{0.0, 0.0};
    case CwtFamily::morse: return {0.0, 0.0};
    case CwtFamily::dog:
      if (parameter == 2.0) return {1.43, 1.4};
      if (parameter == 6.0) return {1.37, 0.97};
      return {0.0, 0.0};
  }
  return {0.0, 0.0};
}

double impulse_cdelta(const CwtWavelet& w) {
  if (w.psi0 == 0.0) return 0.0;
  constexpr int M = 4096;
  constexpr double dt = 1.0, dj = 1.0 / 16.0;
  const double step = std::exp2(dj);

  // The band of u where |psi^_0| matters, found outward from the peak.
  const double top = std::abs(w.f(w.peak));
  double u_lo = w.peak, u_hi = w.peak;
  while (u_lo > w.peak * 0x1p-40 && std::abs(w.f(u_lo)) > band_floor * top) u_lo /= step;
  while (u_hi < w.peak * 0x1p40 && std::abs(w.f(u_hi)) > band_floor * top) u_hi *= step;

  // Scales from the one whose band starts at the Nyquist frequency to the one
  // whose band ends at the lowest nonzero frequency.
  const double dw = 2.0 * pi / (M * dt);
  const double s_lo = u_lo / (pi / dt), s_hi = u_hi / dw;
  const double re_phase = std::conj(w.phase).real();
  double total = 0.0;
  for (int j = 0;; ++j) {
    const double s = s_lo * std::exp2(j * dj);
    if (s > s_hi) break;
    const int k_lo = std::max(1, static_cast<int>(std::ceil(u_lo / (s * dw))));
    const int k_hi = static_cast<int>(std::min<double>(M / 2, std::floor(u_hi / (s * dw))));
    double sum = 0.0;
    for (int k = k_lo; k <= k_hi; ++k) {
      sum += w.f(s * k * dw);
      if (!w.analytic && k < M / 2) sum += w.f(-s * k * dw);
    }
    // Re W_delta(s) / sqrt(s), W_delta(s) = (1/M) sum_k sqrt(2 pi s / dt) conj(psi^_0(s w_k)).
    total += re_phase * std::sqrt(2.0 * pi / dt) * sum / M;
  }
  return dj * std::sqrt(dt) / w.psi0 * total;
}

double morse_efolding(const CwtWavelet& w) {
  // The band of u where f matters, outward from the peak.
  const double top = w.f(w.peak);
  double u_lo = w.peak, u_hi = w.peak;
  while (u_lo > w.peak * 0x1p-40 && w.f(u_lo) > band_floor * top) u_lo *= 0.99;
  while (u_hi < w.peak * 0x1p40 && w.f(u_hi) > band_floor * top) u_hi *= 1.01;
  // psi_0(t) = (2 pi)^-1 integral of f(u) exp(i u t) du, by the trapezoidal
  // rule over the band (f is smooth and negligible at both ends).
  constexpr int n = 2048;
  const double du = (u_hi - u_lo) / n;
  std::vector<double> fu(n + 1);
  for (int k = 0; k <= n; ++k) fu[static_cast<std::size_t>(k)] = w.f(u_lo + k * du);
  const auto power = [&](double t) {
    double re = 0.0, im = 0.0;
    for (int k = 0; k <= n; ++k) {
      const double a = (u_lo + k * du) * t, v = fu[static_cast<std::size_t>(k)] * (k == 0 || k == n ? 0.5 : 1.0);
      re += v * std::cos(a);
      im += v * std::sin(a);
    }
    return re * re + im * im;
  };
  const double target = power(0.0) * std::exp(-2.0);
  // Outward in steps of half a radian of the peak frequency until the power
  // falls below the target, then bisection; the quadrature resolves times
  // up to about 1 / du.
  const double step = 0.5 / w.peak, t_max = 0.5 / du;
  double widest = 0.0;
  for (const double side : {1.0, -1.0}) {
    double a = 0.0, b = step;
    while (b < t_max && power(side * b) > target) a = b, b += step;
    for (int i = 0; i < 60; ++i) {
      const double m = 0.5 * (a + b);
      (power(side * m) > target ? a : b) = m;
    }
    widest = std::max(widest, 0.5 * (a + b));
  }
  return widest;
}

namespace {

// The wavelet's factor f at u = s w_k, scaled by g, times the series' bin.
template <class Factor>
void fill_bins(const CwtWavelet& w, Factor f, std::span<const std::complex<double>> spectrum, int M,
               double s_dw, double g, std::span<std::complex<double>> out) {
  const std::complex<double> c = std::conj(w.phase);
  const int half = M / 2;
  int k_lo = 0, k_hi = half;
  if (w.family == CwtFamily::morlet) {
    // exp(-d^2 / 2) is exactly 0 in double precision once |d| > 38.7.
    const double lo = (w.parameter - 39.0) / s_dw, hi = (w.parameter + 39.0) / s_dw;
    k_lo = lo <= 0.0 ? 0 : lo >= half ? half + 1 : static_cast<int>(std::ceil(lo));
    k_hi = hi >= half ? half : hi < 0.0 ? -1 : static_cast<int>(std::floor(hi));
  }
  // Zeros outside the bins the loops below write.
  const std::complex<double> zero(0.0, 0.0);
  const auto bin = [&out](int k) { return out.begin() + k; };
  std::fill(bin(0), bin(std::min(k_lo, half + 1)), zero);
  std::fill(bin(std::max(k_hi + 1, std::min(k_lo, half + 1))), bin(half + 1), zero);
  if (w.analytic) std::fill(bin(half + 1), out.end(), zero);
  if (c.imag() == 0.0) {
    const double gc = g * c.real();
    for (int k = k_lo; k <= k_hi; ++k) out[k] = spectrum[k] * (gc * f(s_dw * k));
    if (!w.analytic)
      for (int k = half + 1; k < M; ++k)
        out[k] = std::conj(spectrum[M - k]) * (gc * f(-s_dw * (M - k)));
  } else {
    for (int k = k_lo; k <= k_hi; ++k) out[k] = spectrum[k] * (c * (g * f(s_dw * k)));
    if (!w.analytic)
      for (int k = half + 1; k < M; ++k)
        out[k] = std::conj(spectrum[M - k]) * (c * (g * f(-s_dw * (M - k))));
  }
}

}  // namespace

void cwt_scale_spectrum(const CwtWavelet& w, std::span<const std::complex<double>> spectrum, int M,
                        double scale, double dt, std::span<std::complex<double>> out) {
  const double g = std::sqrt(2.0 * pi * scale / dt) / M;
  const double s_dw = scale * 2.0 * pi / (M * dt);
  // One loop per family, so that the inner loop does not branch on it.
  switch (w.family) {
    case CwtFamily::morlet: {
      const double w0 = w.parameter;
      fill_bins(w, [w0](double u) { return morlet_factor(u, w0); }, spectrum, M, s_dw, g, out);
      break;
    }
    case CwtFamily::paul:
    case CwtFamily::dog:
    case CwtFamily::morse:
      fill_bins(w, [&w](double u) { return w.f(u); }, spectrum, M, s_dw, g, out);
      break;
  }
}

}  // namespace korvane::detail

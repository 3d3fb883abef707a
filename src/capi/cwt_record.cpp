// cwt_rec: the continuous transform record and its C entry points.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string_view>
#include <vector>

#include "wavelets/cwt_wavelets.hpp"
#include "kernels/fft.hpp"
#include <korvane/korvane.h>
#include "core/refusal.hpp"

using namespace korvane::detail;

namespace {

enum class ScaleType { pow, lin };

// The padded series: 2^(round(log2 N) + 1) samples, at least N * sqrt(2).
constexpr int max_padded_exponent = 30;
int padded_exponent(int N) { return static_cast<int>(std::lround(std::log2(static_cast<double>(N)))) + 1; }

}  // namespace

struct korvane_cwt_state {
  CwtWavelet wavelet;
  bool tabulated_cdelta;
  ScaleType type = ScaleType::pow;
  RealFft series;          // the padded series and its spectrum
  ComplexFft row;          // the spectrum of one scale, then its coefficients
  std::vector<double> coefficients, scales, periods, coi;

  korvane_cwt_state(const CwtWavelet& w, int M) : wavelet(w), tabulated_cdelta(false), series(M), row(M) {}
};

namespace {

void set_scales(cwt_rec* cwt, double s0, double dj, ScaleType type, int power) {
  auto& st = *cwt->state;
  const int J = cwt->scale_count;
  for (int j = 0; j < J; ++j) {
    const double s = type == ScaleType::pow ? s0 * std::pow(static_cast<double>(power), j * dj) : s0 + j * dj;
    st.scales[static_cast<std::size_t>(j)] = s;
    st.periods[static_cast<std::size_t>(j)] = st.wavelet.fourier_factor * s;
  }
  st.type = type;
  cwt->s0 = s0;
  cwt->dj = dj;
  cwt->power = power;
  std::snprintf(cwt->type, sizeof cwt->type, "%s", type == ScaleType::pow ? "pow" : "lin");
}

}  // namespace

extern "C" cwt_rec* cwt_init(const char* wavelet, double parameter, int N, double dt, int J) {
  return c_entry("cwt_init", [&]() -> cwt_rec* {
    const std::string_view name = wavelet ? wavelet : "";
    CwtFamily family;
    double fallback;
    if (name == "morlet") {
      family = CwtFamily::morlet;
      fallback = 6.0;
    } else if (name == "paul") {
      family = CwtFamily::paul;
      fallback = 4.0;
    } else if (name == "dog") {
      family = CwtFamily::dog;
      fallback = 2.0;
    } else {
      refuse("cwt_init: unknown wavelet \"%.*s\" (morlet, paul or dog)", static_cast<int>(name.size()),
             name.data());
    }
    if (!std::isfinite(parameter)) refuse("cwt_init: the wavelet parameter must be a number, got %g", parameter);
    const double p = parameter > 0.0 ? parameter : fallback;
    if (family != CwtFamily::morlet && std::floor(p) != p)
      refuse("cwt_init: the order of the %s wavelet must be a whole number, got %g", wavelet, p);
    if (N < 1) refuse("cwt_init: the signal length must be at least 1, got %d", N);
    if (!(dt > 0.0) || !std::isfinite(dt)) refuse("cwt_init: the sampling interval must be positive, got %g", dt);
    if (J < 1) refuse("cwt_init: the number of scales must be at least 1, got %d", J);
    const int e = padded_exponent(N);
    if (e > max_padded_exponent) refuse("cwt_init: %d samples are more than the transform can pad", N);
    const int M = 1 << e;

    const CwtWavelet w = make_cwt_wavelet(family, p);
    auto* cwt = new cwt_rec{};
    cwt->state = new korvane_cwt_state(w, M);
    auto& st = *cwt->state;
    cwt->scale_count = J;
    cwt->signal_length = N;
    cwt->padded_length = M;
    cwt->dt = dt;
    cwt->parameter = p;
    std::snprintf(cwt->wavelet, sizeof cwt->wavelet, "%s", wavelet);
    cwt->fourier_factor = w.fourier_factor;
    cwt->efolding_factor = w.efolding_factor;
    cwt->psi0 = w.psi0;
    const double tabulated = w.tabulated_cdelta();
    st.tabulated_cdelta = tabulated != 0.0;
    cwt->cdelta = st.tabulated_cdelta ? tabulated : impulse_cdelta(w);

    const auto n = static_cast<std::size_t>(N), rows = static_cast<std::size_t>(J);
    st.coefficients.assign(2 * rows * n, 0.0);
    st.scales.assign(rows, 0.0);
    st.periods.assign(rows, 0.0);
    st.coi.resize(n);
    // The period whose e-folding time equals the distance to the nearer end.
    const double coi_factor = w.fourier_factor / w.efolding_factor * dt;
    for (int i = 0; i < N; ++i) st.coi[static_cast<std::size_t>(i)] = coi_factor * std::min(i, N - 1 - i);
    cwt->coefficients = st.coefficients.data();
    cwt->scales = st.scales.data();
    cwt->periods = st.periods.data();
    cwt->coi = st.coi.data();
    set_scales(cwt, 2.0 * dt, 0.25, ScaleType::pow, 2);
    return cwt;
  });
}

extern "C" void setCWTScales(cwt_rec* cwt, double s0, double dj, const char* type, int power) {
  c_entry("setCWTScales", [&] {
    const std::string_view t = type ? type : "";
    ScaleType st;
    if (t == "pow") st = ScaleType::pow;
    else if (t == "lin") st = ScaleType::lin;
    else refuse("setCWTScales: unknown scale type \"%.*s\" (pow or lin)", static_cast<int>(t.size()), t.data());
    if (!(s0 > 0.0)) refuse("setCWTScales: the smallest scale must be positive, got %g", s0);
    if (!(dj > 0.0)) refuse("setCWTScales: the scale spacing must be positive, got %g", dj);
    if (st == ScaleType::pow && power < 2)
      refuse("setCWTScales: the power of \"pow\" scales must be at least 2, got %d", power);
    set_scales(cwt, s0, dj, st, power);
  });
}

extern "C" void cwt(cwt_rec* cwt, const double* signal) {
  c_entry("cwt", [&] {
    auto& st = *cwt->state;
    const int N = cwt->signal_length, M = cwt->padded_length;
    double sum = 0.0;
    for (int i = 0; i < N; ++i) sum += signal[i];
    const double mean = sum / N;
    double* padded = st.series.real();
    for (int i = 0; i < N; ++i) padded[i] = signal[i] - mean;
    for (int i = N; i < M; ++i) padded[i] = 0.0;
    st.series.forward();

    const std::span<const std::complex<double>> spectrum{st.series.spectrum(),
                                                         static_cast<std::size_t>(st.series.bins())};
    const std::span<std::complex<double>> row{st.row.data(), static_cast<std::size_t>(M)};
    auto* out = reinterpret_cast<std::complex<double>*>(st.coefficients.data());
    for (int j = 0; j < cwt->scale_count; ++j) {
      cwt_scale_spectrum(st.wavelet, spectrum, M, st.scales[static_cast<std::size_t>(j)], cwt->dt, row);
      st.row.inverse();
      std::copy_n(row.data(), N, out + static_cast<std::size_t>(j) * static_cast<std::size_t>(N));
    }
    cwt->signal_mean = mean;
  });
}

extern "C" void icwt(cwt_rec* cwt, double* out) {
  c_entry("icwt", [&] {
    auto& st = *cwt->state;
    if (cwt->psi0 == 0.0)
      refuse("icwt: the %s wavelet of order %g has psi_0(0) = 0 and no inverse", cwt->wavelet, cwt->parameter);
    if (!(std::isfinite(cwt->cdelta) && cwt->cdelta != 0.0))
      refuse("icwt: no reconstruction factor for the %s wavelet with parameter %g", cwt->wavelet, cwt->parameter);
    const int N = cwt->signal_length, J = cwt->scale_count;
    // Spacing of the scales in octaves: constant for "pow", dj / (s ln 2) for "lin".
    const bool constant = st.type == ScaleType::pow;
    const double octaves =
        !constant || cwt->power == 2 ? cwt->dj : cwt->dj * std::log2(static_cast<double>(cwt->power));
    for (int i = 0; i < N; ++i) out[i] = 0.0;
    for (int j = 0; j < J; ++j) {
      const double s = st.scales[static_cast<std::size_t>(j)];
      const double weight = (constant ? 1.0 : cwt->dj / (s * std::log(2.0))) / std::sqrt(s);
      const double* w = st.coefficients.data() + 2 * static_cast<std::size_t>(j) * static_cast<std::size_t>(N);
      for (int i = 0; i < N; ++i) out[i] += w[2 * i] * weight;
    }
    const double factor = (constant ? octaves : 1.0) * std::sqrt(cwt->dt) / (cwt->cdelta * cwt->psi0);
    for (int i = 0; i < N; ++i) out[i] = out[i] * factor + cwt->signal_mean;
  });
}

extern "C" void cwt_summary(const cwt_rec* cwt) {
  const auto& st = *cwt->state;
  const int J = cwt->scale_count;
  std::printf("Continuous wavelet transform\n");
  std::printf("  Wavelet          %s (parameter %g)\n", cwt->wavelet, cwt->parameter);
  std::printf("  Signal length    %d\n", cwt->signal_length);
  std::printf("  Padded length    %d\n", cwt->padded_length);
  std::printf("  Sampling         dt %g\n", cwt->dt);
  if (st.type == ScaleType::pow)
    std::printf("  Scales           %d, pow: s0 %g * %d^(j * %g)\n", J, cwt->s0, cwt->power, cwt->dj);
  else
    std::printf("  Scales           %d, lin: s0 %g + j * %g\n", J, cwt->s0, cwt->dj);
  std::printf("  Scale range      %g to %g\n", st.scales.front(), st.scales.back());
  std::printf("  Period range     %g to %g\n", st.periods.front(), st.periods.back());
  std::printf("  Fourier factor   %g\n", cwt->fourier_factor);
  std::printf("  e-folding factor %g\n", cwt->efolding_factor);
  std::printf("  psi_0(0)         %g\n", cwt->psi0);
  if (cwt->cdelta == 0.0)
    std::printf("  C_delta          none (psi_0(0) = 0)\n");
  else
    std::printf("  C_delta          %g (%s)\n", cwt->cdelta, st.tabulated_cdelta ? "tabulated" : "from an impulse");
}

extern "C" void cwt_free(cwt_rec* cwt) {
  if (cwt == nullptr) return;
  delete cwt->state;
  delete cwt;
}

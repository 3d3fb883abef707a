/*
 * Computes the frequency response of each level of the undecimated transform from one pair of
 * filters, and moves real signals to and from half spectra. The constructor wraps both filters
 * onto N points and then reads those two spectra at dilated bins, so no level needs an FFT of its
 * own. The caller's RealFft is shared working storage: each transform overwrites its buffers, so
 * results are copied out before the next one runs.
 */
#include "transforms/level_spectra.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::detail {

void half_spectrum(std::span<const double> x, RealFft& fft, std::span<std::complex<double>> out) {
  std::copy(x.begin(), x.end(), fft.real());
  fft.forward();
  std::copy_n(fft.spectrum(), fft.bins(), out.begin());
}

void real_signal(std::span<const std::complex<double>> spectrum, RealFft& fft, std::span<double> out) {
  std::copy_n(spectrum.begin(), fft.bins(), fft.spectrum());
  fft.inverse();
  const double inv = 1.0 / fft.size();
  const double* r = fft.real();
  for (int t = 0; t < fft.size(); ++t) out[static_cast<std::size_t>(t)] = r[t] * inv;
}

// For N = 8, bins 1 to 3 count twice and bins 0 and 4 once; for N = 7, bins 1 to 3 count twice and
// bin 0 once.
double full_sum(std::span<const std::complex<double>> half, int N) {
  const int interior_end = (N + 1) / 2;  // bins 1 .. ceil(N/2) - 1 have a mirror
  double inner = 0.0;
  for (int k = 1; k < interior_end; ++k) inner += half[static_cast<std::size_t>(k)].real();
  double s = half[0].real() + 2.0 * inner;
  if (N % 2 == 0 && N > 1) s += half[static_cast<std::size_t>(N / 2)].real();
  return s;
}

namespace {

// The half spectrum of a filter wrapped onto N points.
Spectrum filter_spectrum(const std::vector<double>& f, double scale, RealFft& fft) {
  const int N = fft.size();
  std::fill_n(fft.real(), N, 0.0);
  // Taps past the end add to earlier ones: with N = 6, tap 7 lands on sample 1.
  for (std::size_t l = 0; l < f.size(); ++l) fft.real()[l % static_cast<std::size_t>(N)] += f[l] * scale;
  fft.forward();
  return Spectrum(fft.spectrum(), fft.spectrum() + fft.bins());
}

// The full-spectrum value at bin nu mod N from a half spectrum.
std::complex<double> at_bin(const Spectrum& half, long long nu, long long N) {
  // nu must not be negative. With N = 8, nu = 14 gives k = 6, past bin 4, so the result is the
  // conjugate of bin 2.
  const long long k = nu % N;
  return k <= N / 2 ? half[static_cast<std::size_t>(k)] : std::conj(half[static_cast<std::size_t>(N - k)]);
}

}  // namespace

LevelSpectra::LevelSpectra(const FilterBank& fb, int J, RealFft& fft) : N_(fft.size()), J_(J) {
  const double r = 1.0 / std::sqrt(2.0);
  const Spectrum G = filter_spectrum(fb.dec_lo, r, fft);
  const Spectrum H = filter_spectrum(fb.dec_hi, r, fft);
  const int B = bins();
  const long long N = N_;
  Spectrum acc(static_cast<std::size_t>(B), std::complex<double>(1.0, 0.0));
  detail_.assign(static_cast<std::size_t>(J), Spectrum(static_cast<std::size_t>(B)));
  detail_energy_.assign(static_cast<std::size_t>(J), 0.0);
  std::vector<std::complex<double>> power(static_cast<std::size_t>(B));
  for (int j = 1; j <= J; ++j) {
    const long long dilation = 1LL << (j - 1);
    Spectrum& Hj = detail_[static_cast<std::size_t>(j - 1)];
    for (int k = 0; k < B; ++k) {
      // Reducing the dilation first keeps the product small at deep levels without changing the
      // bin.
      const long long nu = (dilation % N) * k;
      auto& a = acc[static_cast<std::size_t>(k)];
      // Here a still holds the product of G over the levels below j, which H_j needs; level j's
      // own G may enter only afterwards.
      Hj[static_cast<std::size_t>(k)] = a * at_bin(H, nu, N);
      a = a * at_bin(G, nu, N);
    }
    for (int k = 0; k < B; ++k) power[static_cast<std::size_t>(k)] = std::norm(Hj[static_cast<std::size_t>(k)]);
    detail_energy_[static_cast<std::size_t>(j - 1)] = full_sum(power, N_) / N_;
  }
  scaling_ = std::move(acc);
  for (int k = 0; k < B; ++k) power[static_cast<std::size_t>(k)] = std::norm(scaling_[static_cast<std::size_t>(k)]);
  scaling_energy_ = full_sum(power, N_) / N_;
}

}  // namespace korvane::detail

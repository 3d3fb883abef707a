// The periodic maximal-overlap transform of one orthogonal wavelet through
// the spectra of its level filters. Analysis filters g = dec_lo / sqrt 2 and
// h = dec_hi / sqrt 2 on N samples, v_0 = x:
//   W_j[t] = sum_l h[l] v_(j-1)[(t - 2^(j-1) l) mod N],   v_j likewise with g,
// the undecimated form of the periodic dwt of the filter table's
// orientation (its level-j details are 2^(j/2) W_j at t = 2^j k + 2^j - 1).
// In the frequency domain W_j = IDFT(X H_j) and v_J = IDFT(X G_J) with
//   H_j[k] = H[2^(j-1) k mod N] prod_(l<j) G[2^(l-1) k mod N],  G_J = prod_(l<=J) G[...],
// G and H the DFTs of g and h wrapped onto N points (filters longer than N
// wrap). The filters form a tight frame, sum_j |H_j|^2 + |G_J|^2 = 1, so the
// inverse is the adjoint: x = IDFT(sum_j conj(H_j) DFT(W_j) + conj(G_J) DFT(v_J)).
//
// Spectra are half spectra of N / 2 + 1 bins (the signals are real); every
// FFT goes through the caller's RealFft of length N.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "kernels/fft.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

using Spectrum = std::vector<std::complex<double>>;

// x (fft.size() values) -> its half spectrum.
void half_spectrum(std::span<const double> x, RealFft& fft, std::span<std::complex<double>> out);
// A half spectrum -> the real signal (divided by N). spectrum is left as it was.
void real_signal(std::span<const std::complex<double>> spectrum, RealFft& fft, std::span<double> out);
// sum over all N bins of a spectrum of a real sequence given by its half:
// term[0] + 2 Re(term[1 .. ceil(N/2) - 1]) + term[N/2] for even N (real parts).
double full_sum(std::span<const std::complex<double>> half, int N);

class LevelSpectra {
 public:
  LevelSpectra(const FilterBank& fb, int J, RealFft& fft);

  int size() const { return N_; }
  int levels() const { return J_; }
  int bins() const { return N_ / 2 + 1; }
  // H_j for j = 1 .. J, and G_J.
  std::span<const std::complex<double>> detail(int j) const { return detail_[static_cast<std::size_t>(j - 1)]; }
  std::span<const std::complex<double>> scaling() const { return scaling_; }
  // Squared norms of the periodised level filters, (1/N) sum_k |H_j[k]|^2
  // and (1/N) sum_k |G_J[k]|^2: 2^-j and 2^-J when 2^J divides N.
  double detail_energy(int j) const { return detail_energy_[static_cast<std::size_t>(j - 1)]; }
  double scaling_energy() const { return scaling_energy_; }

 private:
  int N_, J_;
  std::vector<Spectrum> detail_;
  Spectrum scaling_;
  std::vector<double> detail_energy_;
  double scaling_energy_ = 0.0;
};

}  // namespace korvane::detail

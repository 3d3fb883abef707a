// One continuous wavelet transform of N samples at J scales, by the method
// of Torrence and Compo (1998): the mean is removed, the series is
// zero-padded to M = 2^(round(log2 N) + 1) samples, and each scale is one
// inverse FFT of the series' spectrum times the wavelet's. The C record
// cwt_rec and the C++ korvane::cwt both hold one; checks refuse with the C
// texts (cwt_init, setCWTScales, icwt).
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "core/types.hpp"
#include "kernels/fft.hpp"
#include "wavelets/cwt_wavelets.hpp"

namespace korvane::detail {

class Cwt {
 public:
  // parameter <= 0 selects the family's default (morlet 6, paul 4, dog 2);
  // for morse the parameter is beta (0 selects 20, below 0 is refused) and
  // gamma the exponent (default 3, positive). Refuses a parameter that is not a number, a paul or dog order that is
  // not whole, N < 1, dt not positive and finite, J < 1, and series too
  // long to pad.
  Cwt(CwtFamily family, double parameter, int N, double dt, int J, double gamma = 3.0);

  // "pow": s_j = s0 power^(j dj) (power >= 2); "lin": s_j = s0 + j dj.
  // Refuses scales whose periods or frequencies are not finite, and scales
  // beyond twice the padded series' span, 2 M dt (naming the most scales
  // allowed).
  void set_scales(double s0, double dj, ScaleType type, int power);
  // A new gamma for a morse transform (beta kept): the periods, the cone of
  // influence and C_delta follow; the coefficients stay those of the old
  // wavelet until the next forward. Refuses other wavelets and bad gamma.
  void set_morse_gamma(double gamma);
  void forward(const double* x);
  // Refuses (as `function`) while the scales do not fit the series: the
  // default scales of a record made with too many of them, before
  // set_scales gave ones that fit. Until then nothing of the J rows exists.
  void require_scales() const;
  // x_n = mean + w sqrt(dt) / (C_delta psi_0(0)) sum_j Re W_n(s_j) / sqrt(s_j), w the
  // spacing of the scales in octaves; refuses a wavelet without C_delta.
  void inverse(double* out) const;

  int signal_length() const { return N_; }
  int scale_count() const { return J_; }
  int padded_length() const { return series_.size(); }
  double dt() const { return dt_; }
  double s0() const { return s0_; }
  double dj() const { return dj_; }
  ScaleType scale_type() const { return type_; }
  int power() const { return power_; }
  double signal_mean() const { return mean_; }
  double cdelta() const { return cdelta_; }
  bool cdelta_tabulated() const { return tabulated_; }
  const CwtWavelet& wavelet() const { return wavelet_; }
  // J rows of N values; row j starts at j N.
  std::span<const std::complex<double>> coefficients() const { return coefficients_; }
  std::span<std::complex<double>> coefficients() { return coefficients_; }
  std::span<const double> scales() const { return scales_; }
  std::span<const double> periods() const { return periods_; }
  // The cone of influence, as a period: the period whose e-folding time
  // equals the distance of sample n to the nearer end, dt min(n, N - 1 - n).
  std::span<const double> coi() const { return coi_; }

 private:
  void apply_scales(double s0, double dj, ScaleType type, int power);
  // C_delta and the cone of influence (and the periods of any scales) of wavelet_.
  void adopt_wavelet();

  CwtWavelet wavelet_;
  int N_, J_;
  double dt_;
  double s0_ = 0, dj_ = 0;
  ScaleType type_ = ScaleType::pow;
  int power_ = 2;
  double mean_ = 0;
  double cdelta_ = 0;
  bool tabulated_ = false;
  RealFft series_;   // the padded series and its spectrum
  ComplexFft row_;   // the spectrum of one scale, then its coefficients
  std::vector<std::complex<double>> coefficients_;
  std::vector<double> scales_, periods_, coi_;
};

// The default number of scales from s0 by dj (cwt_init's parameter and
// gamma): Torrence and Compo's count, the scales up to the series' span
// N dt, but only those whose Fourier periods stay within sqrt(2) N dt, half
// an octave beyond the series. For morlet 6 and paul 4 (period / scale 1.03
// and 1.40) the second bound never binds; for dog and morse (2.5 to 4) it
// ends the scales where the series can still show a period. Counted in
// double: a tiny dj gives more scales than an int holds; 1 where s0 already
// passes a bound, NaN where the count is not finite. Refuses the parameters
// cwt_init refuses.
double default_scale_count(CwtFamily family, double parameter, double gamma, int N, double dt, double s0, double dj,
                           ScaleType type, int power);
// The same count for a caller that must get a count of the transform it
// can make: refuses what cwt_init,
// setCWTMorseGamma and setCWTScales refuse of these values (a parameter or
// gamma, N < 1, dt not positive or not finite, s0 or dj not positive, a
// "pow" power below 2) instead of answering 1.
double checked_default_scale_count(CwtFamily family, double parameter, double gamma, int N, double dt, double s0,
                                   double dj, ScaleType type, int power);

}  // namespace korvane::detail

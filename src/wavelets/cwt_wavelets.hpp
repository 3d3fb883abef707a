// The wavelets of the continuous transform, in the frequency domain, and the
// kernel that turns the spectrum of a series into the spectrum of its
// transform at one scale.
//
// Every wavelet is psi^_0(u) = phase * f(u) with a real f and a constant
// phase (1 for morlet and paul, -i^m for dog), so the kernels only evaluate
// real functions.
#pragma once

#include <cmath>
#include <complex>
#include <span>
#include <string_view>

#include "core/types.hpp"

namespace korvane::detail {



// One mother wavelet with its constants.
struct CwtWavelet {
  CwtFamily family;
  double parameter;        // omega0 (morlet) or the order m (paul, dog)
  double fourier_factor;   // Fourier period / scale
  double efolding_factor;  // e-folding time / scale
  double psi0;             // psi_0(0) = (2 pi)^(-1/2) * integral of psi^_0
  std::complex<double> phase;
  bool analytic;           // psi^_0 vanishes for u <= 0
  double log_norm;         // log of the normalising constant of f
  double peak;             // where |f| is largest
  double gamma = 0.0;      // morse: the exponent gamma (parameter is beta)

  // f(u), the real factor of psi^_0(u).
  double f(double u) const;
  // The C_delta of the standard parameters, or 0 when there is none.
  double tabulated_cdelta() const;
  // The decorrelation lengths of the standard parameters (Torrence and Compo
  // 1998, Table 2): gamma in time (eq. 23) and delta j0 in scale (eq. 28);
  // both 0 when there are none.
  struct Decorrelation {
    double gamma, dj0;
  };
  Decorrelation tabulated_decorrelation() const;
};

// Builds the wavelet; the caller has checked the name and the parameter.
// For morse, parameter is beta and gamma the exponent of the decay.
CwtWavelet make_cwt_wavelet(CwtFamily family, double parameter, double gamma = 3.0);

// The e-folding time of a Morse wavelet's power at unit scale: the first
// |t| on either side of the centre where |psi_0(t)|^2 falls to e^-2 of
// |psi_0(0)|^2, the larger of the two sides (psi_0 by quadrature of its
// spectrum).
double morse_efolding(const CwtWavelet& w);

// The reconstruction factor of eq. x_n = dj sqrt(dt) / (C psi0) sum Re W / sqrt(s),
// from the transform of a unit impulse (x^_k = 1 / M) summed over every scale at
// which the wavelet reaches the frequencies of the series. 0 when psi0 is 0.
double impulse_cdelta(const CwtWavelet& w);

// out[k] = spectrum[k] * conj(psi^(s w_k)) / M for k = 0 .. M-1, where
// spectrum holds the M/2 + 1 bins of a real series of M samples (the others
// are their conjugates), w_k = 2 pi k / (M dt) up to k = M/2 and negative
// above, and psi^(s w) = sqrt(2 pi s / dt) psi^_0(s w).
void cwt_scale_spectrum(const CwtWavelet& w, std::span<const std::complex<double>> spectrum, int M,
                        double scale, double dt, std::span<std::complex<double>> out);

}  // namespace korvane::detail

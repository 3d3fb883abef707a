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
  // The factors the tests use: the tabulated ones, and for morse those
  // derived from the wavelet itself (derived_decorrelation, kept per
  // (gamma, beta) once made); both 0 for the other parameters.
  Decorrelation decorrelation() const;
};

// The decorrelation factors of any wavelet, derived as the published ones
// were, from the wavelet's own transform of white noise, but from the exact
// second moments of that transform instead of Monte Carlo draws:
// - gamma: the degrees of freedom nu(n) = 2 E[A]^2 / Var[A] of A, the power
//   averaged over n consecutive samples at one scale s, fitted by least
//   squares with nu(n) / nu(1) = sqrt(1 + (n dt / (gamma s))^2) for n up to
//   3 sqrt(2) e-folding times (6 s for morlet 6);
// - dj0: nu(n) of the scale average of n scales dj = 1/4 octave apart (their
//   1 / s weights), fitted with nu(n) / (nu(1) n S_avg / S_mid) =
//   sqrt(1 + (n dj / dj0)^2) over three octaves.
// The moments come from the covariances of Gaussian white noise's
// coefficients, E[W W*] and E[W W] (the second vanishes for analytic
// wavelets), sums over the wavelet's spectrum. This gives 2.33 and 0.60
// for morlet 6, 1.14 and 1.52 for paul 4, 1.42 and 1.49 for dog 2, 1.37 and
// 0.96 for dog 6 (published: 2.32 0.60, 1.17 1.5, 1.43 1.4, 1.37 0.97).
CwtWavelet::Decorrelation derived_decorrelation(const CwtWavelet& w);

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

// Synchrosqueezing of the continuous transform (Daubechies, Lu and Wu 2011):
// every coefficient W_n(s_j) moves from its scale to the frequency bin of
// its instantaneous frequency omega_n(s_j) = Im(d_t W / W), the time
// derivative of its phase. The bins are those of the transform's own scales:
// bin j is centred on the frequency 1 / period_j (cycles per unit of dt),
// its edges half-way between neighbours on a logarithmic axis.
//
// What moves is W's term in the inverse transform, dj sqrt(dt) / (C_delta
// psi_0(0)) W_n(s_j) / sqrt(s_j) (with the spacing in octaves of "lin"
// scales), so that the real part of the sum of every bin over a band of
// frequencies rebuilds that band of the series, and the sum of every bin the
// series less its mean (up to the coefficients dropped: below the threshold,
// or with frequencies outside the bins).
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "transforms/continuous.hpp"

namespace korvane::detail {

struct SqueezedPlane {
  int N = 0, J = 0;
  std::vector<std::complex<double>> values;  // J rows of N; row j is bin j
  std::vector<double> frequencies;           // J bin centres, 1 / period_j (falling with j)
};

// The squeezed transform of x (N samples) with t's wavelet and scales; the
// coefficients with |W| at most threshold * max |W| are left out (their
// phase is noise). Refuses a wavelet that is not analytic (dog: its phase
// is no frequency) or without C_delta, a threshold outside [0, 1), and
// scales that never fitted the series.
// `function` names the caller in the refusals.
SqueezedPlane synchrosqueeze(const Cwt& t, const double* x, double threshold);
// The refusals of synchrosqueeze that do not need the series.
void check_squeezable(const Cwt& t, double threshold);

// The real part of the bins whose frequencies lie in [f1, f2], summed: that
// band of the series (N values). Refuses a band that is not two positive
// frequencies in order, or that holds no bin.
std::vector<double> squeezed_band(const SqueezedPlane& plane, double f1, double f2);
// The same over bins held elsewhere: frequencies.size() rows of N values.
std::vector<double> squeezed_band(std::span<const std::complex<double>> values, std::span<const double> frequencies,
                                  int N, double f1, double f2);

}  // namespace korvane::detail

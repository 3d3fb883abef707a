// Significance of continuous wavelet power against a background of white or
// red noise, after Torrence and Compo, "A Practical Guide to Wavelet
// Analysis" (Bull. Amer. Meteor. Soc. 79, 1998): the background spectrum
// (eq. 16), the local test of each power value (eq. 18), the global wavelet
// spectrum and its test (eqs. 22-23), and the power averaged over a band of
// scales with its test (eqs. 24-28).
//
// Coefficients are J rows of N complex values, row j first at j N. Scales
// and periods grow with j. Levels are in the units of the power: the series'
// variance times the normalised background times a chi-square factor.
//
// Bad options are refused through refuse() with the texts of
// core/messages.hpp; `function` is the name the text gives.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "wavelets/cwt_wavelets.hpp"

namespace korvane::detail {

inline constexpr double default_significance_level = 0.95;

// The chi-square quantile: the x with P(chi2_dof <= x) = probability.
double chi_square_quantile(double probability, double dof);

// Degrees of freedom of one power value |W_n(s)|^2: 2 for the complex
// wavelets (morlet, paul), 1 for the real ones (dog).
int power_dof(const CwtWavelet& w);

// What the tests need of the transformed series: its length, its variance
// (divisor N - 1, as the method's examples; 0 for one sample) and the
// autocovariances of lags 0, 1 and 2 of the mean-removed series (divisor N).
struct SeriesMoments {
  std::size_t N = 0;
  double variance = 0, c0 = 0, c1 = 0, c2 = 0;
};
SeriesMoments series_moments(std::span<const double> x);

// The lag-1 autocorrelation of an AR(1) process estimated from a series as
// Torrence and Compo do, (r1 + sqrt(r2)) / 2, where r1 = c1 / c0 and
// r2 = c2 / c0 are the lag-1 and lag-2 sample autocorrelations; r1 alone
// when r2 <= 0, and 0 when that is negative. Refused: fewer than 3 samples,
// a constant series.
double estimate_lag1(const SeriesMoments& m);

// eq. 16, the background spectrum normalised to unit variance at the Fourier
// period P_j of each scale: (1 - a^2) / (1 + a^2 - 2 a cos(2 pi dt / P_j))
// for lag-1 autocorrelation a (0: white noise, 1 at every period).
// Refused: a outside [0, 1).
void background_spectrum(double lag1, double dt, std::span<const double> periods,
                         std::span<double> out);

// eq. 18: the power that a fraction `level` of the background stays below
// at each scale: variance * background_j * chi2_d(level) / d, d = dof.
// Refused: a level outside (0, 1).
void local_significance(std::span<const double> background, double variance, int dof,
                        double level, std::span<double> out);

// eq. 22: the time average of the power at each scale, power[j], over the N
// samples, or with outside_coi over the samples n where the period is at
// most coi[n] (the ends affect the others); counts[j] is the number averaged.
// A scale with no sample outside the cone gets NaN.
void global_spectrum(std::span<const std::complex<double>> coefficients, std::size_t N,
                     std::span<const double> periods, std::span<const double> coi, bool outside_coi,
                     std::span<double> power, std::span<int> counts);

// eq. 23: the level of the global spectrum at each scale, with
// dof_j = d sqrt(1 + (counts_j dt / (gamma s_j))^2), d = power_dof(w) and the
// wavelet's decorrelation factor gamma; NaN (both) where counts_j is 0.
// Refused: a level outside (0, 1), a wavelet without a tabulated gamma.
void global_significance(const CwtWavelet& w, std::span<const double> background,
                         std::span<const double> scales, std::span<const int> counts, double dt, double variance,
                         double level, std::span<double> signif, std::span<double> dof);
// The same with the count n_j of each scale as a real number (the trimmed
// count N - s_j below; counts under 1 count as 1); NaN where it is NaN.
void global_significance(const CwtWavelet& w, std::span<const double> background,
                         std::span<const double> scales, std::span<const double> counts, double dt, double variance,
                         double level, std::span<double> signif, std::span<double> dof);

// The number of samples that the degrees of freedom of the global spectrum
// count at scale s_j:
//   trimmed      N - s_j, s_j in the series' time units, at least 1 (the
//                published NINO3 convention, the correction for the padded
//                ends; the power is the average over all N samples)
//   samples      N, the samples averaged
//   outside_coi  the samples outside the cone of influence, which alone are
//                averaged
enum class GlobalCount { trimmed, samples, outside_coi };

// The scales j = first .. last whose Fourier periods lie in [p1, p2].
struct ScaleBand {
  std::size_t first, last;
};
// Refused: p1 <= 0, p2 < p1 (or either not a number), no period in the band.
ScaleBand scale_band(std::span<const double> periods, double p1, double p2);

// eq. 24: out[n] = dj dt / C_delta sum_{j in band} |W_n(s_j)|^2 / s_j, with dj
// the spacing of the scales in octaves (log2 s_{j+1} - log2 s_j).
// Refused: C_delta not positive (a wavelet without a reconstruction factor).
void scale_average(const CwtWavelet& w, std::span<const std::complex<double>> coefficients,
                   std::size_t N, std::span<const double> scales, ScaleBand band, double dj, double dt,
                   double cdelta, std::span<double> out);

// eqs. 25-28: with n_a scales in the band, S_avg = 1 / sum 1 / s_j, the
// midpoint S_mid = sqrt(s_first s_last) and P = S_avg sum background_j / s_j,
//   dof    = d n_a S_avg / S_mid sqrt(1 + (n_a dj / dj0)^2),
//   signif = variance dj dt / (C_delta S_avg) P chi2_dof(level) / dof.
// Refused: a level outside (0, 1), a wavelet without a tabulated delta j0,
// C_delta not positive.
struct ScaleAverageTest {
  double dof, signif;
};
ScaleAverageTest scale_average_significance(const CwtWavelet& w,
                                            std::span<const double> background, std::span<const double> scales,
                                            ScaleBand band, double dj, double dt, double cdelta, double variance,
                                            double level);

}  // namespace korvane::detail

// engine_coherence.hpp - the two-series analysis as the tool asks for it:
// the library's cross-wavelet transform and coherence with their tests.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kcli::engine {

struct coherence_request {
  std::string family = "morlet";
  double parameter = 0.0;              // 0: the family's default
  double gamma = 3.0;                  // morse: the exponent (parameter is beta)
  double dt = 1.0;
  double s0 = 0.0;                     // 0: 2 dt
  double dj = 0.25;
  int scales = 0;                      // 0: up to the series' length
  std::optional<double> lag1_x, lag1_y;  // nothing: each series' own estimate
  double level = 0.95;
  int surrogates = 300;
  unsigned long long seed = 1;
  int threads = 1;
  std::optional<double> band_p1, band_p2;  // the mean phase over these periods
};

struct coherence_result {
  std::vector<double> scales, periods, coi;  // J, J, N
  std::vector<double> coherence, phase;      // J x N, row j = scale j
  std::vector<double> cross_power;           // |W_xy|, J x N
  std::vector<double> coherence_level;       // J: the Monte Carlo level of R^2
  std::vector<double> cross_level;           // J: the eq. 30 level of |W_xy|
  double lag1_x = 0, lag1_y = 0, parameter = 0;
  // With a band: the mean direction of the phase where the coherence is
  // significant inside the cone (everywhere in the band when nowhere is).
  std::optional<double> band_angle, band_resultant;
  std::size_t band_count = 0;
  bool band_significant_only = false;
};

coherence_result coherence(std::span<const double> x, std::span<const double> y, const coherence_request& r);

}  // namespace kcli::engine

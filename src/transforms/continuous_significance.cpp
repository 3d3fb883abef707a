/*
 * Runs the significance tests of one wavelet transform, taking scales, periods and coefficients
 * from the Cwt and the sample count and variance from the SeriesMoments, which must describe the
 * same series. Each entry point first refuses moments with N equal to 0. All but the lag-1
 * estimate then build the AR(1) background at the transform's periods and pass it on to the tests.
 * The lag-1 value is the caller's; it is not estimated here on the way.
 */
#include "transforms/continuous_significance.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"

namespace korvane::detail {

namespace {

void check_transformed(const SeriesMoments& m) {
  if (m.N == 0) refuse(msg::cwt_untransformed);
}

std::vector<double> background_of(const Cwt& t, double lag1) {
  std::vector<double> b(static_cast<std::size_t>(t.scale_count()));
  background_spectrum(lag1, t.dt(), t.periods(), b);
  return b;
}

}  // namespace

double transform_lag1(const SeriesMoments& m) {
  check_transformed(m);
  return estimate_lag1(m);
}

void transform_background(const Cwt& t, const SeriesMoments& m, double lag1,
                          std::span<double> out) {
  check_transformed(m);
  const auto b = background_of(t, lag1);
  // The copy checks no sizes: out must have room for one value per scale.
  std::copy(b.begin(), b.end(), out.begin());
}

void transform_significance(const Cwt& t, const SeriesMoments& m, double lag1,
                            double level, std::span<double> out) {
  check_transformed(m);
  const auto b = background_of(t, lag1);
  // A local buffer, so a refusal inside the test leaves out untouched.
  std::vector<double> levels(b.size());
  local_significance(b, m.variance, power_dof(t.wavelet()), level, levels);
  std::copy(levels.begin(), levels.end(), out.begin());
}

void transform_global_spectrum(const Cwt& t, const SeriesMoments& m, double lag1,
                               double level, GlobalCount count, std::span<double> power, std::span<double> signif,
                               std::span<double> dof) {
  check_transformed(m);
  const auto b = background_of(t, lag1);
  const std::size_t J = b.size();
  std::vector<double> p(J), s(J), d(J);
  std::vector<int> counts(J);
  const bool outside_coi = count == GlobalCount::outside_coi;
  global_spectrum(t.coefficients(), static_cast<std::size_t>(t.signal_length()), t.periods(), t.coi(), outside_coi,
                  p, counts);
  // The trimmed count is N less the scale and can be fractional, so it goes in as doubles; the
  // integer counts serve the other modes.
  if (count == GlobalCount::trimmed) {
    std::vector<double> trimmed(J);
    for (std::size_t j = 0; j < J; ++j) trimmed[j] = static_cast<double>(t.signal_length()) - t.scales()[j];
    global_significance(t.wavelet(), b, t.scales(), std::span<const double>(trimmed), t.dt(), m.variance,
                        level, s, d);
  } else {
    global_significance(t.wavelet(), b, t.scales(), std::span<const int>(counts), t.dt(), m.variance, level,
                        s, d);
  }
  std::copy(p.begin(), p.end(), power.begin());
  if (!signif.empty()) std::copy(s.begin(), s.end(), signif.begin());
  if (!dof.empty()) std::copy(d.begin(), d.end(), dof.begin());
}

TransformBand transform_scale_average(const Cwt& t, const SeriesMoments& m, double p1,
                                      double p2, double lag1, double level, std::span<double> average) {
  check_transformed(m);
  const auto b = background_of(t, lag1);
  const ScaleBand band = scale_band(t.periods(), p1, p2);
  // Must precede the conversion below, which holds for "pow" scales only: power 4 with dj 0.25
  // gives 0.25 * log2(4) = 0.5 octaves.
  if (t.scale_type() != ScaleType::pow) refuse(msg::band_scale_type, name_of(t.scale_type()));
  // The spacing of "pow" scales in octaves.
  const double dj = t.power() == 2 ? t.dj() : t.dj() * std::log2(static_cast<double>(t.power()));
  const ScaleAverageTest test =
      scale_average_significance(t.wavelet(), b, t.scales(), band, dj, t.dt(), t.cdelta(), m.variance, level);
  // Writes straight into the caller's span, so it runs after the test, whose refusal would
  // otherwise leave average already changed.
  scale_average(t.wavelet(), t.coefficients(), static_cast<std::size_t>(t.signal_length()), t.scales(), band,
                dj, t.dt(), t.cdelta(), average);
  return {band, test};
}

}  // namespace korvane::detail

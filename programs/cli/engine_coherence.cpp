/*
 * Runs a cross-wavelet and coherence analysis of two series and copies the results into plain
 * vectors. The library object is configured first, then transformed, and only then read. The lag-1
 * values feed both significance tests, and the Monte Carlo levels in turn shape the mask behind
 * the optional band's mean phase.
 */
#include "engine_coherence.hpp"

#include <cmath>
#include <complex>

#include <korvane/korvane.hpp>

namespace kcli::engine {

coherence_result coherence(std::span<const double> x, std::span<const double> y, const coherence_request& r) {
  const int n = static_cast<int>(x.size());
  const double s0 = r.s0 > 0 ? r.s0 : 2.0 * r.dt;
  int J = r.scales;
  if (J == 0) {
    const double count = korvane::cwt::default_scale_count(korvane::parse_cwt_family(r.family), r.parameter, n, r.dt,
                                                           s0, r.dj, korvane::scale_type::pow, 2, r.gamma);
    // The cap precedes the cast because converting a double beyond int's range is undefined; a
    // count of 0.6 truncates to 0 and is raised to 1.
    J = std::isfinite(count) ? std::max(1, static_cast<int>(std::min(count, 2147483647.0))) : 1;
  }
  korvane::coherence c(korvane::parse_cwt_family(r.family), r.parameter, n, r.dt, J);
  if (r.family == "morse" && r.gamma != 3.0) c.set_morse_gamma(r.gamma);
  c.set_scales(s0, r.dj, korvane::scale_type::pow, 2);
  c.transform(x, y);
  coherence_result out;
  out.scales.assign(c.scales().begin(), c.scales().end());
  out.periods.assign(c.periods().begin(), c.periods().end());
  out.coi.assign(c.coi().begin(), c.coi().end());
  out.coherence.assign(c.coherence_values().begin(), c.coherence_values().end());
  out.phase.assign(c.phase().begin(), c.phase().end());
  out.cross_power.resize(c.cross().size());
  for (std::size_t i = 0; i < c.cross().size(); ++i) out.cross_power[i] = std::abs(c.cross()[i]);
  out.lag1_x = r.lag1_x ? *r.lag1_x : c.lag1_x();
  out.lag1_y = r.lag1_y ? *r.lag1_y : c.lag1_y();
  // A constant series has no estimate: test against white noise.
  if (!std::isfinite(out.lag1_x)) out.lag1_x = 0.0;
  if (!std::isfinite(out.lag1_y)) out.lag1_y = 0.0;
  out.cross_level = c.cross_significance(out.lag1_x, out.lag1_y, r.level);
  out.coherence_level = c.montecarlo(out.lag1_x, out.lag1_y, r.surrogates, r.seed, r.threads, r.level);
  if (r.band_p1) {
    const std::size_t N = x.size();
    std::vector<unsigned char> mask(out.coherence.size(), 0);
    bool any = false;
    // Row j starts at j * N: with N = 100, scale 2 and sample 5 is element 205. A cell must beat
    // its own scale's level and lie inside the cone at its sample.
    for (std::size_t j = 0; j < out.scales.size(); ++j)
      for (std::size_t i = 0; i < N; ++i)
        if (out.coherence[j * N + i] > out.coherence_level[j] && out.periods[j] <= out.coi[i]) {
          mask[j * N + i] = 1;
          any = true;
        }
    korvane::coherence::phase_average m = c.mean_phase(*r.band_p1, *r.band_p2, 0, N, mask);
    // Set before the unmasked retry below, which replaces the count tested here.
    out.band_significant_only = m.count > 0 && any;
    if (m.count == 0) m = c.mean_phase(*r.band_p1, *r.band_p2, 0, N);
    out.band_angle = m.angle;
    out.band_resultant = m.resultant;
    out.band_count = m.count;
  }
  out.parameter = r.parameter;
  return out;
}

}  // namespace kcli::engine

// The significance tests over one continuous transform (continuous.hpp) and
// the moments of the series it transformed last: what the C record cwt_rec
// and the C++ korvane::cwt offer. `function` is the name refusals give.
// Nothing is written to the outputs of a refused call.
#pragma once

#include <span>

#include "transforms/continuous.hpp"
#include "transforms/cwt_significance.hpp"

namespace korvane::detail {

// The AR(1) lag-1 estimate of the series (estimate_lag1). Refused: no
// series transformed yet (m.N == 0), fewer than 3 samples, a constant series.
double transform_lag1(const SeriesMoments& m);

// J values: the background spectrum normalised to unit variance (eq. 16).
void transform_background(const Cwt& t, const SeriesMoments& m, double lag1,
                          std::span<double> out);

// J values: the local level of the power at each scale (eq. 18).
void transform_significance(const Cwt& t, const SeriesMoments& m, double lag1,
                            double level, std::span<double> out);

// J values each: the global wavelet spectrum (eq. 22; with outside_coi only
// the samples outside the cone of influence), its level and its degrees of
// freedom (eq. 23). signif and dof may be empty.
// `count` says what the degrees of freedom count (cwt_significance.hpp).
void transform_global_spectrum(const Cwt& t, const SeriesMoments& m, double lag1,
                               double level, GlobalCount count, std::span<double> power, std::span<double> signif,
                               std::span<double> dof);

// N values: the power averaged over the scales whose periods lie in
// [p1, p2] (eq. 24), with its test (eqs. 25-28). Refused besides: "lin"
// scales, whose spacing in octaves is not constant.
struct TransformBand {
  ScaleBand band;
  ScaleAverageTest test;
};
TransformBand transform_scale_average(const Cwt& t, const SeriesMoments& m, double p1,
                                      double p2, double lag1, double level, std::span<double> average);

}  // namespace korvane::detail

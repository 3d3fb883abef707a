// wtc_rec: the pair of continuous transforms of two series and their cross
// transform, coherence and phase; the C entry points.
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/continuous.hpp"
#include "transforms/cwt_cross.hpp"
#include "transforms/cwt_significance.hpp"

using namespace korvane::detail;

// Compares two series through a pair of continuous transforms that are given the same settings,
// which is why x alone supplies the scales, periods and sizes. wtc fills the cross transform,
// coherence, phase and series statistics and then sets the transformed flag. The significance and
// phase functions need that flag, and changing the scales or the Morse gamma clears it. publish
// refreshes the public pointers after each of these changes.
struct korvane_wtc_state {
  Cwt x, y;
  // This array and the two below hold one entry per sample and scale, N * J in all.
  std::vector<std::complex<double>> cross;
  std::vector<double> coherence, phase;
};

namespace {

// Marks a statistic that has not been measured or cannot be. NaN compares unequal to itself, so
// test for it with isnan.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

void publish(wtc_rec* w) {
  korvane_wtc_state& s = *w->state;
  w->signal_length = s.x.signal_length();
  w->scale_count = s.x.scale_count();
  w->dt = s.x.dt();
  w->scales = const_cast<double*>(s.x.scales().data());
  w->periods = const_cast<double*>(s.x.periods().data());
  w->coi = const_cast<double*>(s.x.coi().data());
  // Seen from C, each complex value is two doubles, real part then imaginary, so cross has twice
  // as many entries as coherence or phase.
  w->cross = reinterpret_cast<double*>(s.cross.data());
  w->coherence = s.coherence.data();
  w->phase = s.phase.data();
}

korvane_wtc_state& state_of(wtc_rec* w, const char* function) {
  if (w == nullptr || w->state == nullptr) refuse_as(function, msg::no_record);
  return *w->state;
}

// For functions that read results: besides a valid record it demands that wtc has run since the
// last change of settings.
const korvane_wtc_state& transformed(const wtc_rec* w, const char* function) {
  if (w == nullptr || w->state == nullptr) refuse_as(function, msg::no_record);
  if (!w->transformed) refuse_as(function, msg::no_coherence);
  return *w->state;
}

double lag1_or_nan(const char* function, const SeriesMoments& m) {
  // Fewer than three samples or a series without variation give no usable lag-1 estimate, so NaN
  // is returned and wtc carries on. Writing the test as !(c0 > 0.0) also catches a c0 that is NaN.
  if (m.N < 3 || !(m.c0 > 0.0)) return no_value;
  return named_in(function, [&] { return estimate_lag1(m); });
}

void check_finite(const char* function, const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) refuse_as(function, msg::not_finite, static_cast<std::size_t>(i), v[i]);
}

}  // namespace

extern "C" wtc_rec* wtc_init(const char* wavelet, double parameter, int N, double dt, int J) {
  return c_entry("wtc_init", static_cast<wtc_rec*>(nullptr), [&]() -> wtc_rec* {
    const std::string_view name = keyword(wavelet);
    const auto family = parse_cwt_family(name);
    // The refusal is raised under the name cwt_init. A string_view need not end in a zero byte, so
    // its length is passed along with the pointer.
    if (!family) refuse_as("cwt_init", msg::cwt_unknown_wavelet, static_cast<int>(name.size()), name.data());
    auto* w = new_record<wtc_rec>([&] {
      return new korvane_wtc_state{Cwt(*family, parameter, N, dt, J), Cwt(*family, parameter, N, dt, J), {}, {}, {}};
    });
    const auto size = static_cast<std::size_t>(N) * static_cast<std::size_t>(J);
    w->state->cross.assign(size, {});
    w->state->coherence.assign(size, 0.0);
    w->state->phase.assign(size, 0.0);
    w->lag1_x = w->lag1_y = w->variance_x = w->variance_y = no_value;
    publish(w);
    return w;
  });
}

extern "C" void setWTCScales(wtc_rec* w, double s0, double dj, const char* type, int power) {
  c_entry("setWTCScales", [&] {
    korvane_wtc_state& s = state_of(w, "setWTCScales");
    const std::string_view t = keyword(type);
    const auto st = parse_scale_type(t);
    if (!st) refuse_as("setCWTScales", msg::scale_type, static_cast<int>(t.size()), t.data());
    s.x.set_scales(s0, dj, *st, power);
    // Both transforms get identical values; the coherence compares them scale by scale and would
    // be meaningless on different scales.
    s.y.set_scales(s0, dj, *st, power);
    // The stored results belong to the old scales. The arrays are not cleared, but the functions
    // that go through transformed refuse them until wtc runs again.
    w->transformed = 0;
    publish(w);
  });
}

extern "C" void setWTCMorseGamma(wtc_rec* w, double gamma) {
  c_entry("setWTCMorseGamma", [&] {
    korvane_wtc_state& s = state_of(w, "setWTCMorseGamma");
    s.x.set_morse_gamma(gamma);
    s.y.set_morse_gamma(gamma);
    w->transformed = 0;
    publish(w);
  });
}

extern "C" void wtc(wtc_rec* w, const double* x, const double* y) {
  c_entry("wtc", [&] {
    korvane_wtc_state& s = state_of(w, "wtc");
    const int N = s.x.signal_length();
    // Both series are checked before either is transformed, so a bad value in y does not leave x
    // already replaced.
    check_finite("wtc", x, N);
    check_finite("wtc", y, N);
    s.x.forward(x);
    s.y.forward(y);
    wavelet_coherence(s.x, s.y, s.coherence, s.phase);
    cross_transform(s.x, s.y, s.cross);
    const SeriesMoments mx = series_moments({x, static_cast<std::size_t>(N)});
    const SeriesMoments my = series_moments({y, static_cast<std::size_t>(N)});
    w->lag1_x = lag1_or_nan("wtc", mx);
    w->lag1_y = lag1_or_nan("wtc", my);
    w->variance_x = mx.variance;
    w->variance_y = my.variance;
    // Set after all steps are done, so an exception on the way does not mark the record as
    // transformed.
    w->transformed = 1;
    publish(w);
  });
}

// The variances come from the last wtc call, while the lag-1 values are the caller's, who may pass
// the record's own lag1_x and lag1_y or others. signif receives one value per scale.
extern "C" void wtc_cross_significance(const wtc_rec* w, double lag1_x, double lag1_y, double level,
                                       double* signif) {
  c_entry("wtc_cross_significance", [&] {
    const auto& s = transformed(w, "wtc_cross_significance");
    cross_significance(s.x, w->variance_x, w->variance_y, lag1_x, lag1_y, level,
                       {signif, static_cast<std::size_t>(s.x.scale_count())});
  });
}

extern "C" void wtc_montecarlo(const wtc_rec* w, double lag1_x, double lag1_y, double level, int count,
                               unsigned long long seed, int threads, double* signif) {
  c_entry("wtc_montecarlo", [&] {
    const auto& s = transformed(w, "wtc_montecarlo");
    // The settings are taken from x, which stands for both transforms. As above, signif needs room
    // for scale_count values.
    coherence_montecarlo(s.x, lag1_x, lag1_y, count, seed, threads, level,
                         {signif, static_cast<std::size_t>(s.x.scale_count())});
  });
}

extern "C" double wtc_phase_mean(const wtc_rec* w, double p1, double p2, int n1, int n2, const unsigned char* mask,
                                 double* resultant) {
  return c_entry("wtc_phase_mean", no_value, [&] {
    const auto& s = transformed(w, "wtc_phase_mean");
    const auto N = static_cast<std::size_t>(s.x.signal_length());
    // Negative indices are refused before the conversion to size_t, which would turn them into
    // huge numbers. The message shows them as 0: n1 = -5 and n2 = 10 with N = 100 are reported as
    // 0, 10 and 100.
    if (n1 < 0 || n2 < 0) refuse_as("wtc_phase_mean", msg::sample_range, static_cast<std::size_t>(n1 < 0 ? 0 : n1),
                                 static_cast<std::size_t>(n2 < 0 ? 0 : n2), N);
    // A null mask is passed on as an empty span. Otherwise the mask must hold one byte for each
    // phase value, N * J bytes in all.
    const std::span<const unsigned char> m =
        mask == nullptr ? std::span<const unsigned char>{} : std::span<const unsigned char>{mask, s.phase.size()};
    const CircularMean c = phase_mean(s.phase, s.x.periods(), N, p1, p2,
                                      static_cast<std::size_t>(n1), static_cast<std::size_t>(n2), m);
    // Written only after phase_mean succeeds, so a refused call leaves *resultant untouched.
    if (resultant != nullptr) *resultant = c.resultant;
    return c.angle;
  });
}

extern "C" void wtc_free(wtc_rec* w) {
  if (w == nullptr) return;
  delete w->state;
  delete w;
}

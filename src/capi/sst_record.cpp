// sst_rec: the synchrosqueezed continuous transform and its C entry points.
// The record holds a transform of its own, made with the settings of the
// cwt_rec it was made from, so the two live and die apart.
#include <algorithm>
#include <cmath>
#include <span>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "capi/cwt_state.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/continuous.hpp"
#include "transforms/synchrosqueeze.hpp"

using namespace korvane::detail;

// Creates a record from the settings of an existing continuous transform and later fills its plane
// from a signal. sst_init checks the source, copies its settings and sets up a zero plane; sst
// replaces that plane, and sst_band refuses to read it until sst has run. publish must follow each
// change of the plane, because the record's public pointers lead into the plane's vectors.
struct korvane_sst_state {
  // A transform of the same wavelet, length and scales as `from`.
  explicit korvane_sst_state(const Cwt& from)
      : t(from.wavelet().family, from.wavelet().parameter, from.signal_length(), from.dt(), from.scale_count(),
          from.wavelet().family == CwtFamily::morse ? from.wavelet().gamma : 3.0) {
    // The constructor takes just the number of scales, so their spacing and type have to be
    // carried over separately.
    t.set_scales(from.s0(), from.dj(), from.scale_type(), from.power());
  }
  Cwt t;
  SqueezedPlane plane;
};

namespace {

void publish(sst_rec* s) {
  SqueezedPlane& p = s->state->plane;
  s->signal_length = p.N;
  s->bin_count = p.J;
  // A std::complex<double> array may be read as pairs of doubles, real part first, so values spans
  // 2 * N * J doubles.
  s->values = reinterpret_cast<double*>(p.values.data());
  s->frequencies = p.frequencies.data();
  s->dt = s->state->t.dt();
}

}  // namespace

extern "C" sst_rec* sst_init(const cwt_rec* cwt, double threshold) {
  return c_entry("sst_init", static_cast<sst_rec*>(nullptr), [&]() -> sst_rec* {
    if (cwt == nullptr || cwt->state == nullptr) refuse_as("sst_init", msg::no_record);
    const Cwt& from = cwt->state->t;
    check_squeezable(from, threshold);
    auto* s = new_record<sst_rec>([&] { return new korvane_sst_state(from); });
    SqueezedPlane& p = s->state->plane;
    p.N = from.signal_length();
    p.J = from.scale_count();
    // The factors are widened before multiplying: 100000 samples by 30000 bins would overflow an
    // int.
    p.values.assign(static_cast<std::size_t>(p.N) * static_cast<std::size_t>(p.J), {0.0, 0.0});
    p.frequencies.resize(static_cast<std::size_t>(p.J));
    // Each bin's frequency is the reciprocal of a source period, so a period of 4 gives 0.25.
    for (int j = 0; j < p.J; ++j) p.frequencies[static_cast<std::size_t>(j)] = 1.0 / from.periods()[static_cast<std::size_t>(j)];
    s->threshold = threshold;
    s->transformed = 0;
    publish(s);
    return s;
  });
}

extern "C" void sst(sst_rec* s, const double* signal) {
  c_entry("sst", [&] {
    if (s == nullptr || s->state == nullptr) refuse_as("sst", msg::no_record);
    const int N = s->state->t.signal_length();
    // The whole signal is checked first, so a refused one leaves the previous plane in place.
    for (int i = 0; i < N; ++i)
      if (!std::isfinite(signal[i])) refuse_as("sst", msg::not_finite, static_cast<std::size_t>(i), signal[i]);
    // The assignment may free the old vectors, leaving the public pointers stale until publish
    // runs.
    s->state->plane = synchrosqueeze(s->state->t, signal, s->threshold);
    s->transformed = 1;
    publish(s);
  });
}

extern "C" void sst_band(const sst_rec* s, double f1, double f2, double* out) {
  c_entry("sst_band", [&] {
    if (s == nullptr || s->state == nullptr) refuse_as("sst_band", msg::no_record);
    if (!s->transformed) refuse_as("sst_band", msg::squeeze_not_run);
    const std::vector<double> band = squeezed_band(s->state->plane, f1, f2);
    std::copy(band.begin(), band.end(), out);
  });
}

extern "C" void sst_free(sst_rec* s) {
  if (s == nullptr) return;
  delete s->state;
  delete s;
}

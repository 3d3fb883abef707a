// cwt_rec: the continuous transform record and its C entry points. The
// public fields are copies of the private transform's state.
#include <cstdio>
#include <limits>
#include <new>
#include <span>
#include <string_view>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "capi/cwt_state.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/continuous.hpp"
#include "transforms/continuous_significance.hpp"

using namespace korvane::detail;


namespace {

// Lets C callers drive a continuous wavelet transform through a cwt_rec, whose state pointer holds
// the transform and the moments of the last series. cwt_init builds that state, the setters change
// it, cwt runs the forward pass, and icwt and the significance queries read from it. After init, a
// setter or a forward run, publish refreshes the public fields; a new function that changes the
// state must do the same or those fields go stale. The array fields point at the transform's own
// storage, so callers must not free them. The queries use the stored moments, so cwt has to run
// before their numbers describe a series.
void publish(cwt_rec* cwt) {
  Cwt& t = cwt->state->t;
  const CwtWavelet& w = t.wavelet();
  cwt->scale_count = t.scale_count();
  cwt->signal_mean = t.signal_mean();
  cwt->coefficients = reinterpret_cast<double*>(t.coefficients().data());
  cwt->scales = const_cast<double*>(t.scales().data());
  cwt->periods = const_cast<double*>(t.periods().data());
  set_text(cwt->wavelet, name_of(w.family));
  cwt->parameter = w.parameter;
  cwt->signal_length = t.signal_length();
  cwt->padded_length = t.padded_length();
  cwt->dt = t.dt();
  cwt->s0 = t.s0();
  cwt->dj = t.dj();
  set_text(cwt->type, name_of(t.scale_type()));
  cwt->power = t.power();
  cwt->fourier_factor = w.fourier_factor;
  cwt->efolding_factor = w.efolding_factor;
  cwt->psi0 = w.psi0;
  cwt->cdelta = t.cdelta();
  cwt->coi = const_cast<double*>(t.coi().data());
  cwt->signal_variance = cwt->state->moments.variance;
}

// Gives the setters and the two transform directions a mutable reference into the record. The
// function name is passed on so that the refusal is tied to the C call that was made.
Cwt& record(cwt_rec* cwt, const char* function) {
  if (cwt == nullptr) refuse_as(function, msg::no_record);
  return cwt->state->t;
}

// Read-only access for the significance queries. A null state is refused as well as a null record,
// and the whole state is returned because the queries need the moments beside the transform.
const korvane_cwt_state& state_of(const cwt_rec* cwt, const char* function) {
  if (cwt == nullptr || cwt->state == nullptr) refuse_as(function, msg::no_record);
  return *cwt->state;
}

// Wraps a caller's output array as one value per scale; the caller must have room for scale_count
// doubles. A null pointer becomes an empty span, not a span of that length over nothing. The state
// is dereferenced here, so state_of has to come first.
std::span<double> scale_values(const cwt_rec* cwt, double* p) {
  return p == nullptr ? std::span<double>{} : std::span<double>{p, static_cast<std::size_t>(cwt->state->t.scale_count())};
}

}  // namespace

extern "C" cwt_rec* cwt_init(const char* wavelet, double parameter, int N, double dt, int J) {
  return c_entry("cwt_init", static_cast<cwt_rec*>(nullptr), [&]() -> cwt_rec* {
    const std::string_view name = keyword(wavelet);
    const auto family = parse_cwt_family(name);
    // The word goes out as a length and a pointer because a string_view need not end in a zero
    // byte.
    if (!family) refuse_as("cwt_init", msg::cwt_unknown_wavelet, static_cast<int>(name.size()), name.data());
    auto* cwt = new_record<cwt_rec>([&] { return new korvane_cwt_state{Cwt(*family, parameter, N, dt, J)}; });
    // Fills the public fields at once, so the record can be read before a setter or a forward run.
    publish(cwt);
    return cwt;
  });
}

extern "C" void setCWTScales(cwt_rec* cwt, double s0, double dj, const char* type, int power) {
  c_entry("setCWTScales", [&] {
    const std::string_view t = keyword(type);
    const auto st = parse_scale_type(t);
    if (!st) refuse_as("setCWTScales", msg::scale_type, static_cast<int>(t.size()), t.data());
    // Both keywords and the record are checked before the scales change, and publish follows
    // because the scale and period pointers and the count may differ afterwards.
    record(cwt, "setCWTScales").set_scales(s0, dj, *st, power);
    publish(cwt);
  });
}

extern "C" void setCWTMorseGamma(cwt_rec* cwt, double gamma) {
  c_entry("setCWTMorseGamma", [&] {
    record(cwt, "setCWTMorseGamma").set_morse_gamma(gamma);
    publish(cwt);
  });
}

extern "C" void cwt(cwt_rec* cwt, const double* signal) {
  c_entry("cwt", [&] {
    Cwt& t = record(cwt, "cwt");
    t.forward(signal);
    // Must come before publish, which copies the variance from these moments into signal_variance.
    // The series is signal_length values long, not padded_length.
    cwt->state->moments = series_moments({signal, static_cast<std::size_t>(t.signal_length())});
    publish(cwt);
  });
}

extern "C" void icwt(cwt_rec* cwt, double* out) {
  // Nothing is published afterwards: the result goes to the caller's array, not to a field of the
  // record.
  c_entry("icwt", [&] { record(cwt, "icwt").inverse(out); });
}

// Prints from the transform itself and not from the public fields, so a field overwritten by a
// caller does not show up here. A null record prints nothing.
extern "C" void cwt_summary(const cwt_rec* cwt) {
  if (cwt == nullptr) return;
  const Cwt& t = cwt->state->t;
  const CwtWavelet& w = t.wavelet();
  const int J = t.scale_count();
  std::printf("Continuous wavelet transform\n");
  std::printf("  Wavelet          %s (parameter %g)\n", name_of(w.family), w.parameter);
  std::printf("  Signal length    %d\n", t.signal_length());
  std::printf("  Padded length    %d\n", t.padded_length());
  std::printf("  Sampling         dt %g\n", t.dt());
  // The two spacings read dj differently. With s0 = 2, dj = 0.25 and power 2, scale j = 4 is 2 *
  // 2^(4 * 0.25) = 4 for pow, but 2 + 4 * 0.25 = 3 for lin.
  if (t.scale_type() == ScaleType::pow)
    std::printf("  Scales           %d, pow: s0 %g * %d^(j * %g)\n", J, t.s0(), t.power(), t.dj());
  else
    std::printf("  Scales           %d, lin: s0 %g + j * %g\n", J, t.s0(), t.dj());
  // The scale list can be empty, and front() and back() on an empty range are undefined, so the
  // ranges are printed only in the other branch.
  if (t.scales().empty()) {
    std::printf("  Scale range      none: the scales do not fit the series (setCWTScales)\n");
  } else {
    std::printf("  Scale range      %g to %g\n", t.scales().front(), t.scales().back());
    std::printf("  Period range     %g to %g\n", t.periods().front(), t.periods().back());
  }
  std::printf("  Fourier factor   %g\n", w.fourier_factor);
  std::printf("  e-folding factor %g\n", w.efolding_factor);
  std::printf("  psi_0(0)         %g\n", w.psi0);
  // Zero marks a missing constant here, not a measured value, hence the separate wording.
  if (t.cdelta() == 0.0)
    std::printf("  C_delta          none (psi_0(0) = 0)\n");
  else
    std::printf("  C_delta          %g (%s)\n", t.cdelta(), t.cdelta_tabulated() ? "tabulated" : "from an impulse");
}

extern "C" void cwt_free(cwt_rec* cwt) {
  if (cwt == nullptr) return;
  // The state goes first because the pointer to it is in the record. The published array pointers
  // are dead after this call.
  delete cwt->state;
  delete cwt;
}

// Answers without a record, so a caller can ask for a count before choosing J for cwt_init. The
// count is a double, which leaves room for NaN as the failure value.
extern "C" double cwt_default_scale_count(const char* wavelet, double parameter, double gamma, int N, double dt,
                                          double s0, double dj, const char* type, int power) {
  constexpr const char* fn = "cwt_default_scale_count";
  return c_entry(fn, std::numeric_limits<double>::quiet_NaN(), [&] {
    const std::string_view name = keyword(wavelet);
    const auto family = parse_cwt_family(name);
    if (!family) refuse(msg::cwt_unknown_wavelet, static_cast<int>(name.size()), name.data());
    const std::string_view t = keyword(type);
    const auto st = parse_scale_type(t);
    if (!st) refuse(msg::scale_type, static_cast<int>(t.size()), t.data());
    return checked_default_scale_count(*family, parameter, gamma, N, dt, s0, dj, *st, power);
  });
}

// ---- significance -------------------------------------------------------------

extern "C" double cwt_lag1(const cwt_rec* cwt) {
  return c_entry("cwt_lag1", std::numeric_limits<double>::quiet_NaN(),
                 [&] { return transform_lag1(state_of(cwt, "cwt_lag1").moments); });
}

extern "C" void cwt_background(const cwt_rec* cwt, double lag1, double* spectrum) {
  c_entry("cwt_background", [&] {
    const auto& st = state_of(cwt, "cwt_background");
    // A null spectrum reaches the computation as an empty span.
    transform_background(st.t, st.moments, lag1, scale_values(cwt, spectrum));
  });
}

extern "C" void cwt_significance(const cwt_rec* cwt, double lag1, double level, double* signif) {
  c_entry("cwt_significance", [&] {
    const auto& st = state_of(cwt, "cwt_significance");
    transform_significance(st.t, st.moments, lag1, level, scale_values(cwt, signif));
  });
}

// Any nonzero outside_coi selects the count outside the cone, and zero selects the trimmed one.
// The samples count can be chosen only through cwt_global_spectrum_count. Each output array is
// wrapped separately, so one may be null while the others are filled.
extern "C" void cwt_global_spectrum(const cwt_rec* cwt, double lag1, double level, int outside_coi, double* power,
                                    double* signif, double* dof) {
  c_entry("cwt_global_spectrum", [&] {
    const auto& st = state_of(cwt, "cwt_global_spectrum");
    transform_global_spectrum(st.t, st.moments, lag1, level,
                              outside_coi != 0 ? GlobalCount::outside_coi : GlobalCount::trimmed,
                              scale_values(cwt, power), scale_values(cwt, signif), scale_values(cwt, dof));
  });
}

extern "C" void cwt_global_spectrum_count(const cwt_rec* cwt, double lag1, double level, const char* count,
                                          double* power, double* signif, double* dof) {
  c_entry("cwt_global_spectrum_count", [&] {
    const auto& st = state_of(cwt, "cwt_global_spectrum_count");
    // A null word becomes empty, matches none of the three choices and is refused, with "(null)"
    // shown in its place. It does not fall back to trimmed, although c starts with that value.
    const std::string_view word = count ? count : "";
    GlobalCount c = GlobalCount::trimmed;
    if (word == "samples") c = GlobalCount::samples;
    else if (word == "outside") c = GlobalCount::outside_coi;
    else if (word != "trimmed")
      refuse_as("cwt_global_spectrum_count", msg::unknown_keyword, "count", count ? count : "(null)",
             "trimmed, samples, outside");
    transform_global_spectrum(st.t, st.moments, lag1, level, c,
                              scale_values(cwt, power), scale_values(cwt, signif), scale_values(cwt, dof));
  });
}

extern "C" cwt_band cwt_scale_average(const cwt_rec* cwt, double p1, double p2, double lag1, double level,
                                      double* average) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The failure value has -1 for both scale indices and NaN for both statistics, since index 0
  // could be a real first scale.
  return c_entry("cwt_scale_average", cwt_band{-1, -1, nan, nan}, [&] {
    const auto& st = state_of(cwt, "cwt_scale_average");
    // Here the output runs over time, not scale: average needs signal_length doubles.
    const auto r = transform_scale_average(st.t, st.moments, p1, p2, lag1, level,
                                           {average, static_cast<std::size_t>(st.t.signal_length())});
    return cwt_band{static_cast<int>(r.band.first), static_cast<int>(r.band.last), r.test.dof, r.test.signif};
  });
}

// The C interface of the stream denoiser: the record denoise_stream_rec, its
// setters, push, flush, reset. A setter builds the stream of the changed
// settings and keeps it only when it is accepted, so a refused setter leaves
// the record as it was; the public fields are refreshed after every call.
#include <cmath>
#include <span>
#include <string_view>

#include <korvane/denoise.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/stream_denoiser.hpp"
#include "wavelets/filter_bank.hpp"

using namespace korvane::detail;

// The private half of a record. settings are the ones stream was built from, so the two are
// replaced together; refresh copies from here to the public fields. entry is borrowed and is not
// deleted with the state.
struct korvane_stream_state {
  const WaveletEntry* entry;
  StreamSettings settings;
  StreamDenoiser stream;
};

namespace {

// Builds a stream from the four filters of the wavelet, each e.length long. Settings the
// constructor refuses are reported under the name of the calling C function.
StreamDenoiser build(const WaveletEntry& e, const StreamSettings& s, const char* function) {
  const auto n = static_cast<std::size_t>(e.length);
  return named_in(function, [&] { return StreamDenoiser({e.dec_lo, n}, {e.dec_hi, n}, {e.rec_lo, n}, {e.rec_hi, n}, s); });
}

// One check covers a null record and a record without a state, so callers can use the returned
// reference directly.
korvane_stream_state& state_of(const char* function, const denoise_stream_rec* obj) {
  if (obj == nullptr || obj->state == nullptr) refuse_as(function, msg::no_stream);
  return *obj->state;
}

const char* threshold_method_name(StreamThresholds t) {
  switch (t) {
    case StreamThresholds::fixed: return "fixed";
    case StreamThresholds::universal: return "universal";
    case StreamThresholds::sure: return "sure";
    case StreamThresholds::bayes: return "bayes";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Copies one way, from the state to the record. The functions here read obj->state and not the
// public fields, so a value written there by hand changes nothing and is overwritten at the next
// refresh.
void refresh(denoise_stream_rec* obj) {
  const korvane_stream_state& st = *obj->state;
  const StreamSettings& s = st.settings;
  set_text(obj->wavelet_name, st.entry->name);
  set_text(obj->transform_method, s.transform == StreamTransform::swt ? "swt" : "modwt");
  obj->levels = s.levels;
  obj->filter_length = st.stream.filter_length();
  set_text(obj->threshold_rule, name_of(s.rule));
  set_text(obj->threshold_method, threshold_method_name(s.thresholds));
  // An unset sigma shows as -1.0, which setDenoiseStreamSigma in turn reads as unset.
  obj->sigma = s.sigma ? *s.sigma : -1.0;
  obj->window = s.window;
  obj->nominal_length = s.nominal_length;
  obj->delay = st.stream.delay();
  obj->pushed = st.stream.pushed();
  obj->written = st.stream.written();
  obj->ended = st.stream.ended() ? 1 : 0;
}

// A setter: settings change before the first sample only; the new stream
// replaces the old one once it is accepted.
template <class Change>
void change(const char* function, denoise_stream_rec* obj, Change&& edit) {
  korvane_stream_state& st = state_of(function, obj);
  // ended() is tested too, since a stream that was given no samples still has pushed() at 0.
  if (st.stream.pushed() > 0 || st.stream.ended()) refuse_as(function, msg::stream_started);
  StreamSettings s = st.settings;
  edit(s);
  // Built from the edited copy before anything is assigned: a refusal leaves here with the old
  // settings and stream untouched. s is moved from only after build has read it.
  StreamDenoiser next = build(*st.entry, s, function);
  st.settings = std::move(s);
  st.stream = std::move(next);
  refresh(obj);
}

}  // namespace

extern "C" denoise_stream_rec* denoise_stream_init(const char* wavelet_name, const char* transform_method,
                                                   int levels) {
  return c_entry("denoise_stream_init", static_cast<denoise_stream_rec*>(nullptr), [&] {
    // A null name is replaced by a printable word, because a string_view must not be made from a
    // null pointer.
    const WaveletEntry& e = c_wavelet(wavelet_name ? std::string_view(wavelet_name) : std::string_view("(null)"));
    const std::string_view m = keyword(transform_method);
    const auto method = parse_method(m);
    // parse_method also knows dwt, which is refused here just like an unknown word.
    if (!method || *method == Method::dwt) refuse_keyword("transform", m, "modwt, swt");
    StreamSettings s;
    s.transform = *method == Method::swt ? StreamTransform::swt : StreamTransform::modwt;
    s.levels = levels;
    denoise_stream_rec* obj = new_record<denoise_stream_rec>(
        [&] { return new korvane_stream_state{&e, s, build(e, s, "denoise_stream_init")}; });
    refresh(obj);
    return obj;
  });
}

extern "C" void setDenoiseStreamRule(denoise_stream_rec* obj, const char* threshold_rule) {
  c_entry("setDenoiseStreamRule", [&] {
    // Parsed before change looks at the record, so a bad word is refused first even when obj is
    // null.
    const Rule r = expect_rule(keyword(threshold_rule));
    change("setDenoiseStreamRule", obj, [&](StreamSettings& s) { s.rule = r; });
  });
}

extern "C" void setDenoiseStreamMethod(denoise_stream_rec* obj, const char* threshold_method) {
  c_entry("setDenoiseStreamMethod", [&] {
    const std::string_view w = keyword(threshold_method);
    // Left without a value because each branch that goes on sets it and the last one refuses.
    // "fixed" is not taken here: it is chosen by giving thresholds to setDenoiseStreamThresholds.
    StreamThresholds t;
    if (w == "universal")
      t = StreamThresholds::universal;
    else if (w == "sure")
      t = StreamThresholds::sure;
    else if (w == "bayes")
      t = StreamThresholds::bayes;
    else
      refuse_keyword("threshold method", w, "universal, sure, bayes");
    change("setDenoiseStreamMethod", obj, [&](StreamSettings& s) { s.thresholds = t; });
  });
}

extern "C" void setDenoiseStreamThresholds(denoise_stream_rec* obj, const double* thresholds, int count) {
  c_entry("setDenoiseStreamThresholds", [&] {
    // The level count is needed before change runs, so the state is looked up here first. One
    // threshold per level is required: with 4 levels, a count of 3 or 5 is refused.
    const int J = state_of("setDenoiseStreamThresholds", obj).settings.levels;
    if (count != J || thresholds == nullptr) refuse_as("setDenoiseStreamThresholds", msg::stream_threshold_count, count, J);
    change("setDenoiseStreamThresholds", obj, [&](StreamSettings& s) {
      s.thresholds = StreamThresholds::fixed;
      // assign copies the values, so the caller's array is not needed after the call.
      s.fixed.assign(thresholds, thresholds + count);
    });
  });
}

extern "C" void setDenoiseStreamSigma(denoise_stream_rec* obj, double sigma) {
  c_entry("setDenoiseStreamSigma", [&] {
    // NaN would fail sigma < 0.0 below and be stored as a given level, so it is refused here. Zero
    // counts as given.
    if (!std::isfinite(sigma)) refuse_as("setDenoiseStreamSigma", msg::stream_sigma, sigma);
    change("setDenoiseStreamSigma", obj, [&](StreamSettings& s) {
      if (sigma < 0.0)
        s.sigma.reset();
      else
        s.sigma = sigma;
    });
  });
}

extern "C" void setDenoiseStreamWindow(denoise_stream_rec* obj, int window) {
  c_entry("setDenoiseStreamWindow", [&] {
    // Accepts 1 to 1048576, both included.
    if (window < 1 || window > (1 << 20)) refuse_as("setDenoiseStreamWindow", msg::stream_window, window);
    change("setDenoiseStreamWindow", obj, [&](StreamSettings& s) { s.window = window; });
  });
}

extern "C" void setDenoiseStreamNominalLength(denoise_stream_rec* obj, long long nominal_length) {
  c_entry("setDenoiseStreamNominalLength", [&] {
    if (nominal_length < 0) refuse_as("setDenoiseStreamNominalLength", msg::stream_nominal_length, nominal_length);
    change("setDenoiseStreamNominalLength", obj, [&](StreamSettings& s) { s.nominal_length = nominal_length; });
  });
}

extern "C" int denoise_stream_push(denoise_stream_rec* obj, const double* in, int n, double* out) {
  // A refusal gives -1, which keeps it apart from 0, a valid count of samples written.
  return c_entry("denoise_stream_push", -1, [&] {
    korvane_stream_state& st = state_of("denoise_stream_push", obj);
    // Must come before the cast: -1 would turn into a huge size_t and the spans would cover memory
    // that is not there.
    if (n < 0) refuse_as("denoise_stream_push", msg::stream_chunk, n);
    const auto count = static_cast<std::size_t>(n);
    // The output span is as long as the input, so out needs room for n samples even when fewer are
    // written.
    const std::size_t written = st.stream.push({in, count}, {out, count});
    refresh(obj);
    return static_cast<int>(written);
  });
}

extern "C" int denoise_stream_flush(denoise_stream_rec* obj, double* out) {
  return c_entry("denoise_stream_flush", -1, [&] {
    korvane_stream_state& st = state_of("denoise_stream_flush", obj);
    // pending() is read before the flush starts and sets the room that out must have.
    const std::size_t written = st.stream.flush({out, st.stream.pending()});
    refresh(obj);
    return static_cast<int>(written);
  });
}

extern "C" void denoise_stream_reset(denoise_stream_rec* obj) {
  c_entry("denoise_stream_reset", [&] {
    // Goes straight to the stream and not through change, so a started or ended stream is
    // accepted. The settings stay as they are.
    state_of("denoise_stream_reset", obj).stream.reset();
    refresh(obj);
  });
}

extern "C" void denoise_stream_free(denoise_stream_rec* obj) {
  // Needed because obj->state is read next. The state goes before the record that holds its
  // pointer.
  if (obj == nullptr) return;
  delete obj->state;
  delete obj;
}

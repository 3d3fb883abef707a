// wt_rec: the one-dimensional transform record and its C entry points. The
// record's public fields are copies of the private transform's state,
// refreshed after every call; nothing here reads them back.
#include <cstdio>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/transform_1d.hpp"

using namespace korvane::detail;

// Wraps a one-dimensional transform in a C record that keeps its own coefficients. A forward call
// stores its result inside the private transform, and the matching inverse call reconstructs from
// there, so the forward call comes first. Both check that the record was made for their method.
// publish runs after creation, after each setting change and after each forward call, because the
// public pointers lead into private storage that those calls may move. The helper at the end gives
// other code access to the private transform.
struct korvane_wt_state {
  Transform1D t;
};

namespace {

// The public fields, as copies of the transform's state.
void publish(wt_rec* wt) {
  Transform1D& t = wt->state->t;
  wt->signal_length = t.signal_length();
  wt->modwt_length = t.modwt_length();
  wt->output_length = t.output_length();
  wt->levels = t.levels();
  // This and the coefficients pointer below refer to the transform's own storage, so a caller must
  // neither free them nor keep them across a later changing call.
  wt->level_lengths = const_cast<int*>(t.lengths().data());
  wt->coefficients = t.coefficients().data();
  set_text(wt->wavelet, t.bank().name.c_str());
  set_text(wt->method, name_of(t.method()));
  // These two modes have an extension word of their own; for others the field is an empty string
  // and mode tells them apart.
  const bool c_word = t.mode() == Mode::symmetric || t.mode() == Mode::periodization;
  set_text(wt->extension, c_word ? name_of(t.extension()) : "");
  set_text(wt->convolution, convolution_name(t.fft()));
  set_text(wt->mode, name_of(t.mode()));
}

Transform1D& record(wt_rec* wt, const char* function) {
  if (wt == nullptr) refuse_as(function, msg::no_record);
  return wt->state->t;
}

// The transform of a record made for method m.
Transform1D& expect_method(wt_rec* wt, Method m, const char* function) {
  Transform1D& t = record(wt, function);
  // The refusal names the method the record was made for, not the one that was asked for.
  if (t.method() != m) refuse_as(function, msg::wrong_method, name_of(t.method()));
  return t;
}

}  // namespace

// A null or unknown method gives 0. For a known one the answer depends on N alone. The call
// bypasses c_entry and refuses nothing, so it can be used to test values before wt_init.
extern "C" int wt_max_level(const char* method, int N) {
  if (method == nullptr || !parse_method(method)) return 0;
  return max_level(N);
}

extern "C" wt_rec* wt_init(const wave_rec* wave, const char* method, int N, int J) {
  return c_entry("wt_init", static_cast<wt_rec*>(nullptr), [&]() -> wt_rec* {
    if (wave == nullptr) refuse_as("wt_init", msg::no_wavelet);
    // The length is checked before the method word, so it is the one reported when both are wrong.
    if (N < 1) refuse_as("wt_init", msg::signal_length, N);
    const Method m = expect_method(keyword(method));
    auto* wt = new_record<wt_rec>([&] { return new korvane_wt_state{Transform1D(filter_bank_of(*wave), m, N, J)}; });
    publish(wt);
    return wt;
  });
}

extern "C" void setDWTExtension(wt_rec* wt, const char* extension) {
  c_entry("setDWTExtension", [&] {
    // The word is parsed before the record is looked up, so an unknown mode is reported before a
    // null record and changes nothing.
    const Mode m = expect_mode(keyword(extension));
    record(wt, "setDWTExtension").set_mode(m);
    publish(wt);
  });
}

extern "C" void setWTConv(wt_rec* wt, const char* convolution) {
  c_entry("setWTConv", [&] {
    const bool fft = expect_convolution(keyword(convolution));
    record(wt, "setWTConv").set_fft(fft);
    publish(wt);
  });
}

namespace {

void forward(wt_rec* wt, Method m, const char* function, const double* signal) {
  c_entry(function, [&] {
    expect_method(wt, m, function).forward(signal);
    // Reached only when the transform has finished; an exception in forward skips it.
    publish(wt);
  });
}

void inverse(wt_rec* wt, Method m, const char* function, double* out) {
  // The inverse writes to the caller's array, which must have room for the reconstructed signal,
  // and leaves the public fields as they were.
  c_entry(function, [&] { expect_method(wt, m, function).inverse(out); });
}

}  // namespace

extern "C" void dwt(wt_rec* wt, const double* signal) { forward(wt, Method::dwt, "dwt", signal); }
extern "C" void idwt(wt_rec* wt, double* out) { inverse(wt, Method::dwt, "idwt", out); }
extern "C" void swt(wt_rec* wt, const double* signal) { forward(wt, Method::swt, "swt", signal); }
extern "C" void iswt(wt_rec* wt, double* out) { inverse(wt, Method::swt, "iswt", out); }
extern "C" void modwt(wt_rec* wt, const double* signal) { forward(wt, Method::modwt, "modwt", signal); }
extern "C" void imodwt(wt_rec* wt, double* out) { inverse(wt, Method::modwt, "imodwt", out); }

extern "C" void wt_summary(const wt_rec* wt) {
  if (wt == nullptr) return;
  const Transform1D& t = wt->state->t;
  const int J = t.levels();
  const auto lengths = t.lengths();
  std::printf("Wavelet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", t.bank().name.c_str(), t.bank().length());
  std::printf("  Method           %s\n", name_of(t.method()));
  const bool c_word = t.mode() == Mode::symmetric || t.mode() == Mode::periodization;
  std::printf("  Extension        %s\n", c_word ? name_of(t.extension()) : name_of(t.mode()));
  std::printf("  Convolution      %s\n", convolution_name(t.fft()));
  std::printf("  Signal length    %d\n", t.signal_length());
  if (t.method() == Method::modwt) std::printf("  MODWT length     %d\n", t.modwt_length());
  std::printf("  Levels           %d\n", J);
  std::printf("  Block lengths    A%d %d", J, lengths[0]);
  // Blocks are stored from coarse to fine, so the level number runs against the index: with J = 3,
  // blocks 1, 2 and 3 are printed as D3, D2 and D1.
  for (int b = 1; b <= J; ++b) std::printf("  D%d %d", J + 1 - b, lengths[static_cast<std::size_t>(b)]);
  std::printf("\n");
  std::printf("  Output length    %d\n", t.output_length());
}

extern "C" void wt_free(wt_rec* wt) {
  if (wt == nullptr) return;
  // The state goes first, since it can be reached only through the record. The public pointers
  // into it become invalid at the same moment.
  delete wt->state;
  delete wt;
}

// The private transform of a record, for the helpers (coefficient access).
namespace korvane::detail {
// A null result is an ordinary answer, not an error: it tells the caller that the record has no
// private transform and its public fields must be used. The const covers the record's own fields,
// so the transform behind the pointer can still be changed.
Transform1D* transform_of(const wt_rec* wt) { return wt && wt->state ? &wt->state->t : nullptr; }
}  // namespace korvane::detail

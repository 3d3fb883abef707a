// The C interface of the denoising library: the settings record
// denoise_rec, its keyword setters and dispatch, and the rules. Each rule
// reads its keywords in the order of its checks (the wavelet, the level
// count, the transform, the extension (and convolution), the noise mode,
// the threshold rule), refusing with the library's fixed texts, and then
// runs the rule of src/denoise.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include <korvane/denoise.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/denoise_run.hpp"
#include "denoise/methods.hpp"

using namespace korvane::detail;

namespace {

// Stores a copy of an accepted keyword (the literal, never the caller's
// pointer) in a terminated text field.
template <std::size_t Size>
void store(char (&field)[Size], std::string_view word) {
  // The precision argument is needed because a string_view has no terminator of its own; snprintf
  // then ends the text inside the field, cutting a word longer than Size - 1.
  std::snprintf(field, Size, "%.*s", static_cast<int>(word.size()), word.data());
}

// A text field of the record, read no further than its width.
template <std::size_t Size>
std::string_view field(const char (&text)[Size]) {
  // The record is public, so a caller may have filled a field to its last byte without a
  // terminator; strnlen then stops at Size. The view points into the record and is good only while
  // the record lives unchanged.
  return {text, strnlen(text, Size)};
}

// Refuses with the fixed text that names no function, so run_words and setDenoiseParameters report
// a bad rule in the same words.
Rule rule_or_refuse(std::string_view name) {
  const auto r = parse_rule(name);
  if (!r) refuse(msg::thresholding_rules);
  return *r;
}

// The name of a wavelet argument; a null pointer prints as "(null)".
std::string_view wavelet_word(const char* name) { return name ? std::string_view(name) : std::string_view("(null)"); }

// The keywords of one rule call. conv: the convolution of a rule over modwt;
// nullopt (the direct functions without one) takes "fft" for "sym" and
// "direct" for "per".
struct Words {
  std::string_view wavelet, method, extension, threshold, noise;
  std::optional<std::string_view> conv;
  std::string_view prior = "laplace";
  int shifts = 1;
  std::span<const double> thresholds;   // fixed thresholds, from the finest level
};

// The extension and convolution of a rule over modwt, in modwtshrink's order.
void modwt_pairing(const Words& w, ShrinkOptions& o) {
  const auto e = parse_extension(w.extension);
  // Three outcomes: true or false for a known convolution, nullopt for a word that does not parse.
  // Without a conv keyword the value follows the extension, so "sym" gives true and "per" gives
  // false, and the next check cannot fire.
  const auto fft = w.conv ? parse_convolution(*w.conv) : std::optional<bool>(e == Extension::sym);
  // Comes before the general check so that this pair gets its own text. An unparsed convolution is
  // nullopt, which does not equal false, so "sym" with an unknown word falls through to the next
  // line.
  if (e == Extension::sym && fft == false) refuse(msg::symmetric_direct);
  if (!e || !fft) refuse(msg::extension_per_sym);
  o.method = Method::modwt;
  o.ext = *e;
  o.fft = *fft;
}

// What a method's row allows of the transforms.
bool takes_modwt(const MethodRow& r) { return std::ranges::find(r.transforms, Method::modwt) != r.transforms.end(); }
bool only_modwt(const MethodRow& r) { return r.transforms.size() == 1 && r.transforms[0] == Method::modwt; }

// The refusal of a method whose transforms do not include the one named.
const Message& pairing_refusal(DenoiseMethod m) {
  switch (m) {
    case DenoiseMethod::sureshrink: return msg::sureshrink_pairing;
    case DenoiseMethod::visushrink: return msg::visushrink_pairing;
    case DenoiseMethod::modwtshrink: return msg::modwtshrink_pairing;
    default: return msg::modwtsure_pairing;
  }
}

// Reads the keywords of method m in the order of its checks and runs it.
// levels: nullopt for the auto rule.
void run_words(DenoiseMethod m, const double* signal, int N, std::optional<int> levels, const Words& w,
               double* denoised) {
  named_in(name_of(m), [&] {
  DenoiseSpec s;
  s.method = m;
  s.shifts = w.shifts;
  s.thresholds.assign(w.thresholds.begin(), w.thresholds.end());
  s.shrink.noise = NoiseMode::robust;  // sureselect's own; the rules read the record's word below
  if (m != DenoiseMethod::sureselect) {
    const FilterBank fb(c_wavelet(w.wavelet));
    s.wavelet = fb.name;
    s.levels = levels;
    const int J = levels_of(s, N, fb.length());
    check_level_count(N, fb.length(), J);
    s.levels = J;
    ShrinkOptions& o = s.shrink;
    const MethodRow& row = method_row(m);
    if (only_modwt(row)) {
      modwt_pairing(w, o);
    } else if (!takes_modwt(row)) {
      const auto t = parse_method(w.method);
      if (!t || *t == Method::modwt) refuse(msg::dwt_or_swt);
      o.method = *t;
    } else {
      const auto t = parse_method(w.method);
      if (!t) refuse(msg::decomposition_methods);
      if (*t == Method::modwt)
        modwt_pairing(w, o);
      else
        o.method = *t;
    }
    // The extension matters to dwt only; swt ignores it, whatever it names.
    if (o.method == Method::dwt) o.ext = named_in("setDWTExtension", [&] { return expect_extension(w.extension); });
    if (row.noise_option) {
      const auto mode = parse_noise_mode(w.noise);
      if (!mode) refuse(msg::noise_modes);
      o.noise = *mode;
    }
    o.rule = rule_or_refuse(w.threshold);
    if (row.prior) s.prior.prior = named_in("denoise", [&] { return expect_prior(w.prior); });
  } else {
    s.levels = levels;
  }
  const auto n = static_cast<std::size_t>(N < 0 ? 0 : N);
  run_denoise(std::span<const double>(signal, n), s, std::span<double>(denoised, n));
  });
}

// A direct call of a rule of the dwt/swt signature.
void direct_rule(DenoiseMethod m, const double* signal, int N, int J, const char* wavelet_name, const char* method,
                 const char* extension, const char* threshold_rule, const char* noise_level, double* denoised) {
  Words w;
  w.wavelet = wavelet_word(wavelet_name);
  w.method = keyword(method);
  w.extension = keyword(extension);
  w.threshold = keyword(threshold_rule);
  w.noise = keyword(noise_level);
  // J converts to an optional that holds a value, so a direct call never asks for automatic
  // levels; a J of 0 goes to the level check as 0. conv stays nullopt, which matters when
  // bayesshrink is called with "modwt".
  run_words(m, signal, N, J, w, denoised);
}

}  // namespace

extern "C" void visushrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule, const char* noise_level,
                           double* denoised) {
  c_entry("visushrink", [&] {
    direct_rule(DenoiseMethod::visushrink, signal, N, J, wavelet_name, method, extension, threshold_rule, noise_level,
                denoised);
  });
}

extern "C" void sureshrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule, const char* noise_level,
                           double* denoised) {
  c_entry("sureshrink", [&] {
    direct_rule(DenoiseMethod::sureshrink, signal, N, J, wavelet_name, method, extension, threshold_rule, noise_level,
                denoised);
  });
}

extern "C" void bayesshrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                            const char* extension, const char* threshold_rule, const char* noise_level,
                            double* denoised) {
  c_entry("bayesshrink", [&] {
    direct_rule(DenoiseMethod::bayesshrink, signal, N, J, wavelet_name, method, extension, threshold_rule,
                noise_level, denoised);
  });
}

extern "C" void modwtshrink(const double* signal, int N, int J, const char* wavelet_name, const char* conv_method,
                            const char* extension, const char* threshold_rule, double* denoised) {
  c_entry("modwtshrink", [&] {
    Words w;
    w.wavelet = wavelet_word(wavelet_name);
    // Setting conv, even to a word that does not parse, turns off the choice by extension: "sym"
    // must now be paired with the fft convolution by the caller.
    w.conv = keyword(conv_method);
    w.extension = keyword(extension);
    w.threshold = keyword(threshold_rule);
    run_words(DenoiseMethod::modwtshrink, signal, N, J, w, denoised);
  });
}

extern "C" void modwtsure(const double* signal, int N, int J, const char* wavelet_name, const char* conv_method,
                          const char* extension, const char* threshold_rule, const char* noise_level,
                          double* denoised) {
  c_entry("modwtsure", [&] {
    Words w;
    w.wavelet = wavelet_word(wavelet_name);
    w.conv = keyword(conv_method);
    w.extension = keyword(extension);
    w.threshold = keyword(threshold_rule);
    w.noise = keyword(noise_level);
    run_words(DenoiseMethod::modwtsure, signal, N, J, w, denoised);
  });
}

extern "C" void sureselect(const double* signal, int N, double* denoised) {
  c_entry("sureselect", [&] { run_words(DenoiseMethod::sureselect, signal, N, std::nullopt, Words{}, denoised); });
}

extern "C" int denoise_auto_levels(int N, const char* wavelet_name) {
  return c_entry("denoise_auto_levels", 0, [&] {
    return auto_levels(N, c_wavelet(wavelet_word(wavelet_name)).length);
  });
}

// ---- the settings record ---------------------------------------------------------

extern "C" denoise_rec* denoise_init(int signal_length, int levels, const char* wavelet_name) {
  return c_entry("denoise_init", static_cast<denoise_rec*>(nullptr), [&] {
    const std::string_view name = keyword(wavelet_name);
    constexpr int most = static_cast<int>(sizeof(denoise_rec::wavelet_name)) - 1;
    if (name.size() > static_cast<std::size_t>(most)) {
      const std::string head(name.substr(0, 16));
      refuse_as("denoise_init", msg::name_too_long, head.c_str(), name.size() > 16 ? "..." : "", most);
    }
    auto* obj = new denoise_rec{};
    obj->signal_length = signal_length;
    obj->levels = levels;
    store(obj->wavelet_name, name);
    store(obj->transform_method, "dwt");
    store(obj->conv_method, "direct");
    store(obj->extension, "sym");
    store(obj->threshold_rule, "soft");
    store(obj->noise_level, "all");
    store(obj->denoise_method, "sureshrink");
    store(obj->level_rule, "given");
    store(obj->prior, "laplace");
    obj->shifts = 1;
    return obj;
  });
}

extern "C" void setDenoiseMethod(denoise_rec* obj, const char* method) {
  c_entry("setDenoiseMethod", [&] {
    if (obj == nullptr) refuse_as("setDenoiseMethod", msg::no_settings);
    const auto m = parse_denoise_method(keyword(method));
    if (!m) refuse(msg::denoise_methods);
    store(obj->denoise_method, name_of(*m));
  });
}

extern "C" void setDenoiseWTMethod(denoise_rec* obj, const char* transform_method) {
  c_entry("setDenoiseWTMethod", [&] {
    if (obj == nullptr) refuse_as("setDenoiseWTMethod", msg::no_settings);
    const auto m = parse_method(keyword(transform_method));
    if (!m) refuse(msg::decomposition_methods);
    store(obj->transform_method, name_of(*m));
  });
}

extern "C" void setDenoiseWTExtension(denoise_rec* obj, const char* extension) {
  c_entry("setDenoiseWTExtension", [&] {
    if (obj == nullptr) refuse_as("setDenoiseWTExtension", msg::no_settings);
    const auto e = parse_extension(keyword(extension));
    if (!e) refuse(msg::extension_per_sym);
    store(obj->extension, name_of(*e));
  });
}

extern "C" void setDenoiseParameters(denoise_rec* obj, const char* threshold_rule, const char* noise_level) {
  c_entry("setDenoiseParameters", [&] {
    if (obj == nullptr) refuse_as("setDenoiseParameters", msg::no_settings);
    // The rule is checked before the mode, and neither is stored unless both are good.
    const Rule r = rule_or_refuse(keyword(threshold_rule));
    const auto m = parse_noise_mode(keyword(noise_level));
    if (!m) refuse(msg::noise_levels);
    store(obj->threshold_rule, name_of(r));
    store(obj->noise_level, name_of(*m));
  });
}

extern "C" void setDenoiseLevels(denoise_rec* obj, const char* levels) {
  c_entry("setDenoiseLevels", [&] {
    if (obj == nullptr) refuse_as("setDenoiseLevels", msg::no_settings);
    const std::string_view w = keyword(levels);
    if (w == "auto") {
      store(obj->level_rule, "auto");
      return;
    }
    // A whole number in decimal digits, 1 to INT_MAX.
    long long v = 0;
    bool digits = !w.empty() && w.size() <= 10;
    for (const char c : w) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      v = 10 * v + (c - '0');
    }
    if (!digits || v < 1 || v > 2147483647LL) {
      const std::string word(w);
      refuse_as("setDenoiseLevels", msg::levels_keyword, word.c_str());
    }
    obj->levels = static_cast<int>(v);
    store(obj->level_rule, "given");
  });
}

extern "C" void setDenoisePrior(denoise_rec* obj, const char* prior) {
  c_entry("setDenoisePrior", [&] {
    if (obj == nullptr) refuse_as("setDenoisePrior", msg::no_settings);
    store(obj->prior, name_of(expect_prior(keyword(prior))));
  });
}

extern "C" void setDenoiseShifts(denoise_rec* obj, int shifts) {
  c_entry("setDenoiseShifts", [&] {
    if (obj == nullptr) refuse_as("setDenoiseShifts", msg::no_settings);
    if (shifts < 1) refuse_as("setDenoiseShifts", msg::shifts_at_least_one, shifts);
    obj->shifts = shifts;
  });
}

extern "C" void denoise(const denoise_rec* obj, const double* signal, double* denoised) {
  c_entry("denoise", [&] {
    if (obj == nullptr) refuse_as("denoise", msg::no_settings);
    const auto m = parse_denoise_method(field(obj->denoise_method));
    if (!m) refuse(msg::denoise_methods);
    const bool modwt_transform = field(obj->transform_method) == "modwt";
    // The pairings of the methods with one transform, before anything else.
    // (sureselect chooses its own transform: the record's word is not its.)
    const MethodRow& row = method_row(*m);
    if (row.own_wavelets.empty() && (modwt_transform ? !takes_modwt(row) : only_modwt(row)))
      refuse(pairing_refusal(*m));
    Words w;
    w.wavelet = field(obj->wavelet_name);
    w.method = field(obj->transform_method);
    w.conv = field(obj->conv_method);
    w.extension = field(obj->extension);
    w.threshold = field(obj->threshold_rule);
    w.noise = field(obj->noise_level);
    w.prior = field(obj->prior);
    w.shifts = obj->shifts;
    if (obj->thresholds != nullptr && obj->threshold_count > 0)
      w.thresholds = std::span<const double>(obj->thresholds, static_cast<std::size_t>(obj->threshold_count));
    const std::optional<int> levels =
        field(obj->level_rule) == "auto" ? std::nullopt : std::optional<int>(obj->levels);
    run_words(*m, signal, obj->signal_length, levels, w, denoised);
  });
}

extern "C" void setDenoiseThresholds(denoise_rec* obj, const double* thresholds, int count) {
  c_entry("setDenoiseThresholds", [&] {
    if (obj == nullptr) refuse_as("setDenoiseThresholds", msg::no_settings);
    if (count < 0) refuse_as("setDenoiseThresholds", msg::threshold_count_negative, count);
    double* copy = nullptr;
    if (thresholds != nullptr && count > 0) {
      copy = new double[static_cast<std::size_t>(count)];
      std::copy(thresholds, thresholds + count, copy);
    }
    delete[] obj->thresholds;
    obj->thresholds = copy;
    obj->threshold_count = copy ? count : 0;
  });
}

extern "C" void denoise_free(denoise_rec* obj) {
  if (obj != nullptr) delete[] obj->thresholds;
  delete obj;
}

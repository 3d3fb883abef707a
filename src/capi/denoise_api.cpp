// The C interface of the denoising library: the settings record
// denoise_rec, its keyword setters and dispatch, and the three rules. Each
// rule reads its keywords in the order of its checks (the wavelet, the
// level count, the transform, the extension, the noise mode, the threshold
// rule), refusing with the library's fixed texts, and then runs the rule of
// src/denoise.
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include <korvane/denoise.h>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/shrinkage.hpp"

using namespace korvane::detail;

namespace {

// Stores a copy of an accepted keyword (the literal, never the caller's
// pointer) in a terminated text field.
template <std::size_t Size>
void store(char (&field)[Size], std::string_view word) {
  std::snprintf(field, Size, "%.*s", static_cast<int>(word.size()), word.data());
}

// A text field of the record, read no further than its width.
template <std::size_t Size>
std::string_view field(const char (&text)[Size]) {
  return {text, strnlen(text, Size)};
}

FilterBank bank_of(std::string_view wavelet_name) { return FilterBank(find_wavelet(wavelet_name)); }

Rule rule_or_refuse(std::string_view name) {
  const auto r = parse_rule(name);
  if (!r) refuse(msg::thresholding_rules);
  return *r;
}

// The name of a wavelet argument; a null pointer prints as "(null)".
std::string_view wavelet_word(const char* name) { return name ? std::string_view(name) : std::string_view("(null)"); }

using DwtSwtRule = void (*)(std::span<const double>, int, const FilterBank&, const ShrinkOptions&, std::span<double>);

// visushrink or sureshrink from the keywords, read in the order of their checks.
void dwt_swt_rule(const char* function, DwtSwtRule rule, const double* signal, int N, int J,
                  std::string_view wavelet_name, std::string_view method, std::string_view extension,
                  std::string_view threshold_rule, std::string_view noise_level, double* denoised) {
  const FilterBank fb = bank_of(wavelet_name);
  check_level_count(function, N, fb.length(), J);
  ShrinkOptions o;
  const auto m = parse_method(method);
  if (!m || *m == Method::modwt) refuse(msg::dwt_or_swt);
  o.method = *m;
  // The extension matters to dwt only; swt ignores it, whatever it names.
  if (o.method == Method::dwt) o.ext = expect_extension("setDWTExtension", extension);
  const auto mode = parse_noise_mode(noise_level);
  if (!mode) refuse(msg::noise_modes);
  o.noise = *mode;
  o.rule = rule_or_refuse(threshold_rule);
  const auto n = static_cast<std::size_t>(N);
  rule(std::span<const double>(signal, n), J, fb, o, std::span<double>(denoised, n));
}

void modwt_rule(const double* signal, int N, int J, std::string_view wavelet_name, std::string_view conv_method,
                std::string_view extension, std::string_view threshold_rule, double* denoised) {
  const FilterBank fb = bank_of(wavelet_name);
  check_level_count("modwtshrink", N, fb.length(), J);
  // The accepted pairings of extension and convolution.
  const auto e = parse_extension(extension);
  const auto fft = parse_convolution(conv_method);
  if (e == Extension::sym && fft == false) refuse(msg::symmetric_direct);
  if (!e || !fft) refuse(msg::extension_per_sym);
  ShrinkOptions o;
  o.ext = *e;
  o.fft = *fft;
  o.rule = rule_or_refuse(threshold_rule);
  const auto n = static_cast<std::size_t>(N);
  korvane::detail::modwtshrink(std::span<const double>(signal, n), J, fb, o, std::span<double>(denoised, n));
}

}  // namespace

extern "C" void visushrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule, const char* noise_level,
                           double* denoised) {
  c_entry("visushrink", [&] {
    dwt_swt_rule("visushrink", korvane::detail::visushrink, signal, N, J, wavelet_word(wavelet_name), keyword(method),
                 keyword(extension), keyword(threshold_rule), keyword(noise_level), denoised);
  });
}

extern "C" void sureshrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule, const char* noise_level,
                           double* denoised) {
  c_entry("sureshrink", [&] {
    dwt_swt_rule("sureshrink", korvane::detail::sureshrink, signal, N, J, wavelet_word(wavelet_name), keyword(method),
                 keyword(extension), keyword(threshold_rule), keyword(noise_level), denoised);
  });
}

extern "C" void modwtshrink(const double* signal, int N, int J, const char* wavelet_name, const char* conv_method,
                            const char* extension, const char* threshold_rule, double* denoised) {
  c_entry("modwtshrink", [&] {
    modwt_rule(signal, N, J, wavelet_word(wavelet_name), keyword(conv_method), keyword(extension),
               keyword(threshold_rule), denoised);
  });
}

// ---- the settings record ---------------------------------------------------------

namespace {

// Finds word among the accepted keywords, tested in the order given.
template <std::size_t Count>
const char* match(std::string_view word, const char* const (&accepted)[Count]) {
  for (const char* a : accepted)
    if (word == a) return a;
  return nullptr;
}

}  // namespace

extern "C" denoise_rec* denoise_init(int signal_length, int levels, const char* wavelet_name) {
  return c_entry("denoise_init", static_cast<denoise_rec*>(nullptr), [&] {
    const std::string_view name = keyword(wavelet_name);
    constexpr int most = static_cast<int>(sizeof(denoise_rec::wavelet_name)) - 1;
    if (name.size() > static_cast<std::size_t>(most)) {
      const std::string head(name.substr(0, 16));
      refuse(msg::name_too_long, head.c_str(), name.size() > 16 ? "..." : "", most);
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
    return obj;
  });
}

extern "C" void setDenoiseMethod(denoise_rec* obj, const char* method) {
  c_entry("setDenoiseMethod", [&] {
    if (obj == nullptr) refuse(msg::no_settings, "setDenoiseMethod");
    static constexpr const char* accepted[] = {"sureshrink", "visushrink", "modwtshrink"};
    const char* m = match(keyword(method), accepted);
    if (m == nullptr) refuse(msg::denoise_methods);
    store(obj->denoise_method, m);
  });
}

extern "C" void setDenoiseWTMethod(denoise_rec* obj, const char* transform_method) {
  c_entry("setDenoiseWTMethod", [&] {
    if (obj == nullptr) refuse(msg::no_settings, "setDenoiseWTMethod");
    const auto m = parse_method(keyword(transform_method));
    if (!m) refuse(msg::decomposition_methods);
    store(obj->transform_method, name_of(*m));
  });
}

extern "C" void setDenoiseWTExtension(denoise_rec* obj, const char* extension) {
  c_entry("setDenoiseWTExtension", [&] {
    if (obj == nullptr) refuse(msg::no_settings, "setDenoiseWTExtension");
    const auto e = parse_extension(keyword(extension));
    if (!e) refuse(msg::extension_per_sym);
    store(obj->extension, name_of(*e));
  });
}

extern "C" void setDenoiseParameters(denoise_rec* obj, const char* threshold_rule, const char* noise_level) {
  c_entry("setDenoiseParameters", [&] {
    if (obj == nullptr) refuse(msg::no_settings, "setDenoiseParameters");
    // The rule is checked before the mode, and neither is stored unless both are good.
    const Rule r = rule_or_refuse(keyword(threshold_rule));
    const auto m = parse_noise_mode(keyword(noise_level));
    if (!m) refuse(msg::noise_levels);
    store(obj->threshold_rule, name_of(r));
    store(obj->noise_level, name_of(*m));
  });
}

extern "C" void denoise(const denoise_rec* obj, const double* signal, double* denoised) {
  c_entry("denoise", [&] {
    if (obj == nullptr) refuse(msg::no_settings, "denoise");
    const std::string_view method = field(obj->denoise_method);
    const bool modwt_transform = field(obj->transform_method) == "modwt";
    const auto N = obj->signal_length, J = obj->levels;
    if (method == "sureshrink") {
      if (modwt_transform) refuse(msg::sureshrink_pairing);
      dwt_swt_rule("sureshrink", korvane::detail::sureshrink, signal, N, J, field(obj->wavelet_name),
                   field(obj->transform_method), field(obj->extension), field(obj->threshold_rule),
                   field(obj->noise_level), denoised);
    } else if (method == "visushrink") {
      if (modwt_transform) refuse(msg::visushrink_pairing);
      dwt_swt_rule("visushrink", korvane::detail::visushrink, signal, N, J, field(obj->wavelet_name),
                   field(obj->transform_method), field(obj->extension), field(obj->threshold_rule),
                   field(obj->noise_level), denoised);
    } else if (method == "modwtshrink") {
      if (!modwt_transform) refuse(msg::modwtshrink_pairing);
      modwt_rule(signal, N, J, field(obj->wavelet_name), field(obj->conv_method), field(obj->extension),
                 field(obj->threshold_rule), denoised);
    } else {
      refuse(msg::denoise_methods);
    }
  });
}

extern "C" void denoise_free(denoise_rec* obj) { delete obj; }

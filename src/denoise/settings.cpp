// denoise_rec: the settings of one denoising run, its keyword setters, and
// the dispatch to the shrinkage rule it names.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <korvane/denoise.h>
#include "denoise/exit_message.hpp"
#include "denoise/shrinkage_common.hpp"

using namespace korvane::shrinkage;

namespace {

// Stores a copy of an accepted keyword (the literal, never the caller's
// pointer) in a terminated text field.
template <std::size_t Size>
void store(char (&field)[Size], std::string_view word) {
  // A string_view need not be terminated, so the precision limits how much is read, and snprintf
  // cuts the text to Size - 1 characters and terminates it.
  std::snprintf(field, Size, "%.*s", static_cast<int>(word.size()), word.data());
}

// A text field of the record, read no further than its width.
template <std::size_t Size>
std::string_view field(const char (&text)[Size]) {
  // strnlen stops at the array's end, so a field filled to its last character still gives a
  // bounded view.
  return {text, strnlen(text, Size)};
}

// Finds word among the accepted keywords, tested in the order given.
template <std::size_t Count>
const char* match(std::string_view word, const char* const (&accepted)[Count]) {
  // The match is exact and case-sensitive. The pointer returned is the list's own literal, which
  // outlives the caller's string; null means no match.
  for (const char* a : accepted)
    if (word == a) return a;
  return nullptr;
}

}  // namespace

// Creates a record that the caller must release with denoise_free. The signal length and level
// count are stored as given, with no range check at this point. The defaults form a pairing that
// denoise accepts: sureshrink over dwt.
extern "C" denoise_rec* denoise_init(int signal_length, int levels, const char* wavelet_name) {
  return entry("denoise_init", [&] {
    const std::string_view name = keyword(wavelet_name);
    // One character of the field is kept for the terminator; a longer name is refused rather than
    // cut, since a shortened name could select another wavelet.
    constexpr std::size_t most = sizeof(denoise_rec::wavelet_name) - 1;
    if (name.size() > most)
      stop("denoise_init: the wavelet name \"%.16s%s\" is longer than %zu characters\n", name.data(),
           name.size() > 16 ? "..." : "", most);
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

// Changes the rule only. Choosing modwtshrink also needs setDenoiseWTMethod with "modwt", or
// denoise refuses the pair. As in the other setters, a null match must not reach store, so the
// code relies on stop not returning.
extern "C" void setDenoiseMethod(denoise_rec* obj, const char* method) {
  static constexpr const char* accepted[] = {"sureshrink", "visushrink", "modwtshrink"};
  const char* m = match(keyword(method), accepted);
  if (m == nullptr) stop("%s", "Acceptable Denoising methods are - sureshrink, visushrink and modwtshrink\n");
  store(obj->denoise_method, m);
}

// The transform is not compared with the chosen rule here, so the two setters can be called in
// either order; denoise tests the pair.
extern "C" void setDenoiseWTMethod(denoise_rec* obj, const char* transform_method) {
  static constexpr const char* accepted[] = {"dwt", "swt", "modwt"};
  const char* m = match(keyword(transform_method), accepted);
  if (m == nullptr) stop("%s", "Wavelet decomposition method can be one of dwt, modwt or swt.\n");
  store(obj->transform_method, m);
}

// The defaults pair "sym" with the direct convolution, which modwtshrink refuses. A modwt run
// therefore needs "per" here, or "fft" in conv_method.
extern "C" void setDenoiseWTExtension(denoise_rec* obj, const char* extension) {
  static constexpr const char* accepted[] = {"sym", "per"};
  const char* e = match(keyword(extension), accepted);
  if (e == nullptr) stop("%s", "Signal extension can be either per or sym");
  store(obj->extension, e);
}

// The keywords are handled one after the other, so the threshold rule is already stored when the
// noise level is tested. The noise level matters to sureshrink and visushrink only; modwtshrink is
// not passed it.
extern "C" void setDenoiseParameters(denoise_rec* obj, const char* threshold_rule, const char* noise_level) {
  static constexpr const char* rules[] = {"soft", "hard"};
  static constexpr const char* modes[] = {"first", "all"};
  const char* r = match(keyword(threshold_rule), rules);
  if (r == nullptr) stop("%s", "Thresholding Method - soft or hard");
  store(obj->threshold_rule, r);
  const char* m = match(keyword(noise_level), modes);
  if (m == nullptr) stop("%s", "Noise Estimation at level - first or all");
  store(obj->noise_level, m);
}

// Tests the rule against the transform before calling it, as the setters accept each keyword on
// its own. The record is only read, so one record can serve several signals of the same length.
extern "C" void denoise(const denoise_rec* obj, const double* signal, double* denoised) {
  const std::string_view method = field(obj->denoise_method);
  const bool modwt_transform = field(obj->transform_method) == "modwt";
  if (method == "sureshrink") {
    if (modwt_transform)
      stop("%s",
           "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct "
           "method\n");
    sureshrink(signal, obj->signal_length, obj->levels, obj->wavelet_name, obj->transform_method,
               obj->extension, obj->threshold_rule, obj->noise_level, denoised);
  } else if (method == "visushrink") {
    if (modwt_transform)
      stop("%s",
           "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct "
           "method\n");
    visushrink(signal, obj->signal_length, obj->levels, obj->wavelet_name, obj->transform_method,
               obj->extension, obj->threshold_rule, obj->noise_level, denoised);
  } else if (method == "modwtshrink") {
    if (!modwt_transform)
      stop("%s",
           "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct "
           "method\n");
    // Only this rule receives conv_method, and it takes no transform name because it opens modwt
    // itself.
    modwtshrink(signal, obj->signal_length, obj->levels, obj->wavelet_name, obj->conv_method, obj->extension,
                obj->threshold_rule, denoised);
  } else {
    // The setters store accepted names only, so this is reached when the field was filled in some
    // other way.
    stop("%s", "Acceptable Denoising methods are - sureshrink, visushrink and modwtshrink\n");
  }
}

// A null pointer is accepted, as delete ignores it. The record must come from denoise_init, whose
// new this delete matches.
extern "C" void denoise_free(denoise_rec* obj) { delete obj; }

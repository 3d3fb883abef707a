// The C interface of image denoising: the settings record denoise2_rec, its
// keyword setters and denoise2. The setters check and store copies of the
// accepted words; denoise2 reads every field again (a field written by hand
// is checked like a setter's argument) and runs the rule of src/denoise.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <korvane/denoise.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/image_scaling.hpp"
#include "denoise/color_shrinkage.hpp"
#include "denoise/image_shrinkage.hpp"

using namespace korvane::detail;

namespace {

// Keeps image denoising settings in a plain C record and runs the denoiser from them.
// denoise2_init checks the size, levels and wavelet and fills in defaults; each setter then checks
// its arguments and stores canonical words or numbers. Because the fields are public, denoise2 and
// denoise2_color rebuild typed options through options_of on each run instead of relying on
// earlier setter calls. Order matters in one place: choosing a transform resets the extension, so
// an extension must be set after it.
template <std::size_t Size>
void store(char (&field)[Size], std::string_view word) {
  // The precision argument bounds the read, as a string_view may lack a terminator. snprintf ends
  // the field with a zero byte and cuts a longer word: a field of 4 characters keeps 3.
  std::snprintf(field, Size, "%.*s", static_cast<int>(word.size()), word.data());
}

template <std::size_t Size>
std::string_view field(const char (&text)[Size]) {
  // The length stops at Size, so a field filled by hand without a terminator is not read past its
  // end. The view borrows from the record and must not outlive it.
  return {text, strnlen(text, Size)};
}

void check_record(const char* function, const denoise2_rec* obj) {
  if (obj == nullptr) refuse_as(function, msg::no_settings);
}

void check_levels(const char* function, int rows, int cols, int levels) {
  // The shorter side sets the limit, because both directions are taken to the same depth. Level 0
  // passes this check.
  const int limit = max_level(std::min(rows, cols));
  if (levels < 0 || levels > limit) refuse_as(function, msg::image_levels, rows, cols, limit, levels);
}

void check_shifts(const char* function, int rows, int cols, int shifts) {
  // Shifts run from 1 to the shorter side: a 64 by 48 image accepts 48 and refuses 49.
  const int most = std::min(rows, cols);
  if (shifts < 1 || shifts > most) refuse_as(function, msg::image_shifts, rows, cols, most, shifts);
}

// The extension a transform takes when none is set after it.
Extension default_extension(Method m) { return m == Method::dwt ? Extension::sym : Extension::per; }

// The record's settings, each field read and checked again.
ImageOptions options_of(const char* function, const denoise2_rec& r) {
  // The shape is checked first because the level and shift limits are worked out from rows and
  // cols.
  check_image_shape(r.rows, r.cols);
  check_levels(function, r.rows, r.cols, r.levels);
  ImageOptions o;
  o.method = expect_image_method(field(r.denoise_method));
  o.transform = expect_method(field(r.transform_method));
  o.ext = expect_extension(field(r.extension));
  // A setter refuses this pair too, but fields written directly can still combine them.
  if (o.transform == Method::swt && o.ext != Extension::per) refuse_as(function, msg::swt_periodic);
  o.rule = expect_rule(field(r.threshold_rule));
  check_shifts(function, r.rows, r.cols, r.shifts);
  o.levels = r.levels;
  o.shifts = r.shifts;
  // NaN has to be caught here: it would fail the comparison below and pass for a sigma that was
  // never set.
  if (std::isnan(r.sigma) || std::isinf(r.sigma)) refuse_as(function, msg::image_sigma, r.sigma);
  // A negative sigma means none was given, so the option keeps its initial state. Zero counts as a
  // given value.
  if (r.sigma >= 0.0) o.sigma = r.sigma;
  o.low = r.range_low;
  o.high = r.range_high;
  return o;
}

}  // namespace

extern "C" denoise2_rec* denoise2_init(int rows, int cols, int levels, const char* wavelet_name) {
  return c_entry("denoise2_init", static_cast<denoise2_rec*>(nullptr), [&] {
    check_image_shape(rows, cols);
    check_levels("denoise2_init", rows, cols, levels);
    const std::string_view given = keyword(wavelet_name);
    // An empty name selects haar. The table's own spelling is stored below, not the caller's.
    const WaveletEntry& w = c_wavelet(given.empty() ? std::string_view("haar") : given);
    // The arguments are checked before the allocation, so refusing one leaves no record to free.
    auto* obj = new denoise2_rec{};
    obj->rows = rows;
    obj->cols = cols;
    obj->levels = levels;
    store(obj->wavelet_name, w.name);
    store(obj->denoise_method, name_of(ImageMethod::bayeswiener));
    store(obj->transform_method, name_of(Method::modwt));
    store(obj->extension, name_of(Extension::per));
    store(obj->threshold_rule, name_of(Rule::soft));
    obj->shifts = 1;
    // Negative stands for "not set" and is what options_of looks for; the infinite range below
    // leaves values unbounded.
    obj->sigma = -1.0;
    obj->range_low = -HUGE_VAL;
    obj->range_high = HUGE_VAL;
    return obj;
  });
}

extern "C" void setDenoise2Method(denoise2_rec* obj, const char* method) {
  c_entry("setDenoise2Method", [&] {
    check_record("setDenoise2Method", obj);
    // The word is parsed and turned back into its canonical name before storing, so a refused word
    // leaves the old setting in place.
    store(obj->denoise_method, name_of(expect_image_method(keyword(method))));
  });
}

extern "C" void setDenoise2WTMethod(denoise2_rec* obj, const char* transform_method) {
  c_entry("setDenoise2WTMethod", [&] {
    check_record("setDenoise2WTMethod", obj);
    const Method m = expect_method(keyword(transform_method));
    store(obj->transform_method, name_of(m));
    // Overwrites any extension set earlier: dwt brings sym, the other transforms per. This also
    // keeps a switch to swt from inheriting an extension it cannot use.
    store(obj->extension, name_of(default_extension(m)));
  });
}

extern "C" void setDenoise2WTExtension(denoise2_rec* obj, const char* extension) {
  c_entry("setDenoise2WTExtension", [&] {
    check_record("setDenoise2WTExtension", obj);
    const Extension e = expect_extension(keyword(extension));
    // Tests the transform stored at this moment, so the transform has to be chosen first.
    if (field(obj->transform_method) == "swt" && e != Extension::per) refuse_as("setDenoise2WTExtension", msg::swt_periodic);
    store(obj->extension, name_of(e));
  });
}

extern "C" void setDenoise2Parameters(denoise2_rec* obj, const char* threshold_rule, int shifts) {
  c_entry("setDenoise2Parameters", [&] {
    check_record("setDenoise2Parameters", obj);
    // Neither is stored unless both are good.
    const Rule r = expect_rule(keyword(threshold_rule));
    check_shifts("setDenoise2Parameters", obj->rows, obj->cols, shifts);
    store(obj->threshold_rule, name_of(r));
    obj->shifts = shifts;
  });
}

extern "C" void setDenoise2Sigma(denoise2_rec* obj, double sigma) {
  c_entry("setDenoise2Sigma", [&] {
    check_record("setDenoise2Sigma", obj);
    if (std::isnan(sigma) || std::isinf(sigma)) refuse_as("setDenoise2Sigma", msg::image_sigma, sigma);
    // Negative values collapse to one marker: -3.5 is stored as -1, while 0 stays 0.
    obj->sigma = sigma < 0.0 ? -1.0 : sigma;
  });
}

extern "C" void setDenoise2Range(denoise2_rec* obj, double low, double high) {
  c_entry("setDenoise2Range", [&] {
    check_record("setDenoise2Range", obj);
    // NaN needs its own tests because low > high is false for it. Equal bounds are accepted, and
    // so are infinite ones, which restore the default range.
    if (std::isnan(low) || std::isnan(high) || low > high) refuse_as("setDenoise2Range", msg::image_range, low, high);
    obj->range_low = low;
    obj->range_high = high;
  });
}

extern "C" void denoise2(const denoise2_rec* obj, const double* image, double* out) {
  c_entry("denoise2", [&] {
    check_record("denoise2", obj);
    // Settings and wavelet are checked before the array pointers, so with several things wrong the
    // settings are reported first.
    const ImageOptions o = options_of("denoise2", *obj);
    const FilterBank fb(c_wavelet(field(obj->wavelet_name)));
    if (image == nullptr) refuse_as("denoise2", msg::no_array, "image");
    if (out == nullptr) refuse_as("denoise2", msg::no_array, "output");
    denoise_image_in_range(image, obj->rows, obj->cols, fb, o, out);
  });
}

extern "C" void denoise2_color(const denoise2_rec* obj, int channels, const char* layout, const char* color_transform,
                               const double* image, double* out) {
  c_entry("denoise2_color", [&] {
    check_record("denoise2_color", obj);
    const ImageOptions o = options_of("denoise2_color", *obj);
    ColorOptions c;
    c.channels = channels;
    check_channels(obj->rows, obj->cols, channels);
    const std::string_view l = keyword(layout), t = keyword(color_transform);
    // Empty words choose interleaved channels and the opponent transform. These two choices and
    // the channel count come with each call and are not kept in the record.
    c.layout = l.empty() ? ChannelLayout::interleaved : expect_channel_layout(l);
    c.transform = t.empty() ? ColorTransform::opponent : expect_color_transform(t);
    const FilterBank fb(c_wavelet(field(obj->wavelet_name)));
    if (image == nullptr) refuse_as("denoise2_color", msg::no_array, "image");
    if (out == nullptr) refuse_as("denoise2_color", msg::no_array, "output");
    denoise_color_image(image, obj->rows, obj->cols, c, fb, o, out);
  });
}

// One delete is enough, since the words sit in arrays inside the record; a null pointer is
// allowed.
extern "C" void denoise2_free(denoise2_rec* obj) { delete obj; }

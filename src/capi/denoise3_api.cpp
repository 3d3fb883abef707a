// The C interface of volume denoising: the settings record denoise3_rec,
// its setters, denoise3 and denoise3_noise. As for images, the setters
// check what they store and denoise3 reads and checks every field again
// (a field written by hand is checked like a setter's argument).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include <korvane/denoise.h>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/volume_shrinkage.hpp"

using namespace korvane::detail;

namespace {

// Copies word into a fixed text field. The precision in the format bounds the read, since a
// string_view need not be terminated; snprintf cuts at Size - 1 characters and writes the
// terminator.
template <std::size_t Size>
void store(char (&field)[Size], std::string_view word) {
  std::snprintf(field, Size, "%.*s", static_cast<int>(word.size()), word.data());
}

template <std::size_t Size>
std::string_view field(const char (&text)[Size]) {
  // strnlen stops at Size, so a field filled by hand without a terminator is not read past its
  // end. The view points into the record and lasts no longer than it does.
  return {text, strnlen(text, Size)};
}

void check_record(const char* function, const denoise3_rec* obj) {
  if (obj == nullptr) refuse_as(function, msg::no_settings);
}

// "modwt" (true) or "dwt" (false).
bool expect_volume_method(const char* function, std::string_view w) {
  if (w == "modwt") return true;
  if (w == "dwt") return false;
  // The refusal does not return; the value after it only completes the function.
  named_in(function, [&] { refuse_keyword("method", w, "dwt, modwt"); });
  return false;
}

// The record's settings, each field read and checked again.
VolumeOptions options_of(const char* function, const denoise3_rec& r) {
  VolumeOptions o;
  o.maximal_overlap = expect_volume_method(function, field(r.transform_method));
  o.levels = r.levels;
  o.shifts = r.shifts;
  o.diagonal_shifts = r.diagonal_shifts != 0;
  // NaN has to go first: it fails sigma >= 0.0 and would otherwise pass as a negative value, which
  // leaves o.sigma at its default.
  if (std::isnan(r.sigma) || std::isinf(r.sigma)) refuse_as(function, msg::image_sigma, r.sigma);
  if (r.sigma >= 0.0) o.sigma = r.sigma;
  o.low = r.range_low;
  o.high = r.range_high;
  // Checked last, when the levels, shifts, sigma and range are all in o, so they are judged
  // together with the sizes.
  check_volume(r.depth, r.rows, r.cols, o);
  return o;
}

}  // namespace

extern "C" denoise3_rec* denoise3_init(int depth, int rows, int cols, int levels) {
  return c_entry("denoise3_init", static_cast<denoise3_rec*>(nullptr), [&] {
    VolumeOptions o;
    o.levels = levels;
    // Runs before the allocation, so refused sizes or levels leave nothing to free.
    check_volume(depth, rows, cols, o);
    auto* obj = new denoise3_rec{};
    obj->depth = depth;
    obj->rows = rows;
    obj->cols = cols;
    obj->levels = levels;
    const VolumeOptions defaults;
    store(obj->transform_method, defaults.maximal_overlap ? "modwt" : "dwt");
    obj->shifts = defaults.shifts;
    obj->diagonal_shifts = defaults.diagonal_shifts ? 1 : 0;
    // A negative sigma means none was given; options_of then keeps the default of VolumeOptions.
    obj->sigma = -1.0;
    obj->range_low = -HUGE_VAL;
    obj->range_high = HUGE_VAL;
    return obj;
  });
}

extern "C" void setDenoise3WTMethod(denoise3_rec* obj, const char* transform_method) {
  c_entry("setDenoise3WTMethod", [&] {
    check_record("setDenoise3WTMethod", obj);
    const bool modwt = expect_volume_method("setDenoise3WTMethod", keyword(transform_method));
    // Stored only after the word is accepted, so a refused word leaves the old method in place.
    store(obj->transform_method, modwt ? "modwt" : "dwt");
  });
}

extern "C" void setDenoise3Shifts(denoise3_rec* obj, int shifts, int diagonal) {
  c_entry("setDenoise3Shifts", [&] {
    check_record("setDenoise3Shifts", obj);
    // A scratch set of options: shifts is checked against the record's sizes with everything else
    // at its default. The record's own levels and method meet it in options_of.
    VolumeOptions o;
    o.shifts = shifts;
    check_volume(obj->depth, obj->rows, obj->cols, o);
    obj->shifts = shifts;
    obj->diagonal_shifts = diagonal != 0;
  });
}

extern "C" void setDenoise3Sigma(denoise3_rec* obj, double sigma) {
  c_entry("setDenoise3Sigma", [&] {
    check_record("setDenoise3Sigma", obj);
    if (std::isnan(sigma) || std::isinf(sigma)) refuse_as("setDenoise3Sigma", msg::image_sigma, sigma);
    // Every negative value becomes -1.0, so -0.5 is stored as -1.0, while 0.0 is kept as a given
    // level.
    obj->sigma = sigma < 0.0 ? -1.0 : sigma;
  });
}

extern "C" void setDenoise3Range(denoise3_rec* obj, double low, double high) {
  c_entry("setDenoise3Range", [&] {
    check_record("setDenoise3Range", obj);
    // NaN is tested by name because low > high is false for it. Equal bounds and infinite ones
    // pass.
    if (std::isnan(low) || std::isnan(high) || low > high) refuse_as("setDenoise3Range", msg::image_range, low, high);
    obj->range_low = low;
    obj->range_high = high;
  });
}

extern "C" void denoise3(const denoise3_rec* obj, const double* volume, double* out) {
  c_entry("denoise3", [&] {
    check_record("denoise3", obj);
    const VolumeOptions o = options_of("denoise3", *obj);
    if (volume == nullptr) refuse_as("denoise3", msg::no_array, "volume");
    if (out == nullptr) refuse_as("denoise3", msg::no_array, "output");
    denoise_volume(volume, obj->depth, obj->rows, obj->cols, o, out);
  });
}

extern "C" double denoise3_noise(const denoise3_rec* obj, const double* volume) {
  return c_entry("denoise3_noise", std::numeric_limits<double>::quiet_NaN(), [&] {
    check_record("denoise3_noise", obj);
    // Called for its checks alone: the estimate takes just the volume and its sizes, yet a record
    // with a bad setting is refused here as in denoise3.
    options_of("denoise3_noise", *obj);
    if (volume == nullptr) refuse_as("denoise3_noise", msg::no_array, "volume");
    return estimate_volume_noise(volume, obj->depth, obj->rows, obj->cols);
  });
}

// delete accepts null, so no test is needed.
extern "C" void denoise3_free(denoise3_rec* obj) { delete obj; }

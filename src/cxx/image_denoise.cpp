// The C++ interface of image denoising: denoise_image and the noise
// estimate over the rule of src/denoise. Refusals pass through as
// korvane::refusal with the texts of the C interface, naming denoise_image.
#include <korvane/korvane.hpp>

#include "cxx/choices.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "denoise/image_scaling.hpp"
#include "denoise/color_shrinkage.hpp"
#include "denoise/image_shrinkage.hpp"
#include "denoise/volume_shrinkage.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane {

namespace d = detail;

namespace {


// Copies the public options field by field into the internal struct. It judges nothing itself:
// each caller passes the result to check_image_options before using it, so a new field added here
// needs its check there.
d::ImageOptions internal_options(const image_denoise_options& o) {
  d::ImageOptions s;
  s.method = d::as<d::ImageMethod>(o.method);
  s.transform = d::as<d::Method>(o.transform);
  // With no extension given, dwt gets sym and every other transform gets per. An extension the
  // caller did give is converted by name whatever the transform, so modwt with ext set to sym
  // stays sym.
  s.ext = o.ext ? d::as<d::Extension>(*o.ext)
                : (o.transform == method::dwt ? d::Extension::sym : d::Extension::per);
  s.rule = d::as<d::Rule>(o.rule);
  s.levels = o.levels;
  s.shifts = o.shifts;
  s.sigma = o.sigma;
  // low and high are set together or not at all. Without a range both keep the defaults of
  // d::ImageOptions.
  if (o.range) {
    s.low = o.range->low;
    s.high = o.range->high;
  }
  s.refuse_non_finite = o.refuse_non_finite;
  s.dct_stage = o.dct_stage;
  return s;
}

// Refuses a span whose length is not rows times cols. The shape is checked first, so the product
// is taken only of dimensions that check_image_shape accepted. For 3 rows and 4 columns the span
// must hold 12 values; 11 is refused with both numbers in the text.
void check_span(const char* function, std::size_t given, int rows, int cols) {
  d::named_in(function, [&] { return d::check_image_shape(rows, cols); });
  if (given != static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols))
    d::refuse_as(function, d::msg::span_length, given, rows * cols);
}

}  // namespace

// The internal parser does the reading, and named_in gives a refusal the name of this public
// function.
image_method parse_image_method(std::string_view w) {
  return d::as<image_method>(d::named_in("parse_image_method", [&] { return d::expect_image_method(w); }));
}
const char* to_string(image_method m) noexcept { return d::name_of(d::as<d::ImageMethod>(m)); }

void denoise_image(std::span<const double> image, int rows, int cols, const image_denoise_options& options,
                   std::span<double> out) {
  // Input and output are held to the same shape before any work, so out is untouched when a length
  // is wrong.
  check_span("denoise_image", image.size(), rows, cols);
  check_span("denoise_image", out.size(), rows, cols);
  const d::ImageOptions o = internal_options(options);
  // The options are checked before the wavelet is looked up, so when both are bad the option is
  // what the caller hears about.
  d::named_in("denoise_image", [&] { return d::check_image_options(rows, cols, o); });
  // The lambda spells out its reference return type because plain deduction would drop the
  // reference and return a copy of the entry.
  const d::FilterBank fb(d::named_in("denoise_image", [&]() -> const d::WaveletEntry& { return d::find_wavelet(options.wavelet); }));
  d::named_in("denoise_image", [&] { return d::denoise_image_in_range(image.data(), rows, cols, fb, o, out.data()); });
}

// Takes the same steps in the same order as the overload above, and also hands out what the guard
// found.
void denoise_image(std::span<const double> image, int rows, int cols, const image_denoise_options& options,
                   std::span<double> out, image_guard_report& report) {
  check_span("denoise_image", image.size(), rows, cols);
  check_span("denoise_image", out.size(), rows, cols);
  const d::ImageOptions o = internal_options(options);
  d::named_in("denoise_image", [&] { return d::check_image_options(rows, cols, o); });
  const d::FilterBank fb(d::named_in("denoise_image", [&]() -> const d::WaveletEntry& { return d::find_wavelet(options.wavelet); }));
  // The guard writes to a local report, copied out after the run. If the run throws, the caller's
  // report keeps its old contents.
  d::ImageGuardReport r;
  d::named_in("denoise_image", [&] { return d::denoise_image_in_range(image.data(), rows, cols, fb, o, out.data(), &r); });
  report = image_guard_report{r.checked, r.fired, r.weight, r.estimate_risk, r.noisy_risk};
}

std::vector<double> denoise_image(std::span<const double> image, int rows, int cols,
                                  const image_denoise_options& options) {
  // Checked before the allocation, so a wrong length is refused without first making an array of
  // that size. The overload called below repeats the check.
  check_span("denoise_image", image.size(), rows, cols);
  std::vector<double> out(image.size());
  denoise_image(image, rows, cols, options, out);
  return out;
}

color_transform parse_color_transform(std::string_view w) {
  return d::as<color_transform>(d::named_in("parse_color_transform", [&] { return d::expect_color_transform(w); }));
}
channel_layout parse_channel_layout(std::string_view w) {
  return d::as<channel_layout>(d::named_in("parse_channel_layout", [&] { return d::expect_channel_layout(w); }));
}

void denoise_color_image(std::span<const double> image, int rows, int cols, const color_options& color,
                         const image_denoise_options& options, std::span<double> out) {
  const char* f = "denoise_color_image";
  // check_span knows nothing of channels, so this function does its own shape and length checks.
  // This one must precede the product below.
  d::named_in(f, [&] { return d::check_channels(rows, cols, color.channels); });
  // Each factor is widened before multiplying, so the product is not formed in int. A 4 by 5 image
  // of 3 channels needs 60 values.
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) *
                        static_cast<std::size_t>(color.channels);
  if (image.size() != n) d::refuse_as(f, d::msg::span_length, image.size(), static_cast<int>(n));
  if (out.size() != n) d::refuse_as(f, d::msg::span_length, out.size(), static_cast<int>(n));
  const d::ImageOptions o = internal_options(options);
  d::named_in(f, [&] { return d::check_image_options(rows, cols, o); });
  d::ColorOptions c;
  c.channels = color.channels;
  // Matched by hand and not by name: any layout other than planar is taken as interleaved.
  c.layout = color.layout == channel_layout::planar ? d::ChannelLayout::planar : d::ChannelLayout::interleaved;
  c.transform = d::as<d::ColorTransform>(color.transform);
  c.one_sigma = color.one_sigma;
  const d::FilterBank fb(d::named_in(f, [&]() -> const d::WaveletEntry& { return d::find_wavelet(options.wavelet); }));
  d::named_in(f, [&] { return d::denoise_color_image(image.data(), rows, cols, c, fb, o, out.data()); });
}

std::vector<double> denoise_color_image(std::span<const double> image, int rows, int cols, const color_options& color,
                                        const image_denoise_options& options) {
  // Sized from the image, so a wrong length is refused by the overload below on the image, before
  // the output is looked at.
  std::vector<double> out(image.size());
  denoise_color_image(image, rows, cols, color, options, out);
  return out;
}

namespace {
// The volume counterpart of internal_options. Its result goes through check_volume before a run,
// so no value is judged here.
d::VolumeOptions volume_options(const volume_denoise_options& o) {
  d::VolumeOptions v;
  v.maximal_overlap = o.maximal_overlap;
  v.shifts = o.shifts;
  v.levels = o.levels;
  v.sigma = o.sigma;
  if (o.range) {
    v.low = o.range->low;
    v.high = o.range->high;
  }
  v.refuse_non_finite = o.refuse_non_finite;
  v.diagonal_shifts = o.diagonal_shifts;
  return v;
}
void check_volume_span(const char* f, std::size_t given, int depth, int rows, int cols, const d::VolumeOptions& v) {
  // Dimensions and options are checked together before the product is formed. A volume of 2 by 3
  // by 4 then needs 24 values.
  d::named_in(f, [&] { return d::check_volume(depth, rows, cols, v); });
  const std::size_t n = static_cast<std::size_t>(depth) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  if (given != n) d::refuse_as(f, d::msg::span_length, given, static_cast<int>(n));
}
}  // namespace

void denoise_volume(std::span<const double> volume, int depth, int rows, int cols,
                    const volume_denoise_options& options, std::span<double> out) {
  // Converted once, so both checks and the run see the same options.
  const d::VolumeOptions v = volume_options(options);
  check_volume_span("denoise_volume", volume.size(), depth, rows, cols, v);
  check_volume_span("denoise_volume", out.size(), depth, rows, cols, v);
  d::named_in("denoise_volume", [&] { return d::denoise_volume(volume.data(), depth, rows, cols, v, out.data()); });
}

std::vector<double> denoise_volume(std::span<const double> volume, int depth, int rows, int cols,
                                   const volume_denoise_options& options) {
  const d::VolumeOptions v = volume_options(options);
  check_volume_span("denoise_volume", volume.size(), depth, rows, cols, v);
  // The size was checked above and out copies it, so the internal routine is called directly,
  // without a second round of checks.
  std::vector<double> out(volume.size());
  d::named_in("denoise_volume", [&] { return d::denoise_volume(volume.data(), depth, rows, cols, v, out.data()); });
  return out;
}

double estimate_volume_noise(std::span<const double> volume, int depth, int rows, int cols) {
  // The estimate takes no options. These serve check_volume_span alone, which wants a full set.
  d::VolumeOptions plain;
  plain.shifts = 1;
  check_volume_span("estimate_volume_noise", volume.size(), depth, rows, cols, plain);
  return d::named_in("estimate_volume_noise", [&] { return d::estimate_volume_noise(volume.data(), depth, rows, cols); });
}

int image_denoise_levels(std::span<const double> image, int rows, int cols, const image_denoise_options& options) {
  check_span("image_denoise_levels", image.size(), rows, cols);
  const d::ImageOptions o = internal_options(options);
  // One named_in covers the check, the estimate and the level choice, so a refusal from any of
  // them names image_denoise_levels. The check comes first, before the image is read.
  return d::named_in("image_denoise_levels", [&] {
    d::check_image_options(rows, cols, o);
    // A sigma the caller gave is used as it is; the noise is estimated from the image only when
    // there is none.
    const double sigma = o.sigma ? *o.sigma : d::estimate_image_noise(image.data(), rows, cols);
    return d::image_levels(image.data(), rows, cols, o, sigma);
  });
}

double estimate_image_noise(std::span<const double> image, int rows, int cols) {
  check_span("estimate_image_noise", image.size(), rows, cols);
  return d::named_in("estimate_image_noise", [&] { return d::estimate_image_noise(image.data(), rows, cols); });
}

}  // namespace korvane

// The shrinkage rules over batches of signals.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

using rule_function = void (*)(std::span<const double>, int, std::string_view, const korvane::shrink_options&,
                               std::span<double>);

rule_function find_rule(const std::string& name) {
  if (name == "visushrink") return korvane::visushrink;
  if (name == "sureshrink") return korvane::sureshrink;
  if (name == "modwtshrink") return korvane::modwtshrink;
  throw py::value_error("internal: unknown shrinkage rule " + name);
}

out_array shrink(const std::string& method, const in_array& x, int level, const std::string& wavelet,
                 const korvane::shrink_options& options, int workers) {
  const rule_function rule = find_rule(method);
  const rows<const double> in = input_rows(x);
  library_length(in.length, "a signal");
  out_array y = new_rows(in.count, in.length);
  const rows<double> out = output_rows(y);
  if (in.count == 0) {
    // Nothing to denoise, but the settings are refused as they would be.
    const std::vector<double> zeros(in.length);
    std::vector<double> scratch(in.length);
    rule(zeros, level, wavelet, options, scratch);
    return y;
  }
  for_each_row(
      in.count, workers, [](std::size_t) { return 0; },
      [&](int, std::size_t i) { rule(in[i], level, wavelet, options, out[i]); });
  return y;
}

// A 3-D array (images, rows, cols) as rows of rows * cols values.
struct images {
  rows<const double> values;
  int r = 0, c = 0;
};

images input_images(const in_array& a) {
  if (a.ndim() != 3) throw std::invalid_argument("internal: a batch of images is a 3-D array");
  const std::size_t count = static_cast<std::size_t>(a.shape(0));
  const std::size_t r = static_cast<std::size_t>(a.shape(1)), c = static_cast<std::size_t>(a.shape(2));
  return {{a.data(), count, r * c}, library_length(r, "an image side"), library_length(c, "an image side")};
}

py::array_t<double> denoise_images(const in_array& x, const korvane::image_denoise_options& o, int workers) {
  const images in = input_images(x);
  py::array_t<double> y({x.shape(0), x.shape(1), x.shape(2)});
  const rows<double> out{y.mutable_data(), in.values.count, in.values.length};
  if (in.values.count == 0) {
    // Nothing to denoise, but the settings are refused as they would be.
    const std::vector<double> zeros(in.values.length);
    korvane::denoise_image(zeros, in.r, in.c, o);
    return y;
  }
  for_each_row(
      in.values.count, workers, [](std::size_t) { return 0; },
      [&](int, std::size_t i) { korvane::denoise_image(in.values[i], in.r, in.c, o, out[i]); });
  return y;
}

}  // namespace

void bind_denoise(py::module_& m) {
  m.def(
      "denoise_images",
      [](const in_array& x, const std::string& method, const std::string& wavelet, int levels,
         const std::string& transform, const std::string& extension, const std::string& rule, int shifts,
         std::optional<double> sigma, std::optional<std::pair<double, double>> range, bool refuse_non_finite,
         int workers) {
        korvane::image_denoise_options o;
        o.method = korvane::parse_image_method(method);
        o.transform = korvane::parse_method(transform);
        if (!extension.empty()) o.ext = korvane::parse_extension(extension);
        o.rule = korvane::parse_threshold_rule(rule);
        o.wavelet = wavelet;
        o.levels = levels;
        o.shifts = shifts;
        o.sigma = sigma;
        if (range) o.range = korvane::value_range{range->first, range->second};
        o.refuse_non_finite = refuse_non_finite;
        return denoise_images(x, o, workers);
      },
      py::arg("x"), py::arg("method"), py::arg("wavelet"), py::arg("levels"), py::arg("transform"),
      py::arg("extension"), py::arg("rule"), py::arg("shifts"), py::arg("sigma"), py::arg("range"),
      py::arg("refuse_non_finite"), py::arg("workers"),
      "Image denoising of every image of a C-ordered float64 3-D array; an empty extension keeps the "
      "transform's default (internal; see korvane.denoise.denoise_image).");
  m.def(
      "estimate_image_noise",
      [](const in_array& x) {
        const images in = input_images(x);
        py::array_t<double> sigma(static_cast<py::ssize_t>(in.values.count));
        double* s = sigma.mutable_data();
        for_each_row(
            in.values.count, 1, [](std::size_t) { return 0; },
            [&](int, std::size_t i) { s[i] = korvane::estimate_image_noise(in.values[i], in.r, in.c); });
        return sigma;
      },
      py::arg("x"), "The noise level of every image (internal; see korvane.denoise.estimate_image_noise).");
  m.def(
      "shrink",
      [](const std::string& method, const in_array& x, int level, const std::string& wavelet,
         const std::string& transform, const std::string& extension, const std::string& convolution,
         const std::string& rule, const std::string& noise, std::optional<double> sigma, bool refuse_non_finite,
         int workers) {
        korvane::shrink_options o;
        o.transform = korvane::parse_method(transform);
        o.ext = korvane::parse_extension(extension);
        o.conv = korvane::parse_convolution(convolution);
        o.rule = korvane::parse_threshold_rule(rule);
        o.noise = korvane::parse_noise_estimate(noise);
        o.sigma = sigma;
        o.refuse_non_finite = refuse_non_finite;
        return shrink(method, x, level, wavelet, o, workers);
      },
      py::arg("method"), py::arg("x"), py::arg("level"), py::arg("wavelet"), py::arg("transform"),
      py::arg("extension"), py::arg("convolution"), py::arg("rule"), py::arg("noise"), py::arg("sigma"),
      py::arg("refuse_non_finite"), py::arg("workers"),
      "One shrinkage rule on every row of a C-ordered float64 2-D array (internal; see korvane.denoise).");
}

}  // namespace korvane_py

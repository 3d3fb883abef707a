// The shrinkage rules over batches of signals.
#include <pybind11/stl.h>

#include <optional>
#include <string>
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

}  // namespace

void bind_denoise(py::module_& m) {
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

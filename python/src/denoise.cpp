// The shrinkage rules over batches of signals.
#include <limits>
#include <string>

#include <korvane/denoise.h>

#include "batch.hpp"
#include "bindings.hpp"

namespace korvane_py {

namespace {

struct shrink_settings {
  std::string method;     // visushrink, sureshrink, modwtshrink
  int level = 0;
  std::string wavelet;
  std::string transform;  // dwt or swt (visushrink, sureshrink)
  std::string extension;
  std::string convolution;  // modwtshrink
  std::string rule;
  std::string noise;      // visushrink, sureshrink
};

void shrink_row(const shrink_settings& s, std::span<const double> x, std::span<double> out) {
  const int n = static_cast<int>(x.size());
  if (s.method == "visushrink")
    ::visushrink(x.data(), n, s.level, s.wavelet.c_str(), s.transform.c_str(), s.extension.c_str(), s.rule.c_str(),
                 s.noise.c_str(), out.data());
  else if (s.method == "sureshrink")
    ::sureshrink(x.data(), n, s.level, s.wavelet.c_str(), s.transform.c_str(), s.extension.c_str(), s.rule.c_str(),
                 s.noise.c_str(), out.data());
  else
    ::modwtshrink(x.data(), n, s.level, s.wavelet.c_str(), s.convolution.c_str(), s.extension.c_str(),
                  s.rule.c_str(), out.data());
}

out_array shrink(const shrink_settings& s, const in_array& x, int workers) {
  const rows<const double> in = input_rows(x);
  if (in.length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw py::value_error("a signal of " + std::to_string(in.length) + " samples is longer than the library takes");
  out_array y = new_rows(in.count, in.length);
  const rows<double> out = output_rows(y);
  for_each_row(
      in.count, workers, [](std::size_t) { return 0; }, [&](int, std::size_t i) { shrink_row(s, in[i], out[i]); });
  return y;
}

}  // namespace

void bind_denoise(py::module_& m) {
  m.def(
      "shrink",
      [](const std::string& method, const in_array& x, int level, const std::string& wavelet,
         const std::string& transform, const std::string& extension, const std::string& convolution,
         const std::string& rule, const std::string& noise, int workers) {
        if (method != "visushrink" && method != "sureshrink" && method != "modwtshrink")
          throw py::value_error("internal: unknown shrinkage rule " + method);
        const shrink_settings s{method, level, wavelet, transform, extension, convolution, rule, noise};
        return shrink(s, x, workers);
      },
      py::arg("method"), py::arg("x"), py::arg("level"), py::arg("wavelet"), py::arg("transform"),
      py::arg("extension"), py::arg("convolution"), py::arg("rule"), py::arg("noise"), py::arg("workers"),
      "One shrinkage rule on every row of a C-ordered float64 2-D array (internal; see korvane.denoise).");
}

}  // namespace korvane_py

// The one-dimensional transforms over batches of signals, and the wavelets.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <korvane/korvane.h>

#include <pybind11/stl.h>

#include "batch.hpp"
#include "bindings.hpp"

namespace korvane_py {

namespace {

struct wave_deleter {
  void operator()(wave_rec* w) const { ::wave_free(w); }
};
struct wt_deleter {
  void operator()(wt_rec* t) const { ::wt_free(t); }
};
using wave_ptr = std::unique_ptr<wave_rec, wave_deleter>;
using wt_ptr = std::unique_ptr<wt_rec, wt_deleter>;

struct plan {
  std::string wavelet, method, extension, convolution;
  int level = 0;
  int length = 0;
};

wt_ptr make_transform(const plan& p) {
  const wave_ptr w{wave_init(p.wavelet.c_str())};
  wt_ptr t{wt_init(w.get(), p.method.c_str(), p.length, p.level)};
  if (p.method != "swt") setDWTExtension(t.get(), p.extension.c_str());
  if (p.method == "modwt") setWTConv(t.get(), p.convolution.c_str());
  return t;
}

void forward(wt_rec* t, const std::string& method, const double* x) {
  if (method == "dwt")
    dwt(t, x);
  else if (method == "swt")
    swt(t, x);
  else
    modwt(t, x);
}

void inverse(wt_rec* t, const std::string& method, double* out) {
  if (method == "dwt")
    idwt(t, out);
  else if (method == "swt")
    iswt(t, out);
  else
    imodwt(t, out);
}

int signal_length(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw py::value_error("a signal of " + std::to_string(n) + " samples is longer than the library takes");
  return static_cast<int>(n);
}

// The level lengths of a transform, as the C record lists them: J + 1 block
// lengths, then the signal length.
std::vector<int> level_lengths(const wt_rec& t) {
  return {t.level_lengths, t.level_lengths + t.levels + 2};
}

py::tuple decompose(plan p, const in_array& x, int workers) {
  const rows<const double> in = input_rows(x);
  p.length = signal_length(in.length);
  wt_ptr first = make_transform(p);
  const std::size_t width = static_cast<std::size_t>(first->output_length);
  const std::vector<int> lengths = level_lengths(*first);
  out_array c = new_rows(in.count, width);
  const rows<double> out = output_rows(c);
  for_each_row(
      in.count, workers,
      [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_transform(p); },
      [&](wt_ptr& t, std::size_t i) {
        forward(t.get(), p.method, in[i].data());
        std::memcpy(out[i].data(), t->coefficients, width * sizeof(double));
      });
  return py::make_tuple(c, lengths);
}

out_array reconstruct(plan p, const in_array& c, int workers) {
  const rows<const double> in = input_rows(c);
  wt_ptr first = make_transform(p);
  const std::size_t width = static_cast<std::size_t>(first->output_length);
  if (in.length != width)
    throw py::value_error("internal: " + std::to_string(in.length) + " coefficients given, the transform has " +
                          std::to_string(width));
  out_array y = new_rows(in.count, static_cast<std::size_t>(p.length));
  const rows<double> out = output_rows(y);
  for_each_row(
      in.count, workers,
      [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_transform(p); },
      [&](wt_ptr& t, std::size_t i) {
        std::memcpy(t->coefficients, in[i].data(), width * sizeof(double));
        inverse(t.get(), p.method, out[i].data());
      });
  return y;
}

// The block lengths a transform of n samples would have, without running it.
std::vector<int> layout(plan p) { return level_lengths(*make_transform(p)); }

py::dict wavelet_info(const std::string& name) {
  const wave_ptr w{wave_init(name.c_str())};
  auto filter = [](const double* f, int n) {
    py::array_t<double> a(n);
    std::memcpy(a.mutable_data(), f, static_cast<std::size_t>(n) * sizeof(double));
    return a;
  };
  py::dict d;
  d["name"] = std::string(w->name);
  d["family"] = std::string(w->family);
  d["orthogonal"] = w->orthogonal != 0;
  d["vanishing_moments"] = w->vanishing_moments;
  d["filter_length"] = w->filter_length;
  d["dec_lo"] = filter(w->dec_lo, w->dec_lo_length);
  d["dec_hi"] = filter(w->dec_hi, w->dec_hi_length);
  d["rec_lo"] = filter(w->rec_lo, w->rec_lo_length);
  d["rec_hi"] = filter(w->rec_hi, w->rec_hi_length);
  return d;
}

}  // namespace

void bind_transforms(py::module_& m) {
  m.def(
      "decompose",
      [](const in_array& x, const std::string& wavelet, const std::string& method, const std::string& extension,
         const std::string& convolution, int level, int workers) {
        return decompose(plan{wavelet, method, extension, convolution, level, 0}, x, workers);
      },
      py::arg("x"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("convolution"),
      py::arg("level"), py::arg("workers"),
      "The transform of every row: (coefficients, level_lengths), the coefficients one row per signal in the "
      "library's order [A_J, D_J, ..., D_1] (internal; see korvane.wavedec).");
  m.def(
      "reconstruct",
      [](const in_array& c, const std::string& wavelet, const std::string& method, const std::string& extension,
         const std::string& convolution, int level, int length, int workers) {
        return reconstruct(plan{wavelet, method, extension, convolution, level, length}, c, workers);
      },
      py::arg("c"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("convolution"),
      py::arg("level"), py::arg("length"), py::arg("workers"),
      "The inverse transform of every row of coefficients (internal; see korvane.waverec).");
  m.def(
      "layout",
      [](const std::string& wavelet, const std::string& method, const std::string& extension,
         const std::string& convolution, int level, int length) {
        return layout(plan{wavelet, method, extension, convolution, level, length});
      },
      py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("convolution"), py::arg("level"),
      py::arg("length"), "The level lengths of a transform of `length` samples (internal).");
  m.def(
      "max_level", [](const std::string& method, int n) { return wt_max_level(method.c_str(), n); },
      py::arg("method"), py::arg("n"), "The most levels a transform of n samples takes (internal).");
  m.def(
      "shrink_level_limit",
      [](int n, int filter_length) {
        const double q = std::log(static_cast<double>(n) / (filter_length - 1.0)) / 0.6931471805599453;
        return q > -1e9 && q < 1e9 ? static_cast<int>(q) : 0;
      },
      py::arg("n"), py::arg("filter_length"), "The most levels the shrinkage rules take (internal).");
  m.def("wavelet_info", &wavelet_info, py::arg("name"), "The filters and properties of a wavelet (internal).");
}

}  // namespace korvane_py

// korvane.pywt's calls into the n-dimensional transforms of the library in
// every extension mode: dwtn and idwtn over strided float64 arrays, the
// bands returned as NumPy arrays over the library's own memory.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "bindings.hpp"
#include "common.hpp"
#include "ndworkers.hpp"

namespace korvane_py {

namespace {

using dview = py::array_t<double, py::array::forcecast>;

// A strided view of a float64 array as it lies in memory (strides in
// elements; the caller keeps the array alive and aligned).
korvane::array_view view_of(const py::array& a) {
  if (!py::isinstance<py::array_t<double>>(a) || a.dtype().kind() != 'f' || a.itemsize() != sizeof(double))
    throw py::type_error("the n-D transforms take float64 arrays");
  std::vector<std::ptrdiff_t> shape(a.ndim()), strides(a.ndim());
  for (py::ssize_t i = 0; i < a.ndim(); ++i) {
    shape[i] = a.shape(i);
    if (a.strides(i) % static_cast<py::ssize_t>(sizeof(double)) != 0)
      throw py::value_error("an array whose strides are not whole doubles");
    strides[i] = a.strides(i) / static_cast<py::ssize_t>(sizeof(double));
  }
  return korvane::array_view(static_cast<const double*>(a.data()), std::move(shape), std::move(strides));
}

py::array to_numpy(korvane::ndarray&& r) {
  auto owned = std::make_unique<korvane::ndarray>(std::move(r));
  std::vector<py::ssize_t> shape(owned->shape.begin(), owned->shape.end());
  double* data = owned->data.data();
  py::capsule base = owner_of(std::move(owned));
  return view<double>(data, std::move(shape), base);
}

// Axes as non-negative indices (those out of range are left for the
// library to refuse).
std::vector<int> normalised(std::vector<int> axes, std::size_t rank) {
  for (int& a : axes)
    if (a < 0 && a >= -static_cast<int>(rank)) a += static_cast<int>(rank);
  return axes;
}

struct bank {
  std::vector<std::unique_ptr<korvane::wavelet>> owned;
  std::vector<const korvane::wavelet*> pointers;
  std::vector<korvane::mode> modes;
};

// Each wavelet is a table name, or a user wavelet given as the tuple
// (name, dec_lo, dec_hi, rec_lo, rec_hi) of its own filters.
using wavelet_list = std::vector<py::object>;

std::unique_ptr<korvane::wavelet> wavelet_of(const py::object& given) {
  if (py::isinstance<py::str>(given)) return std::make_unique<korvane::wavelet>(given.cast<std::string>());
  const auto parts = given.cast<py::tuple>();
  if (parts.size() != 5) throw py::value_error("a user wavelet is (name, dec_lo, dec_hi, rec_lo, rec_hi)");
  using doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
  const doubles f[4] = {doubles::ensure(parts[1]), doubles::ensure(parts[2]), doubles::ensure(parts[3]),
                        doubles::ensure(parts[4])};
  std::span<const double> s[4];
  for (int i = 0; i < 4; ++i) {
    if (!f[i] || f[i].ndim() != 1) throw py::value_error("every filter of a user wavelet is one line of numbers");
    s[i] = {f[i].data(), static_cast<std::size_t>(f[i].size())};
  }
  return std::make_unique<korvane::wavelet>(parts[0].cast<std::string>(), s[0], s[1], s[2], s[3]);
}

bank bank_of(const wavelet_list& wavelets, const std::vector<std::string>& modes) {
  bank b;
  for (const auto& given : wavelets) {
    b.owned.push_back(wavelet_of(given));
    b.pointers.push_back(b.owned.back().get());
  }
  for (const auto& word : modes) b.modes.push_back(korvane::parse_mode(word));
  return b;
}

// NumPy arrays joined from a threaded call's blocks: groups[g] holds the
// blocks of array g. The arrays are made (uninitialised) with the
// interpreter lock held, then filled on the threads without it.
std::vector<py::array> joined(const std::vector<std::vector<const korvane::ndarray*>>& groups,
                              const block_layout& where) {
  std::vector<py::array> outs;
  std::vector<double*> data;
  for (const auto& g : groups) {
    const std::vector<std::ptrdiff_t> shape = joined_shape(g, where.axis);
    py::array_t<double> a(std::vector<py::ssize_t>(shape.begin(), shape.end()));
    data.push_back(a.mutable_data());
    outs.push_back(std::move(a));
  }
  {
    py::gil_scoped_release release;
    place_all(groups, data, where);
  }
  return outs;
}

// A dict of bands from the blocks' maps (the same keys in each).
py::dict joined_dict(const std::vector<const korvane::band_map*>& parts, const block_layout& where) {
  std::vector<std::vector<const korvane::ndarray*>> groups;
  std::vector<std::string> keys;
  for (auto& [key, band] : *parts[0]) {
    keys.push_back(key);
    std::vector<const korvane::ndarray*> g;
    for (auto* p : parts) g.push_back(&p->at(key));
    groups.push_back(std::move(g));
  }
  std::vector<py::array> arrays = joined(groups, where);
  py::dict out;
  for (std::size_t i = 0; i < keys.size(); ++i) out[py::str(keys[i])] = arrays[i];
  return out;
}

py::array joined_array(const std::vector<korvane::ndarray>& parts, const block_layout& where) {
  std::vector<const korvane::ndarray*> g;
  for (auto& p : parts) g.push_back(&p);
  return joined({g}, where)[0];
}

py::dict nd_dwtn(const py::array& x, const wavelet_list& wavelets, const std::vector<std::string>& modes,
                 const std::vector<int>& axes, int workers) {
  bank b = bank_of(wavelets, modes);
  korvane::array_view v = view_of(x);
  std::vector<korvane::band_map> parts;
  block_layout where;
  {
    py::gil_scoped_release release;
    parts = dwtn_blocks(v, b.pointers, b.modes, normalised(axes, v.shape.size()), workers, where);
  }
  if (where.axis < 0) {
    py::dict out;
    for (auto& [key, band] : parts[0]) out[py::str(key)] = to_numpy(std::move(band));
    return out;
  }
  std::vector<const korvane::band_map*> p;
  for (auto& m : parts) p.push_back(&m);
  return joined_dict(p, where);
}

py::array nd_idwtn(const py::dict& bands, const wavelet_list& wavelets,
                   const std::vector<std::string>& modes, const std::vector<int>& axes, int workers) {
  bank b = bank_of(wavelets, modes);
  std::vector<py::array> keep;
  korvane::band_view_map views;
  for (auto item : bands) {
    if (item.second.is_none()) continue;
    py::array a = py::reinterpret_borrow<py::array>(item.second);
    keep.push_back(a);
    views[item.first.cast<std::string>()] = view_of(a);
  }
  std::vector<korvane::ndarray> parts;
  block_layout where;
  {
    py::gil_scoped_release release;
    std::size_t rank = 0;
    for (auto& [key, v] : views) rank = v.shape.size();
    parts = idwtn_blocks(views, b.pointers, b.modes, normalised(axes, rank), workers, where);
  }
  if (where.axis < 0) return to_numpy(std::move(parts[0]));
  return joined_array(parts, where);
}

py::dict to_dict(korvane::band_map&& bands) {
  py::dict out;
  for (auto& [key, band] : bands) out[py::str(key)] = to_numpy(std::move(band));
  return out;
}

korvane::band_view_map views_of(const py::dict& bands, std::vector<py::array>& keep) {
  korvane::band_view_map views;
  for (auto item : bands) {
    if (item.second.is_none()) continue;
    py::array a = py::reinterpret_borrow<py::array>(item.second);
    keep.push_back(a);
    views[item.first.cast<std::string>()] = view_of(a);
  }
  return views;
}

// The whole multilevel decomposition in one call: [cA_n, {details_n}, ...,
// {details_1}] as wavedecn gives it.
py::list nd_wavedecn(const py::array& x, const wavelet_list& wavelets,
                     const std::vector<std::string>& modes, int level, const std::vector<int>& axes,
                     int workers) {
  bank b = bank_of(wavelets, modes);
  korvane::array_view v = view_of(x);
  std::vector<korvane::wavedecn_result> parts;
  block_layout where;
  {
    py::gil_scoped_release release;
    parts = wavedecn_blocks(v, b.pointers, b.modes, level, normalised(axes, v.shape.size()), workers, where);
  }
  py::list out;
  if (where.axis < 0) {
    out.append(to_numpy(std::move(parts[0].approx)));
    for (auto& lvl : parts[0].details) out.append(to_dict(std::move(lvl)));
    return out;
  }
  std::vector<const korvane::ndarray*> approx;
  for (auto& p : parts) approx.push_back(&p.approx);
  out.append(joined({approx}, where)[0]);
  for (std::size_t j = 0; j < parts[0].details.size(); ++j) {
    std::vector<const korvane::band_map*> lvl;
    for (auto& p : parts) lvl.push_back(&p.details[j]);
    out.append(joined_dict(lvl, where));
  }
  return out;
}

// Its inverse from the approximation (or None) and the details, coarsest first.
py::array nd_waverecn(const py::object& approx, const std::vector<py::dict>& details,
                      const wavelet_list& wavelets, const std::vector<std::string>& modes,
                      const std::vector<int>& axes) {
  bank b = bank_of(wavelets, modes);
  std::vector<py::array> keep;
  korvane::array_view a;
  if (!approx.is_none()) {
    keep.push_back(py::reinterpret_borrow<py::array>(approx));
    a = view_of(keep.back());
  }
  std::vector<korvane::band_view_map> views;
  for (const auto& lvl : details) views.push_back(views_of(lvl, keep));
  korvane::ndarray r;
  {
    py::gil_scoped_release release;
    r = korvane::waverecn(a, views, b.pointers, b.modes, axes);
  }
  return to_numpy(std::move(r));
}

// A float32 or float64 array of at least one value (the kinds the one-call
// inverse takes; anything else goes the package's own way).
bool plain_float(const py::handle& h, int& bits) {
  if (!py::isinstance<py::array>(h)) return false;
  py::array a = py::reinterpret_borrow<py::array>(h);
  if (a.dtype().kind() != 'f' || (a.itemsize() != 4 && a.itemsize() != 8) || a.size() == 0) return false;
  bits |= a.itemsize() == 4 ? 1 : 2;
  return true;
}

// nd_waverecn when the coefficients are laid out exactly as nd_wavedecn
// gives them (every band there, real, shapes along the chain of levels);
// None otherwise, leaving the checks and their messages to the package.
py::object nd_waverecn_checked(const py::object& approx, const py::list& details,
                               const wavelet_list& wavelets, const std::vector<std::string>& modes,
                               const py::object& axes_given, int workers) {
  int bits = 0;
  if (!plain_float(approx, bits) || details.empty()) return py::none();
  py::array a = py::reinterpret_borrow<py::array>(approx);
  const auto ndim = static_cast<int>(a.ndim());
  std::vector<int> axes;
  if (axes_given.is_none()) {
    for (int i = 0; i < ndim; ++i) axes.push_back(i);
  } else {
    for (auto v : axes_given) {
      if (!py::isinstance<py::int_>(v)) return py::none();
      int ax = v.cast<int>();
      if (ax < -ndim || ax >= ndim) return py::none();
      axes.push_back(ax < 0 ? ax + ndim : ax);
    }
  }
  const std::size_t nt = axes.size();
  if (nt == 0) return py::none();
  for (std::size_t i = 0; i < nt; ++i)
    for (std::size_t j = i + 1; j < nt; ++j)
      if (axes[i] == axes[j]) return py::none();
  if ((wavelets.size() != 1 && wavelets.size() != nt) || (modes.size() != 1 && modes.size() != nt))
    return py::none();
  bank b = bank_of(wavelets, modes);
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + ndim);
  const std::string all_a(nt, 'a');
  std::vector<py::dict> levels;
  for (auto item : details) {
    if (!py::isinstance<py::dict>(item)) return py::none();
    py::dict d = py::reinterpret_borrow<py::dict>(item);
    if (d.empty()) return py::none();
    std::vector<py::ssize_t> ref;
    for (auto kv : d) {
      if (!py::isinstance<py::str>(kv.first)) return py::none();
      const std::string key = kv.first.cast<std::string>();
      if (key.size() != nt || key == all_a || key.find_first_not_of("ad") != std::string::npos) return py::none();
      if (!plain_float(kv.second, bits)) return py::none();
      py::array v = py::reinterpret_borrow<py::array>(kv.second);
      if (v.ndim() != ndim) return py::none();
      std::vector<py::ssize_t> s(v.shape(), v.shape() + ndim);
      if (ref.empty()) ref = s;
      else if (s != ref) return py::none();
    }
    std::vector<bool> transformed(static_cast<std::size_t>(ndim), false);
    for (int ax : axes) transformed[static_cast<std::size_t>(ax)] = true;
    for (int i = 0; i < ndim; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (transformed[k] ? (shape[k] != ref[k] && shape[k] != ref[k] + 1) : shape[k] != ref[k]) return py::none();
    }
    for (std::size_t i = 0; i < nt; ++i) {
      const auto k = static_cast<std::size_t>(axes[i]);
      const korvane::wavelet& w = *b.pointers[b.pointers.size() == 1 ? 0 : i];
      const korvane::mode m = b.modes[b.modes.size() == 1 ? 0 : i];
      shape[k] = m == korvane::mode::periodization ? 2 * ref[k] : 2 * ref[k] - w.filter_length() + 2;
      if (shape[k] < 1) return py::none();
    }
    levels.push_back(d);
  }
  // float64 copies of float32 bands (kept alive until the call returns)
  std::vector<py::array> keep;
  auto doubles = [&keep](const py::handle& h) {
    keep.push_back(py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h));
    return view_of(keep.back());
  };
  korvane::array_view av = doubles(a);
  std::vector<korvane::band_view_map> views;
  for (const auto& d : levels) {
    korvane::band_view_map m;
    for (auto kv : d) m[kv.first.cast<std::string>()] = doubles(kv.second);
    views.push_back(std::move(m));
  }
  std::vector<korvane::ndarray> parts;
  block_layout where;
  {
    py::gil_scoped_release release;
    parts = waverecn_blocks(av, views, b.pointers, b.modes, axes, workers, where);
  }
  py::array y = where.axis < 0 ? py::array(to_numpy(std::move(parts[0]))) : joined_array(parts, where);
  if (bits == 1) return y.attr("astype")("float32");
  return y;
}

// The n-D stationary transform: levels coarsest first, each {key: band}
// (the all-'a' key too), or with trim_approx [cA_n, {details_n}, ...].
py::list nd_swtn(const py::array& x, const std::string& wavelet, int level, int start_level,
                 const std::vector<int>& axes, bool trim_approx, bool norm) {
  korvane::wavelet w(wavelet);
  korvane::array_view v = view_of(x);
  korvane::swtn_result r;
  {
    py::gil_scoped_release release;
    r = korvane::swtn(v, w, level, start_level, axes, trim_approx, norm);
  }
  py::list out;
  if (trim_approx) out.append(to_numpy(std::move(r.approx)));
  for (auto& lvl : r.levels) out.append(to_dict(std::move(lvl)));
  return out;
}

// Its inverse from the coarsest approximation and the details of every
// level, coarsest first (bands None or missing: zeros).
py::array nd_iswtn(const py::array& approx, const std::vector<py::dict>& details, const std::string& wavelet,
                   const std::vector<int>& axes, bool norm) {
  korvane::wavelet w(wavelet);
  std::vector<py::array> keep;
  keep.push_back(approx);
  korvane::array_view a = view_of(approx);
  std::vector<korvane::band_view_map> views;
  for (const auto& lvl : details) views.push_back(views_of(lvl, keep));
  korvane::ndarray r;
  {
    py::gil_scoped_release release;
    r = korvane::iswtn(views, a, w, axes, norm);
  }
  return to_numpy(std::move(r));
}

// x extended along every axis i by widths[i] = (before, after) in a mode.
py::array nd_pad(const py::array& x, const std::vector<std::pair<int, int>>& widths, const std::string& mode) {
  const korvane::mode m = korvane::parse_mode(mode);
  korvane::array_view v = view_of(x);
  if (widths.size() != 1 && widths.size() != v.shape.size())
    throw py::value_error("pad: one pair of widths, or one per axis");
  // written straight into the NumPy array (periodization first evens an odd axis)
  std::vector<py::ssize_t> shape;
  for (std::size_t k = 0; k < v.shape.size(); ++k) {
    const auto [b, a] = widths[widths.size() == 1 ? 0 : k];
    const std::ptrdiff_t n = v.shape[k] + (m == korvane::mode::periodization ? v.shape[k] % 2 : 0);
    shape.push_back(static_cast<py::ssize_t>(n + std::max(b, 0) + std::max(a, 0)));
  }
  py::array_t<double> out(shape);
  const std::span<double> o(out.mutable_data(), static_cast<std::size_t>(out.size()));
  {
    py::gil_scoped_release release;
    korvane::pad_into(v, widths, m, o);
  }
  return out;
}

// One rule over n values (each rule a loop of its own, which the compiler
// vectorises).
template <class T>
void threshold_loop(const T* __restrict in, T* __restrict y, std::size_t n, T v, T v2, T sub, bool substitute,
                    const std::string& mode) {
  if (mode == "soft" || mode == "garrote" || mode == "garotte") {
    if (mode == "soft") {
      for (std::size_t i = 0; i < n; ++i) {
        const T t = T(1) - v / std::abs(in[i]);
        y[i] = in[i] * (t < 0 ? T(0) : t);   // (NaN stays NaN)
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const T m = std::abs(in[i]);
        const T t = T(1) - v2 / (m * m);
        y[i] = in[i] * (t < 0 ? T(0) : t);
      }
    }
    if (substitute)
      for (std::size_t i = 0; i < n; ++i) y[i] = std::abs(in[i]) < v ? sub : y[i];
  } else if (mode == "hard") {
    for (std::size_t i = 0; i < n; ++i) y[i] = std::abs(in[i]) < v ? sub : in[i];
  } else if (mode == "greater") {
    for (std::size_t i = 0; i < n; ++i) y[i] = in[i] < v ? sub : in[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) y[i] = in[i] > v ? sub : in[i];
  }
}

// The thresholding rules of korvane.pywt.threshold over a real array, in
// the array's own precision, each value by the same operations in the same
// order as the rule's definition: soft x (1 - v / |x|)+, garrote
// x (1 - v^2 / x^2)+ (v^2 rounded to the array's precision once), hard,
// greater and less; `substitute` where the rule removes a value.
template <class T>
py::array threshold_as(const py::array& data, double value, const std::string& mode, double substitute) {
  auto x = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(data);
  if (!x) throw py::type_error("threshold: a real array");
  py::array_t<T> out(std::vector<py::ssize_t>(x.shape(), x.shape() + x.ndim()));
  const T* in = x.data();
  T* y = out.mutable_data();
  const auto n = static_cast<std::size_t>(x.size());
  const T v = static_cast<T>(value), v2 = static_cast<T>(value * value), sub = static_cast<T>(substitute);
  {
    py::gil_scoped_release release;
    threshold_loop(in, y, n, v, v2, sub, substitute != 0, mode);
  }
  return out;
}

py::array threshold_real(const py::array& data, double value, const std::string& mode, double substitute) {
  if (data.dtype().kind() != 'f' || (data.itemsize() != 4 && data.itemsize() != 8))
    throw py::type_error("threshold: a float32 or float64 array");
  return data.itemsize() == 4 ? threshold_as<float>(data, value, mode, substitute)
                              : threshold_as<double>(data, value, mode, substitute);
}

}  // namespace

// A wavelet as the bindings take it (a table name or a user bank's tuple),
// for the other parts of the module.
std::unique_ptr<korvane::wavelet> wavelet_from(const py::object& given) { return wavelet_of(given); }

void bind_ndmodes(py::module_& m) {
  m.def("nd_dwtn", &nd_dwtn, py::arg("x"), py::arg("wavelets"), py::arg("modes"), py::arg("axes"),
        py::arg("workers") = 1,
        "One level of the n-D decimated transform over `axes` (float64, any strides): {key: band}.");
  m.def("nd_idwtn", &nd_idwtn, py::arg("bands"), py::arg("wavelets"), py::arg("modes"), py::arg("axes"),
        py::arg("workers") = 1,
        "The inverse of nd_dwtn from {key: band or None}.");
  m.def("nd_wavedecn", &nd_wavedecn, py::arg("x"), py::arg("wavelets"), py::arg("modes"), py::arg("level"),
        py::arg("axes"), py::arg("workers") = 1, "`level` levels of nd_dwtn in one call: [cA_n, {details_n}, ..., {details_1}].");
  m.def("nd_waverecn", &nd_waverecn, py::arg("approx"), py::arg("details"), py::arg("wavelets"), py::arg("modes"),
        py::arg("axes"), "The inverse of nd_wavedecn (approx may be None: zeros).");
  m.def("nd_waverecn_checked", &nd_waverecn_checked, py::arg("approx"), py::arg("details"), py::arg("wavelets"),
        py::arg("modes"), py::arg("axes"), py::arg("workers") = 1,
        "nd_waverecn of coefficients laid out as nd_wavedecn gives them (float32 in, float32 out), else None.");
  m.def("threshold_real", &threshold_real, py::arg("data"), py::arg("value"), py::arg("mode"), py::arg("substitute"),
        "korvane.pywt.threshold of a float32/float64 array by a number (soft, garrote, hard, greater, less).");
  m.def("nd_pad", &nd_pad, py::arg("x"), py::arg("widths"), py::arg("mode"),
        "x (float64) extended by widths[i] = (before, after) along every axis i in a mode.");
  m.def("nd_swtn", &nd_swtn, py::arg("x"), py::arg("wavelet"), py::arg("level"), py::arg("start_level"),
        py::arg("axes"), py::arg("trim_approx"), py::arg("norm"),
        "The n-D stationary transform (float64): levels coarsest first, or [cA_n, {details}, ...] trimmed.");
  m.def("nd_iswtn", &nd_iswtn, py::arg("approx"), py::arg("details"), py::arg("wavelet"), py::arg("axes"),
        py::arg("norm"), "The inverse of nd_swtn from cA_n and the details, coarsest first.");
}

}  // namespace korvane_py

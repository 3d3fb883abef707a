// korvane.pywt's calls into the n-dimensional transforms of the library in
// every extension mode: dwtn and idwtn over strided float64 arrays, the
// bands returned as NumPy arrays over the library's own memory.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "bindings.hpp"
#include "common.hpp"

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

struct bank {
  std::vector<std::unique_ptr<korvane::wavelet>> owned;
  std::vector<const korvane::wavelet*> pointers;
  std::vector<korvane::mode> modes;
};

bank bank_of(const std::vector<std::string>& wavelets, const std::vector<std::string>& modes) {
  bank b;
  for (const auto& name : wavelets) {
    b.owned.push_back(std::make_unique<korvane::wavelet>(name));
    b.pointers.push_back(b.owned.back().get());
  }
  for (const auto& word : modes) b.modes.push_back(korvane::parse_mode(word));
  return b;
}

py::dict nd_dwtn(const py::array& x, const std::vector<std::string>& wavelets, const std::vector<std::string>& modes,
                 const std::vector<int>& axes) {
  bank b = bank_of(wavelets, modes);
  korvane::array_view v = view_of(x);
  korvane::band_map bands;
  {
    py::gil_scoped_release release;
    bands = korvane::dwtn(v, b.pointers, b.modes, axes);
  }
  py::dict out;
  for (auto& [key, band] : bands) out[py::str(key)] = to_numpy(std::move(band));
  return out;
}

py::array nd_idwtn(const py::dict& bands, const std::vector<std::string>& wavelets,
                   const std::vector<std::string>& modes, const std::vector<int>& axes) {
  bank b = bank_of(wavelets, modes);
  std::vector<py::array> keep;
  korvane::band_view_map views;
  for (auto item : bands) {
    if (item.second.is_none()) continue;
    py::array a = py::reinterpret_borrow<py::array>(item.second);
    keep.push_back(a);
    views[item.first.cast<std::string>()] = view_of(a);
  }
  korvane::ndarray r;
  {
    py::gil_scoped_release release;
    r = korvane::idwtn(views, b.pointers, b.modes, axes);
  }
  return to_numpy(std::move(r));
}

}  // namespace

void bind_ndmodes(py::module_& m) {
  m.def("nd_dwtn", &nd_dwtn, py::arg("x"), py::arg("wavelets"), py::arg("modes"), py::arg("axes"),
        "One level of the n-D decimated transform over `axes` (float64, any strides): {key: band}.");
  m.def("nd_idwtn", &nd_idwtn, py::arg("bands"), py::arg("wavelets"), py::arg("modes"), py::arg("axes"),
        "The inverse of nd_dwtn from {key: band or None}.");
}

}  // namespace korvane_py

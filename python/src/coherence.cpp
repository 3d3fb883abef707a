// The two-series analysis: korvane::coherence as the internal class
// _core.Coherence, whose arrays come out as NumPy copies.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstring>
#include <string>

#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

using series = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Copies v into a new array, so the result stays valid after the coherence object is changed or
// destroyed. The byte count comes from v and not from shape, so the product of shape must equal
// v.size().
template <class T>
py::array_t<T> copy_of(std::span<const T> v, std::vector<py::ssize_t> shape) {
  py::array_t<T> a(shape);
  std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

// The shape of the arrays with one row per scale and one column per sample. The copied values are
// flat, with all samples of a scale next to each other, which is why the scale count comes first.
std::vector<py::ssize_t> plane(const korvane::coherence& c) { return {c.scale_count(), c.signal_length()}; }

}  // namespace

void bind_coherence(py::module_& m) {
  py::class_<korvane::coherence>(m, "Coherence", "Two continuous transforms and their coherence (internal).")
      .def(py::init([](const std::string& family, double parameter, int n, double dt, int scales) {
             return korvane::coherence(korvane::parse_cwt_family(family), parameter, n, dt, scales);
           }),
           py::arg("family"), py::arg("parameter"), py::arg("n"), py::arg("dt"), py::arg("scales"))
      .def("set_scales",
           [](korvane::coherence& c, double s0, double dj, const std::string& type, int power) {
             c.set_scales(s0, dj, korvane::parse_scale_type(type), power);
           })
      .def("set_morse_gamma", &korvane::coherence::set_morse_gamma, py::arg("gamma"))
      .def("transform",
           [](korvane::coherence& c, const series& x, const series& y) {
             // Checked before the lengths are read, because shape(0) exists only for an array with
             // at least one dimension.
             if (x.ndim() != 1 || y.ndim() != 1) throw py::value_error("coherence: x and y must be 1-D series");
             // The spans only borrow memory. The arguments x and y hold the arrays, or the
             // converted copies pybind11 made of them, until the call returns.
             const std::span<const double> a(x.data(), static_cast<std::size_t>(x.shape(0)));
             const std::span<const double> b(y.data(), static_cast<std::size_t>(y.shape(0)));
             // Comes after the last use of a Python object. The destructor takes the lock back on
             // return and also on an exception, so pybind11 can turn the error into a Python one.
             py::gil_scoped_release unlocked;
             c.transform(a, b);
           })
      .def_property_readonly("cross", [](const korvane::coherence& c) { return copy_of(c.cross(), plane(c)); })
      .def_property_readonly("coherence",
                             [](const korvane::coherence& c) { return copy_of(c.coherence_values(), plane(c)); })
      .def_property_readonly("phase", [](const korvane::coherence& c) { return copy_of(c.phase(), plane(c)); })
      .def_property_readonly("scales",
                             [](const korvane::coherence& c) { return copy_of(c.scales(), {c.scale_count()}); })
      .def_property_readonly("periods",
                             [](const korvane::coherence& c) { return copy_of(c.periods(), {c.scale_count()}); })
      .def_property_readonly("coi",
                             [](const korvane::coherence& c) { return copy_of(c.coi(), {c.signal_length()}); })
      .def_property_readonly("lag1_x", &korvane::coherence::lag1_x)
      .def_property_readonly("lag1_y", &korvane::coherence::lag1_y)
      .def_property_readonly("variance_x", &korvane::coherence::variance_x)
      .def_property_readonly("variance_y", &korvane::coherence::variance_y)
      .def("cross_significance", &korvane::coherence::cross_significance, py::arg("lag1_x"), py::arg("lag1_y"),
           py::arg("level"))
      .def(
          "montecarlo",
          [](const korvane::coherence& c, double ax, double ay, int count, std::uint64_t seed, int threads,
             double level) {
            // The arguments are plain C++ values by now, so the run needs no lock. The result is
            // converted for Python after the lambda has returned and the lock is held again.
            py::gil_scoped_release unlocked;
            return c.montecarlo(ax, ay, count, seed, threads, level);
          },
          py::arg("lag1_x"), py::arg("lag1_y"), py::arg("count"), py::arg("seed"), py::arg("threads"),
          py::arg("level"))
      .def(
          "mean_phase",
          [](const korvane::coherence& c, double p1, double p2, std::size_t n1, std::size_t n2,
             std::optional<py::array_t<unsigned char, py::array::c_style | py::array::forcecast>> mask) {
            std::span<const unsigned char> m;
            // None from Python leaves the span empty. A given mask is passed on flattened, as its
            // total number of elements without its shape.
            if (mask) m = {mask->data(), static_cast<std::size_t>(mask->size())};
            const auto r = c.mean_phase(p1, p2, n1, n2, m);
            // Python receives these by position, so their order is part of the interface.
            return py::make_tuple(r.angle, r.resultant, r.count);
          },
          py::arg("p1"), py::arg("p2"), py::arg("n1"), py::arg("n2"), py::arg("mask"));
}

}  // namespace korvane_py

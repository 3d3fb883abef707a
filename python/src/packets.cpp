// Wavelet packets with best-basis selection, and full wavelet trees: one
// signal per object, the objects bound as they are.
#include <pybind11/stl.h>

#include <cstring>
#include <string>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// Returns a view of the array's own memory, so the array has to stay alive while the span is in
// use; in the bindings below it is the call's argument. The length is not compared with the
// object's signal length here.
std::span<const double> one_signal(const in_array& x) {
  if (x.ndim() != 1) throw py::value_error("packets and trees take one signal (a 1-D array)");
  return {x.data(), static_cast<std::size_t>(x.shape(0))};
}

// Gives Python memory of its own, so the result stays as it is when the object it came from runs
// another forward or is destroyed.
py::array_t<double> copy_of(std::span<const double> v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
  return a;
}

}  // namespace

void bind_packets(py::module_& m) {
  py::class_<korvane::packets>(m, "Packets", "Wavelet packets of one signal (internal; see korvane.WaveletPacket).")
      .def(py::init([](const std::string& wavelet, int n, int level) {
             // The object is returned by value and pybind11 moves it into the Python instance, so
             // the library's type has to stay movable.
             return korvane::packets(korvane::wavelet(wavelet), n, level);
           }),
           py::arg("wavelet"), py::arg("n"), py::arg("level"))
      .def("set_extension",
           [](korvane::packets& p, const std::string& e) { p.set_extension(korvane::parse_extension(e)); })
      .def("set_entropy", [](korvane::packets& p, const std::string& e,
                             double parameter) { p.set_entropy(korvane::parse_entropy(e), parameter); })
      .def("forward",
           [](korvane::packets& p, const in_array& x) {
             // The array is inspected, and may be refused with a Python error, while the
             // interpreter lock is still held. After the release only the span is used, and the
             // caller's argument keeps its memory alive.
             const std::span<const double> s = one_signal(x);
             py::gil_scoped_release unlocked;
             p.forward(s);
           })
      .def("inverse",
           [](korvane::packets& p) {
             // The array is allocated and its pointer taken before the lock is released, since
             // both need the interpreter. The release object is declared last and so destroyed
             // first: if inverse throws, the lock is held again by the time the array is dropped.
             py::array_t<double> out(p.signal_length());
             std::span<double> o(out.mutable_data(), static_cast<std::size_t>(p.signal_length()));
             py::gil_scoped_release unlocked;
             p.inverse(o);
             return out;
           })
      .def("basis",
           [](const korvane::packets& p) {
             py::list out;
             // Each pair has the form that node takes, level first and then position, so an entry
             // of the basis can be passed straight on to read that node.
             for (const korvane::node_id& n : p.basis()) out.append(py::make_tuple(n.level, n.position));
             return out;
           })
      // The basis nodes' values one after another, a view the inverse reads.
      .def("coefficients",
           [](py::object self) {
             // The binding takes the Python object and not the C++ reference because the view
             // needs an owner: self is handed over with the pointer. Writing to the array changes
             // the coefficients in place, whereas node returns a copy.
             auto& p = self.cast<korvane::packets&>();
             const std::span<double> c = p.coefficients();
             return view(c.data(), {static_cast<py::ssize_t>(c.size())}, self);
           })
      .def("level_lengths", [](const korvane::packets& p) { return int_list(p.level_lengths()); })
      .def("node", [](const korvane::packets& p, int level, int position) { return copy_of(p.node(level, position)); })
      .def_property_readonly("signal_length", &korvane::packets::signal_length)
      .def_property_readonly("levels", &korvane::packets::levels);

  // A tree is bound with less than the packets: there is no inverse, basis or entropy, and no view
  // of the coefficients, so its values leave through node as copies.
  py::class_<korvane::tree>(m, "Tree", "The full wavelet tree of one signal (internal; see korvane.WaveletTree).")
      .def(py::init([](const std::string& wavelet, int n, int level) {
             return korvane::tree(korvane::wavelet(wavelet), n, level);
           }),
           py::arg("wavelet"), py::arg("n"), py::arg("level"))
      .def("set_extension", [](korvane::tree& t, const std::string& e) { t.set_extension(korvane::parse_extension(e)); })
      .def("forward",
           [](korvane::tree& t, const in_array& x) {
             // The same order as for the packets: check the array with the lock held, then
             // transform without it.
             const std::span<const double> s = one_signal(x);
             py::gil_scoped_release unlocked;
             t.forward(s);
           })
      .def("node_length", &korvane::tree::node_length)
      .def("node", [](const korvane::tree& t, int level, int position) { return copy_of(t.node(level, position)); })
      .def_property_readonly("signal_length", &korvane::tree::signal_length)
      .def_property_readonly("levels", &korvane::tree::levels);
}

}  // namespace korvane_py

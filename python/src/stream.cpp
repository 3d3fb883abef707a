// The stream denoiser: one library object per stream, pushed from Python.
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// The library's object may not be used from two threads at once, and its
// calls run with the interpreter lock released: the mutex keeps Python
// threads sharing one stream in turn. (Every wait on it happens with the
// interpreter lock released, so the two locks cannot deadlock.)
struct stream {
  // The stream's state comes first and its mutex second, the order in which the constructor
  // binding fills them. A mutex can be neither copied nor moved, which makes the whole struct
  // immovable.
  korvane::stream_denoiser s;
  std::mutex busy;
};

template <class F>
auto in_turn(stream& st, F&& f) {
  // The order of these two lines matters. Waiting for the mutex with the interpreter lock held
  // could block the thread that has the mutex and needs the interpreter lock to finish. On the way
  // out they unwind in reverse: the mutex is freed first, then the interpreter lock is taken
  // again.
  py::gil_scoped_release unlocked;
  std::lock_guard<std::mutex> hold(st.busy);
  // f runs without the interpreter lock, so it must not touch Python objects. The plain auto
  // return type drops references, so the caller gets a value taken while the mutex was held.
  return f(st.s);
}

// A view without a copy: it is valid as long as the array is, which for push means until the call
// returns.
std::span<const double> chunk_of(const in_array& x) {
  if (x.ndim() != 1) throw std::invalid_argument("internal: a chunk is a 1-D array");
  return {x.data(), static_cast<std::size_t>(x.shape(0))};
}

}  // namespace

void bind_stream(py::module_& m) {
  py::class_<stream>(m, "Stream", "A stream denoiser (internal; see korvane.StreamDenoiser).")
      .def(py::init([](const std::string& wavelet, int level, const std::string& transform, const std::string& rule,
                       const std::string& thresholds, const std::vector<double>& fixed, std::optional<double> sigma,
                       long long nominal_length, int window) {
             korvane::stream_options o;
             o.transform = korvane::parse_method(transform);
             o.rule = korvane::parse_threshold_rule(rule);
             o.thresholds = korvane::parse_stream_thresholds(thresholds);
             o.fixed = fixed;
             o.sigma = sigma;
             o.nominal_length = nominal_length;
             o.window = window;
             // Built in place on the heap and handed to pybind11 as a pointer, since a struct
             // holding a mutex cannot be returned by moving it.
             return new stream{korvane::stream_denoiser(wavelet, level, o), {}};
           }),
           py::arg("wavelet"), py::arg("level"), py::arg("transform"), py::arg("rule"), py::arg("thresholds"),
           py::arg("fixed"), py::arg("sigma"), py::arg("nominal_length"), py::arg("window"))
      .def(
          "push",
          [](stream& st, const in_array& x) {
            // All work on Python arrays, here and in the resize below, lies outside in_turn, which
            // runs its function with the interpreter lock released.
            const std::span<const double> in = chunk_of(x);
            // A chunk's outputs never outnumber its samples.
            py::array_t<double> out(static_cast<py::ssize_t>(in.size()));
            const std::span<double> o(out.mutable_data(), in.size());
            const std::size_t n = in_turn(st, [&](korvane::stream_denoiser& s) { return s.push(in, o); });
            // The library has written the first n values and the rest of the array is
            // uninitialised, so it is cut off. If a chunk of 256 samples makes 200 outputs ready,
            // the array shrinks from 256 to 200; with n equal to the chunk's size it is returned
            // as it is.
            if (n < in.size()) out.resize({static_cast<py::ssize_t>(n)});
            return out;
          },
          py::arg("x"), "The outputs that the chunk makes ready (internal).")
      .def(
          "flush",
          [](stream& st) {
            // Unlike push, flush has no input to bound its output, so the library returns a vector
            // and the array is made to its size once the interpreter lock is held again.
            const std::vector<double> v = in_turn(st, [](korvane::stream_denoiser& s) { return s.flush(); });
            py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
            std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(double));
            return out;
          },
          "The last outputs; ends the stream (internal).")
      .def("reset", [](stream& st) { in_turn(st, [](korvane::stream_denoiser& s) { s.reset(); }); })
      .def_property_readonly("delay", [](stream& st) { return in_turn(st, [](auto& s) { return s.delay(); }); })
      .def_property_readonly("pushed", [](stream& st) { return in_turn(st, [](auto& s) { return s.pushed(); }); })
      .def_property_readonly("written", [](stream& st) { return in_turn(st, [](auto& s) { return s.written(); }); })
      .def_property_readonly("pending", [](stream& st) { return in_turn(st, [](auto& s) { return s.pending(); }); })
      .def_property_readonly("ended", [](stream& st) { return in_turn(st, [](auto& s) { return s.ended(); }); })
      .def_property_readonly("levels", [](stream& st) { return in_turn(st, [](auto& s) { return s.levels(); }); })
      .def_property_readonly("filter_length",
                             [](stream& st) { return in_turn(st, [](auto& s) { return s.filter_length(); }); });
}

}  // namespace korvane_py

// The library's statistics over batches of signals, and the signal-file reader.
#include <pybind11/stl.h>

#include <cstring>
#include <string>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// One value per row.
template <class T, class F>
py::array_t<T> per_row(const in_array& x, F f) {
  // T is the element type of the returned array and f maps one row's span to a value that converts
  // to it. A (3, 100) batch gives 3 values, and a batch with no rows gives an empty array without
  // calling f.
  const rows<const double> in = input_rows(x);
  py::array_t<T> out(static_cast<py::ssize_t>(in.count));
  T* o = out.mutable_data();
  for_each_row(
      in.count, 1, [](std::size_t) { return 0; }, [&](int, std::size_t i) { o[i] = f(in[i]); });
  return out;
}

out_array lagged(const in_array& x, int lags, bool correlation) {
  const rows<const double> in = input_rows(x);
  // The converted length is dropped: the call stands here for its check of the length, made before
  // the output is allocated.
  library_length(in.length, "a signal");
  // The number of output columns, held between 0 and the row length: with 100 samples, lags of 10
  // gives 10, 120 gives 100 and -3 gives 0. The comparison is done in long long so that a negative
  // lags stays negative and does not wrap to a huge size.
  const std::size_t k = static_cast<std::size_t>(std::clamp<long long>(lags, 0, static_cast<long long>(in.length)));
  out_array y = new_rows(in.count, k);
  const rows<double> out = output_rows(y);
  for_each_row(
      in.count, 1, [](std::size_t) { return 0; },
      [&](int, std::size_t i) {
        // The library gets lags as the caller passed it, not the clamped k. The copy below takes k
        // values, so the returned vector must hold at least that many.
        const std::vector<double> v =
            correlation ? korvane::autocorrelation(in[i], lags) : korvane::autocovariance(in[i], lags);
        std::memcpy(out[i].data(), v.data(), k * sizeof(double));
      });
  return y;
}

}  // namespace

void bind_statistics(py::module_& m) {
  m.def("mean", [](const in_array& x) { return per_row<double>(x, korvane::mean); }, py::arg("x"),
        "The mean of every row (internal).");
  m.def("var", [](const in_array& x) { return per_row<double>(x, korvane::var); }, py::arg("x"),
        "The population variance of every row (internal).");
  m.def("median", [](const in_array& x) { return per_row<double>(x, korvane::median); }, py::arg("x"),
        "The median of every row (internal).");
  m.def("mad", [](const in_array& x) { return per_row<double>(x, korvane::mad); }, py::arg("x"),
        "The median absolute deviation of every row (internal).");
  // The template argument sets the type of the Python array: 64-bit integers for an index here,
  // booleans for the test below, doubles for the statistics above.
  m.def("minindex", [](const in_array& x) { return per_row<long long>(x, korvane::minindex); }, py::arg("x"),
        "The index of the smallest value of every row (internal).");
  m.def("all_finite", [](const in_array& x) { return per_row<bool>(x, korvane::all_finite); }, py::arg("x"),
        "Whether every value of a row is finite (internal).");
  m.def(
      "autocovariance", [](const in_array& x, int lags) { return lagged(x, lags, false); }, py::arg("x"),
      py::arg("lags"), "The biased autocovariance of lags 0 .. lags - 1 of every row (internal).");
  m.def(
      "autocorrelation", [](const in_array& x, int lags) { return lagged(x, lags, true); }, py::arg("x"),
      py::arg("lags"), "The autocorrelation of lags 0 .. lags - 1 of every row (internal).");
  m.def(
      "read_signal",
      [](const std::string& path) {
        // How many numbers the file holds is known once it has been read, so the array is sized
        // from the vector. The vector ends with this call, hence the copy.
        const std::vector<double> v = korvane::read_signal(path);
        py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
        std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
        return a;
      },
      py::arg("path"), "The numbers of a signal text file (internal; see korvane.read_signal).");
}

}  // namespace korvane_py

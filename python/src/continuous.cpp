// The continuous transform over batches of signals.
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstring>
#include <string>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

struct cwt_plan {
  korvane::cwt_family family;
  double parameter;
  int n;
  double dt;
  int scales;
  double s0, dj;
  korvane::scale_type type;
  int power;
};

korvane::cwt make_cwt(const cwt_plan& p) {
  korvane::cwt c(p.family, p.parameter, p.n, p.dt, p.scales);
  c.set_scales(p.s0, p.dj, p.type, p.power);
  return c;
}

cwt_plan make_plan(const std::string& family, double parameter, int n, double dt, int scales, double s0, double dj,
                   const std::string& type, int power) {
  return {korvane::parse_cwt_family(family), parameter, n, dt, scales, s0, dj, korvane::parse_scale_type(type), power};
}

using complex_array = py::array_t<std::complex<double>, py::array::c_style>;

// The transform of every row: a dict of the coefficients (rows, J, N), the
// mean of every row, and what all rows share (scales, periods, cone of
// influence, the wavelet's factors).
py::dict forward(const in_array& x, cwt_plan p, int workers) {
  const rows<const double> in = input_rows(x);
  p.n = library_length(in.length, "a signal");
  korvane::cwt first = make_cwt(p);
  const std::size_t J = static_cast<std::size_t>(first.scale_count()), n = in.length;
  auto to_array = [](std::span<const double> v) {
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
    return a;
  };
  py::dict d;
  d["scales"] = to_array(first.scales());
  d["periods"] = to_array(first.periods());
  d["coi"] = to_array(first.coi());
  d["parameter"] = first.parameter();
  d["fourier_factor"] = first.fourier_factor();
  d["efolding_factor"] = first.efolding_factor();
  d["psi0"] = first.psi0();
  d["cdelta"] = first.cdelta();
  d["padded_length"] = first.padded_length();
  complex_array c({static_cast<py::ssize_t>(in.count), static_cast<py::ssize_t>(J), static_cast<py::ssize_t>(n)});
  py::array_t<double> mean(static_cast<py::ssize_t>(in.count));
  std::complex<double>* out = c.mutable_data();
  double* means = mean.mutable_data();
  for_each_row(
      in.count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_cwt(p); },
      [&](korvane::cwt& t, std::size_t i) {
        t.forward(in[i]);
        const auto w = std::as_const(t).coefficients();
        std::memcpy(out + i * J * n, w.data(), J * n * sizeof(std::complex<double>));
        means[i] = t.signal_mean();
      });
  d["coefficients"] = c;
  d["signal_mean"] = mean;
  return d;
}

// The inverse of every row of coefficients (rows, J, N): the signal rebuilt
// from the real parts, plus the row's mean.
py::array_t<double> inverse(const complex_array& c, const py::array_t<double, py::array::c_style>& mean, cwt_plan p,
                            int workers) {
  if (c.ndim() != 3) throw std::invalid_argument("internal: the coefficients of a batch are a 3-D array");
  const std::size_t count = static_cast<std::size_t>(c.shape(0));
  const std::size_t J = static_cast<std::size_t>(c.shape(1)), n = static_cast<std::size_t>(c.shape(2));
  if (mean.ndim() != 1 || static_cast<std::size_t>(mean.shape(0)) != count)
    throw std::invalid_argument("internal: one mean per signal");
  p.n = library_length(n, "a signal");
  p.scales = library_length(J, "a scale count");
  korvane::cwt first = make_cwt(p);
  out_array y = new_rows(count, n);
  const rows<double> out = output_rows(y);
  const std::complex<double>* in = c.data();
  const double* means = mean.data();
  for_each_row(
      count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_cwt(p); },
      [&](korvane::cwt& t, std::size_t i) {
        // A transform that has not run forward has no mean to add.
        std::memcpy(t.coefficients().data(), in + i * J * n, J * n * sizeof(std::complex<double>));
        t.inverse(out[i]);
        for (double& v : out[i]) v += means[i];
      });
  return y;
}

}  // namespace

void bind_continuous(py::module_& m) {
  m.def(
      "cwt",
      [](const in_array& x, const std::string& family, double parameter, double dt, int scales, double s0, double dj,
         const std::string& type, int power, int workers) {
        return forward(x, make_plan(family, parameter, 0, dt, scales, s0, dj, type, power), workers);
      },
      py::arg("x"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("scales"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("workers"),
      "The continuous transform of every row (internal; see korvane.cwt).");
  m.def(
      "icwt",
      [](const complex_array& c, const py::array_t<double, py::array::c_style>& mean, const std::string& family,
         double parameter, double dt, double s0, double dj, const std::string& type, int power, int workers) {
        return inverse(c, mean, make_plan(family, parameter, 0, dt, 0, s0, dj, type, power), workers);
      },
      py::arg("c"), py::arg("mean"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("workers"),
      "The inverse continuous transform of every row of coefficients (internal; see korvane.icwt).");
}

}  // namespace korvane_py

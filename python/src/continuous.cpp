// The continuous transform over batches of signals.
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// Runs the continuous transform, its inverse, its significance tests and synchrosqueezing over
// batches, one signal per row. The bindings for these pack their settings into a plan whose length
// is still zero, and the batch function takes the length from the array. It builds one transform
// from the plan to size the outputs, then moves it to the calling thread, while further threads
// build their own from the same plan. Output arrays are made before the interpreter lock is
// released, and rows write through raw pointers into separate slices. Cutting a band from a
// squeezed plane needs no plan and runs on the calling thread alone.
struct cwt_plan {
  korvane::cwt_family family;
  double parameter;
  int n;
  double dt;
  int scales;
  double s0, dj;
  korvane::scale_type type;
  int power;
  double gamma = 3.0;  // morse only
};

// Depends on the plan alone. Extra threads call this for their own transforms, which must have the
// same scales as the first one for the rows of a batch to fit together.
korvane::cwt make_cwt(const cwt_plan& p) {
  korvane::cwt c(p.family, p.parameter, p.n, p.dt, p.scales);
  // Other families never see gamma. Skipping the call at 3.0 relies on a new Morse transform
  // already having that value.
  if (p.family == korvane::cwt_family::morse && p.gamma != 3.0) c.set_morse_gamma(p.gamma);
  c.set_scales(p.s0, p.dj, p.type, p.power);
  return c;
}

// Leaves gamma at its default of 3.0; with_gamma sets it afterwards. The braces fill the fields in
// declaration order, so reordering cwt_plan means reordering this list too.
cwt_plan make_plan(const std::string& family, double parameter, int n, double dt, int scales, double s0, double dj,
                   const std::string& type, int power) {
  return {korvane::parse_cwt_family(family), parameter, n, dt, scales, s0, dj, korvane::parse_scale_type(type), power};
}

// Changes its own copy, so the result of make_plan can be passed straight in.
cwt_plan with_gamma(cwt_plan p, double gamma) {
  p.gamma = gamma;
  return p;
}

using complex_array = py::array_t<std::complex<double>, py::array::c_style>;

// The transform of every row: a dict of the coefficients (rows, J, N), the
// mean of every row, and what all rows share (scales, periods, cone of
// influence, the wavelet's factors).
py::dict forward(const in_array& x, cwt_plan p, int workers) {
  const rows<const double> in = input_rows(x);
  // The plan arrives with n = 0. The real length is the row length, refused here if it does not
  // fit an int.
  p.n = library_length(in.length, "a signal");
  // Built before any thread starts, so settings the library refuses raise their own error here and
  // not a row_failure.
  korvane::cwt first = make_cwt(p);
  const std::size_t J = static_cast<std::size_t>(first.scale_count()), n = in.length;
  // Copies, because the spans point into first, which is moved into a worker's state further down.
  auto to_array = [](std::span<const double> v) {
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
    return a;
  };
  py::dict d;
  // Everything read from first has to be read before for_each_row, which moves it away.
  d["scales"] = to_array(first.scales());
  d["periods"] = to_array(first.periods());
  d["coi"] = to_array(first.coi());
  d["parameter"] = first.parameter();
  d["gamma"] = first.morse_gamma();
  d["fourier_factor"] = first.fourier_factor();
  d["efolding_factor"] = first.efolding_factor();
  d["psi0"] = first.psi0();
  d["cdelta"] = first.cdelta();
  d["padded_length"] = first.padded_length();
  complex_array c({static_cast<py::ssize_t>(in.count), static_cast<py::ssize_t>(J), static_cast<py::ssize_t>(n)});
  py::array_t<double> mean(static_cast<py::ssize_t>(in.count)), variance(static_cast<py::ssize_t>(in.count));
  // Fetched while the lock is still held. The workers then use only these pointers and touch no
  // Python object.
  std::complex<double>* out = c.mutable_data();
  double* means = mean.mutable_data();
  double* variances = variance.mutable_data();
  // Thread 0 asks for its state once, so first is moved from once. The other threads only read p,
  // which makes sharing it by reference possible.
  for_each_row(
      in.count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_cwt(p); },
      [&](korvane::cwt& t, std::size_t i) {
        t.forward(in[i]);
        // as_const picks the read-only overload of coefficients(). The plane is copied out before
        // this thread transforms its next row, which reuses the same object.
        const auto w = std::as_const(t).coefficients();
        // Each row owns J * n values: with J = 3 and n = 4, row 2 starts at element 24. No two
        // threads write to the same place.
        std::memcpy(out + i * J * n, w.data(), J * n * sizeof(std::complex<double>));
        means[i] = t.signal_mean();
        variances[i] = t.signal_variance();
      });
  d["coefficients"] = c;
  d["signal_mean"] = mean;
  d["signal_variance"] = variance;
  return d;
}

// What the significance tests are asked for.
struct test_request {
  std::string test;                     // lag1, background, significance, global, band
  std::optional<in_array> lag1;         // one per row; none: each row's estimate
  // Used by significance, global and band; the lag1 and background tests ignore it.
  double level = 0.95;
  std::string count = "trimmed";        // global: trimmed, samples or outside
  // band: the two period limits handed to scale_average.
  double p1 = 0, p2 = 0;
};

// The tests of Torrence and Compo for every row: each row transformed again
// (the tests read the series' moments and power from the transform that
// made them) and tested as the C++ object tests it. A dict of the results,
// one row per signal, and the lag-1 values used.
py::dict tests(const in_array& x, cwt_plan p, const test_request& q, int workers) {
  const rows<const double> in = input_rows(x);
  p.n = library_length(in.length, "a signal");
  korvane::cwt first = make_cwt(p);
  const std::size_t J = static_cast<std::size_t>(first.scale_count()), n = in.length, count = in.count;
  // Stays null when no lag-1 values were passed, which makes each row use its own estimate.
  // Otherwise q keeps the array alive for the whole call.
  const double* given = nullptr;
  if (q.lag1) {
    if (q.lag1->ndim() != 1 || static_cast<std::size_t>(q.lag1->shape(0)) != count)
      throw std::invalid_argument("internal: one lag-1 value per signal");
    given = q.lag1->data();
  }
  const std::string& what = q.test;
  // Checked up front because the chain of tests in the row body has no final else: an unknown name
  // would leave the results unfilled.
  if (what != "lag1" && what != "background" && what != "significance" && what != "global" && what != "band")
    throw std::invalid_argument("internal: unknown test " + what);
  py::array_t<double> lag1(static_cast<py::ssize_t>(count));
  // The width depends on the test. With 30 scales and 1000 samples, band gets 1000 columns, lag1
  // gets none, and the others get 30.
  out_array a = new_rows(count, what == "band" ? n : what == "lag1" ? 0 : J);
  // Only the global test fills these. For other tests they have zero columns, so the row views
  // below can be made without a special case.
  out_array b = new_rows(count, what == "global" ? J : 0), dof = new_rows(count, what == "global" ? J : 0);
  py::array_t<double> band_dof(static_cast<py::ssize_t>(count)), band_signif(static_cast<py::ssize_t>(count));
  py::array_t<int> band_scales({static_cast<py::ssize_t>(count), py::ssize_t{2}});
  double* lags = lag1.mutable_data();
  const rows<double> ra = output_rows(a), rb = output_rows(b), rdof = output_rows(dof);
  double* bd = band_dof.mutable_data();
  double* bs = band_signif.mutable_data();
  int* scales = band_scales.mutable_data();
  // The destination decides how much is copied, so from must hold at least to.size() values.
  auto put = [](std::span<double> to, const std::vector<double>& from) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(double));
  };
  for_each_row(
      count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_cwt(p); },
      [&](korvane::cwt& t, std::size_t i) {
        t.forward(in[i]);
        // The estimate has to follow forward(), since it belongs to the series transformed last.
        const double l = given ? given[i] : t.lag1();
        lags[i] = l;
        if (what == "background") {
          put(ra[i], t.background(l));
        } else if (what == "significance") {
          put(ra[i], t.significance(l, q.level));
        } else if (what == "global") {
          using gc = korvane::cwt::global_count;
          // Any text other than samples or outside means trimmed.
          const gc c = q.count == "samples" ? gc::samples : q.count == "outside" ? gc::outside_coi : gc::trimmed;
          const korvane::cwt::spectrum g = t.global_spectrum(l, q.level, c);
          put(ra[i], g.power);
          put(rb[i], g.signif);
          put(rdof[i], g.dof);
        } else if (what == "band") {
          const korvane::cwt::band_average r = t.scale_average(q.p1, q.p2, l, q.level);
          put(ra[i], r.average);
          bd[i] = r.dof;
          bs[i] = r.signif;
          // Two entries per signal, the first and last scale of the band: row 3 fills elements 6
          // and 7.
          scales[2 * i] = r.first_scale;
          scales[2 * i + 1] = r.last_scale;
        }
      });
  py::dict d;
  d["lag1"] = lag1;
  d["values"] = a;
  // The keys dof and signif have a different shape for each test: one value per scale for global,
  // one value per signal for band. For lag1, values has no columns and the answer is under lag1.
  if (what == "global") {
    d["signif"] = b;
    d["dof"] = dof;
  }
  if (what == "band") {
    d["dof"] = band_dof;
    d["signif"] = band_signif;
    d["scales"] = band_scales;
  }
  return d;
}

// The inverse of every row of coefficients (rows, J, N): the signal rebuilt
// from the real parts, plus the row's mean.
py::array_t<double> inverse(const complex_array& c, const py::array_t<double, py::array::c_style>& mean, cwt_plan p,
                            int workers) {
  if (c.ndim() != 3) throw std::invalid_argument("internal: the coefficients of a batch are a 3-D array");
  const std::size_t count = static_cast<std::size_t>(c.shape(0));
  const std::size_t J = static_cast<std::size_t>(c.shape(1)), n = static_cast<std::size_t>(c.shape(2));
  // The row loop reads means[i] through a raw pointer, so the count has to match here.
  if (mean.ndim() != 1 || static_cast<std::size_t>(mean.shape(0)) != count)
    throw std::invalid_argument("internal: one mean per signal");
  // The binding passes zero for both the length and the scale count; the shape of the coefficients
  // supplies them.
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
        // The whole plane was overwritten just above, so nothing of the row this thread handled
        // before enters the result.
        t.inverse(out[i]);
        for (double& v : out[i]) v += means[i];
      });
  return y;
}

// The squeezed plane of every row (rows, J, N) and the bins' frequencies.
py::dict squeeze(const in_array& x, const cwt_plan& plan, double threshold, int workers) {
  const rows<const double> in = input_rows(x);
  cwt_plan p = plan;
  p.n = library_length(in.length, "a signal");
  korvane::cwt first = make_cwt(p);
  const std::size_t J = static_cast<std::size_t>(first.scale_count()), n = in.length;
  complex_array c({static_cast<py::ssize_t>(in.count), static_cast<py::ssize_t>(J), static_cast<py::ssize_t>(n)});
  py::array_t<double> freqs(static_cast<py::ssize_t>(J));
  std::complex<double>* out = c.mutable_data();
  double* f = freqs.mutable_data();
  for_each_row(
      in.count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_cwt(p); },
      [&](korvane::cwt& t, std::size_t i) {
        // The result is local to the row, so threads share only the output arrays.
        const korvane::cwt::squeezed s = t.synchrosqueeze(in[i], threshold);
        std::memcpy(out + i * J * n, s.values.data(), J * n * sizeof(std::complex<double>));
        // The frequencies are returned once for the whole batch. Letting only row 0 write them
        // keeps two threads from writing the same memory.
        if (i == 0) std::memcpy(f, s.frequencies.data(), J * sizeof(double));
      });
  py::dict d;
  d["values"] = c;
  d["frequencies"] = freqs;
  return d;
}

// The band [f1, f2] of every row of a squeezed plane (rows, J, N).
py::array_t<double> squeezed_band(const complex_array& c, const py::array_t<double, py::array::c_style>& freqs,
                                  double f1, double f2) {
  // The frequency count must equal J, because J values are read from freqs below.
  if (c.ndim() != 3 || freqs.ndim() != 1 || freqs.shape(0) != c.shape(1))
    throw std::invalid_argument("internal: a squeezed plane is (rows, J, N) with J frequencies");
  const std::size_t count = static_cast<std::size_t>(c.shape(0)), J = static_cast<std::size_t>(c.shape(1)),
                    n = static_cast<std::size_t>(c.shape(2));
  out_array y = new_rows(count, n);
  const rows<double> out = output_rows(y);
  // One plane serves the whole loop: length and frequencies are set once, and only the values are
  // replaced for each row.
  korvane::cwt::squeezed plane;
  plane.signal_length = library_length(n, "a signal");
  plane.frequencies.assign(freqs.data(), freqs.data() + J);
  // Runs on the calling thread with the interpreter lock held, unlike the transforms above.
  for (std::size_t i = 0; i < count; ++i) {
    const std::complex<double>* row = c.data() + i * J * n;
    plane.values.assign(row, row + J * n);
    const std::vector<double> band = korvane::cwt::squeezed_band(plane, f1, f2);
    std::memcpy(out[i].data(), band.data(), n * sizeof(double));
  }
  return y;
}

}  // namespace

// The calls cwt, cwt_tests and icwt give gamma a default of 3.0; cwt_default_count and
// cwt_synchrosqueeze require it.
void bind_continuous(py::module_& m) {
  m.def(
      "cwt_default_count",
      [](const std::string& family, double parameter, int n, double dt, double s0, double dj, const std::string& type,
         int power, double gamma) {
        // No plan is made here, so gamma is passed as an argument of its own.
        return korvane::cwt::default_scale_count(korvane::parse_cwt_family(family), parameter, n, dt, s0, dj,
                                                 korvane::parse_scale_type(type), power, gamma);
      },
      py::arg("family"), py::arg("parameter"), py::arg("n"), py::arg("dt"), py::arg("s0"), py::arg("dj"),
      py::arg("type"), py::arg("power"), py::arg("gamma"),
      "The default number of scales (internal; see korvane.cwt's J).");
  m.def(
      "cwt_synchrosqueeze",
      [](const in_array& x, const std::string& family, double parameter, double dt, int scales, double s0, double dj,
         const std::string& type, int power, double gamma, double threshold, int workers) {
        // The zero is the signal length, which squeeze() replaces with the row length.
        return squeeze(x, with_gamma(make_plan(family, parameter, 0, dt, scales, s0, dj, type, power), gamma),
                       threshold, workers);
      },
      py::arg("x"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("scales"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("gamma"), py::arg("threshold"), py::arg("workers"),
      "The synchrosqueezed transform of every row (internal; see korvane.CWTResult.synchrosqueeze).");
  m.def("cwt_squeezed_band", &squeezed_band, py::arg("values"), py::arg("frequencies"), py::arg("f1"), py::arg("f2"),
        "A band of frequencies of every row of a squeezed plane (internal; see korvane.SqueezedResult.band).");
  // The names given with py::arg match the lambda's parameters by position, so both lists must
  // change together. Here workers comes before gamma, while in cwt_synchrosqueeze it comes last.
  m.def(
      "cwt",
      [](const in_array& x, const std::string& family, double parameter, double dt, int scales, double s0, double dj,
         const std::string& type, int power, int workers, double gamma) {
        return forward(x, with_gamma(make_plan(family, parameter, 0, dt, scales, s0, dj, type, power), gamma), workers);
      },
      py::arg("x"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("scales"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("workers"), py::arg("gamma") = 3.0,
      "The continuous transform of every row (internal; see korvane.cwt).");
  m.def(
      "cwt_tests",
      [](const in_array& x, const std::string& family, double parameter, double dt, int scales, double s0, double dj,
         const std::string& type, int power, const std::string& test, std::optional<in_array> lag1, double level,
         const std::string& count, double p1, double p2, int workers, double gamma) {
        // The braces fill test_request in declaration order. Moving lag1 hands over the array
        // reference, and the temporary request lives until tests() returns.
        return tests(x, with_gamma(make_plan(family, parameter, 0, dt, scales, s0, dj, type, power), gamma),
                     test_request{test, std::move(lag1), level, count, p1, p2}, workers);
      },
      py::arg("x"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("scales"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("test"), py::arg("lag1"), py::arg("level"),
      py::arg("count"), py::arg("p1"), py::arg("p2"), py::arg("workers"), py::arg("gamma") = 3.0,
      "Torrence and Compo's significance tests of every row (internal; see korvane.CWTResult).");
  m.def(
      "icwt",
      [](const complex_array& c, const py::array_t<double, py::array::c_style>& mean, const std::string& family,
         double parameter, double dt, double s0, double dj, const std::string& type, int power, int workers,
         double gamma) {
        // The two zeros are the signal length and the scale count. inverse() sets both from the
        // shape of c, so Python does not pass them.
        return inverse(c, mean, with_gamma(make_plan(family, parameter, 0, dt, 0, s0, dj, type, power), gamma), workers);
      },
      py::arg("c"), py::arg("mean"), py::arg("family"), py::arg("parameter"), py::arg("dt"), py::arg("s0"),
      py::arg("dj"), py::arg("type"), py::arg("power"), py::arg("workers"), py::arg("gamma") = 3.0,
      "The inverse continuous transform of every row of coefficients (internal; see korvane.icwt).");
}

}  // namespace korvane_py

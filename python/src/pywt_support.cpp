// Support of korvane.pywt's continuous transform and of Wavelet.wavefun: the
// convolution of every line with the integrated wavelet at each scale, turned
// into coefficients in one pass (differences of the convolution, centred on
// the signal), and the cascade of a filter pair.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include <korvane/korvane.hpp>

#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

std::unique_ptr<korvane::wavelet> wavelet_from(const py::object& given);  // ndmodes.cpp

namespace {

using cplx = std::complex<double>;
using idx = std::ptrdiff_t;

// The dot product of a and b over n values, in four running sums.
double dot(const double* a, const double* b, idx n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  idx i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// coef[t] = -sqrt(s) (c[t + 1 + off] - c[t + off]), t < n, c = x * k the full
// convolution (n + K - 1 values), off = floor((K - 2) / 2): the centred n of
// the convolution's differences. krev is k reversed; out is added to with
// `sign` (the parts of complex values are sums of such real passes).
void cwt_line(const double* x, idx n, const double* krev, idx K, double scale, double sign, double* out,
              idx out_step) {
  const idx off = (K - 2) / 2;
  const double g = -std::sqrt(scale) * sign;
  // c[m] = sum_i x[i] k[m - i] = sum_i x[i] krev[i - m + K - 1]
  auto conv = [&](idx m) {
    const idx lo = std::max<idx>(0, m - K + 1), hi = std::min<idx>(n - 1, m);
    return hi < lo ? 0.0 : dot(x + lo, krev + (lo - m + K - 1), hi - lo + 1);
  };
  double prev = conv(off);
  for (idx t = 0; t < n; ++t) {
    const double next = conv(t + 1 + off);
    out[t * out_step] += g * (next - prev);
    prev = next;
  }
}

// The real and imaginary parts of an array as two C-ordered float64 blocks
// (the imaginary one empty for real input).
struct parts {
  std::vector<double> re, im;
};
parts split(const py::array& a) {
  parts p;
  if (a.dtype().kind() == 'c') {
    auto c = py::array_t<cplx, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!c) throw py::value_error("cwt lines: not an array of numbers");
    p.re.resize(c.size());
    p.im.resize(c.size());
    for (idx i = 0; i < c.size(); ++i) {
      p.re[i] = c.data()[i].real();
      p.im[i] = c.data()[i].imag();
    }
  } else {
    auto r = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!r) throw py::value_error("cwt lines: not an array of numbers");
    p.re.assign(r.data(), r.data() + r.size());
  }
  return p;
}

py::array pywt_cwt_lines(const py::array& data, const std::vector<py::array>& kernels,
                         const std::vector<double>& scales) {
  if (data.ndim() != 2) throw py::value_error("cwt lines: a 2-D array of lines");
  if (kernels.size() != scales.size()) throw py::value_error("cwt lines: one kernel per scale");
  const idx rows = data.shape(0), n = data.shape(1);
  const parts x = split(data);
  std::vector<parts> ks;
  bool complex_out = !x.im.empty();
  for (const auto& k : kernels) {
    if (k.ndim() != 1 || k.size() < 2) throw py::value_error("cwt lines: every kernel is one line of at least 2 values");
    ks.push_back(split(k));
    std::reverse(ks.back().re.begin(), ks.back().re.end());
    std::reverse(ks.back().im.begin(), ks.back().im.end());
    complex_out = complex_out || !ks.back().im.empty();
  }
  const std::vector<idx> shape{static_cast<idx>(scales.size()), rows, n};
  py::array out = complex_out ? py::array(py::array_t<cplx>(shape)) : py::array(py::array_t<double>(shape));
  double* o = static_cast<double*>(out.mutable_data());
  const idx step = complex_out ? 2 : 1;
  {
    py::gil_scoped_release unlocked;
    std::fill(o, o + scales.size() * rows * n * step, 0.0);
    for (std::size_t s = 0; s < scales.size(); ++s) {
      const parts& k = ks[s];
      const idx K = static_cast<idx>(k.re.size());
      for (idx r = 0; r < rows; ++r) {
        double* line = o + (static_cast<idx>(s) * rows + r) * n * step;
        const double* xr = x.re.data() + r * n;
        cwt_line(xr, n, k.re.data(), K, scales[s], 1.0, line, step);
        if (!k.im.empty()) cwt_line(xr, n, k.im.data(), K, scales[s], 1.0, line + 1, step);
        if (!x.im.empty()) {
          const double* xi = x.im.data() + r * n;
          cwt_line(xi, n, k.re.data(), K, scales[s], 1.0, line + 1, step);
          if (!k.im.empty()) cwt_line(xi, n, k.im.data(), K, scales[s], -1.0, line, step);
        }
      }
    }
  }
  return out;
}

py::array pywt_cwt_fft(const py::array& data, const std::vector<py::array>& kernels, const std::vector<double>& scales) {
  auto x = py::array_t<cplx, py::array::c_style | py::array::forcecast>::ensure(data);
  if (!x || x.ndim() != 2) throw py::value_error("cwt lines: a 2-D array of lines");
  std::vector<std::vector<cplx>> ks;
  for (const auto& k : kernels) {
    auto c = py::array_t<cplx, py::array::c_style | py::array::forcecast>::ensure(k);
    if (!c || c.ndim() != 1) throw py::value_error("cwt lines: every kernel is one line of numbers");
    ks.emplace_back(c.data(), c.data() + c.size());
  }
  const idx rows = x.shape(0), n = x.shape(1);
  bool real = data.dtype().kind() != 'c';
  for (const auto& k : ks)
    for (const cplx& v : k) real = real && v.imag() == 0;
  const std::vector<idx> shape{static_cast<idx>(scales.size()), rows, n};
  const std::span<const cplx> in(x.data(), static_cast<std::size_t>(x.size()));
  const auto count = scales.size() * static_cast<std::size_t>(rows * n);
  if (!real) {
    py::array_t<cplx> out(shape);
    const std::span<cplx> o(out.mutable_data(), count);
    py::gil_scoped_release unlocked;
    korvane::integrated_cwt_fft(in, rows, n, ks, scales, o);
    return out;
  }
  // every value real: the coefficients are too, computed in the library's
  // memory and handed over as float64
  py::array_t<double> out(shape);
  double* to = out.mutable_data();
  {
    py::gil_scoped_release unlocked;
    korvane::double_block work(2 * count);
    const std::span<cplx> o(reinterpret_cast<cplx*>(work.data()), count);
    korvane::integrated_cwt_fft(in, rows, n, ks, scales, o);
    for (std::size_t i = 0; i < count; ++i) to[i] = o[i].real();
  }
  return out;
}

// f convolved with g spread to every step-th place (zeros between), times gain.
std::vector<double> spread_convolve(const std::vector<double>& f, const double* g, idx glen, idx step,
                                    double gain) {
  std::vector<double> out(f.size() + (glen - 1) * step, 0.0);
  for (idx i = 0; i < glen; ++i) {
    double* o = out.data() + i * step;
    const double gi = g[i];
    for (std::size_t m = 0; m < f.size(); ++m) o[m] += f[m] * gi;
  }
  for (double& v : out) v *= gain;
  return out;
}

// The cascade: phi and psi on the grid of step 2^-level from the filters.
py::tuple pywt_cascade(const py::array_t<double, py::array::c_style | py::array::forcecast>& lo,
                       const py::array_t<double, py::array::c_style | py::array::forcecast>& hi, int level,
                       double gain) {
  if (level < 1 || level > 30) throw py::value_error("cascade: the level must be 1 to 30");
  if (lo.ndim() != 1 || hi.ndim() != 1 || lo.size() < 1 || hi.size() < 1)
    throw py::value_error("cascade: two filters of at least one tap");
  std::vector<double> phi{1.0}, psi;
  {
    py::gil_scoped_release unlocked;
    for (int j = 0; j + 1 < level; ++j) phi = spread_convolve(phi, lo.data(), lo.size(), idx{1} << j, gain);
    const idx step = idx{1} << (level - 1);
    psi = spread_convolve(phi, hi.data(), hi.size(), step, gain);
    phi = spread_convolve(phi, lo.data(), lo.size(), step, gain);
  }
  return py::make_tuple(py::array_t<double>(static_cast<idx>(phi.size()), phi.data()),
                        py::array_t<double>(static_cast<idx>(psi.size()), psi.data()));
}

// swt of one line from start_level as PyWavelets lays it out: [(cA_n, cD_n),
// ..., (cA_1, cD_1)], or [cA_n, cD_n, ..., cD_1] trimmed (n the last level).
py::list pywt_swt_line(const py::array_t<double, py::array::c_style | py::array::forcecast>& x,
                       const py::object& wavelet, int level, int start_level, bool trim_approx, bool norm) {
  if (x.ndim() != 1) throw py::value_error("swt line: one line of numbers");
  const std::unique_ptr<korvane::wavelet> w = wavelet_from(wavelet);
  if (level < 1) throw py::value_error("Level value must be greater than or equal to 1.");
  const idx n = x.size();
  // every band in one block of the library's memory, which the arrays view
  const std::size_t kept = trim_approx ? 1 : static_cast<std::size_t>(level);
  auto block = std::make_unique<korvane::double_block>((kept + static_cast<std::size_t>(level)) *
                                                       static_cast<std::size_t>(n));
  double* next = block->data();
  std::vector<double*> ap, dp;
  for (int i = 0; i < level; ++i) {
    dp.push_back(next);
    next += n;
    if (!trim_approx || i + 1 == level) {
      ap.push_back(next);
      next += n;
    } else {
      ap.push_back(nullptr);
    }
  }
  {
    py::gil_scoped_release unlocked;
    korvane::swt_line({x.data(), static_cast<std::size_t>(n)}, *w, level, start_level, norm, ap, dp);
  }
  const py::capsule base = owner_of(std::move(block));
  std::vector<py::array_t<double>> a, d;
  for (int i = 0; i < level; ++i) {
    d.push_back(view(dp[static_cast<std::size_t>(i)], {static_cast<py::ssize_t>(n)}, base));
    if (ap[static_cast<std::size_t>(i)]) a.push_back(view(ap[static_cast<std::size_t>(i)], {static_cast<py::ssize_t>(n)}, base));
  }
  py::list out;
  if (trim_approx) {
    out.append(a.back());
    for (int i = level - 1; i >= 0; --i) out.append(d[static_cast<std::size_t>(i)]);
  } else {
    for (int i = level - 1; i >= 0; --i)
      out.append(py::make_tuple(a[static_cast<std::size_t>(i)], d[static_cast<std::size_t>(i)]));
  }
  return out;
}

}  // namespace

void bind_pywt_support(py::module_& m) {
  m.def("pywt_cwt_lines", &pywt_cwt_lines, py::arg("data"), py::arg("kernels"), py::arg("scales"),
        "For each scale s and kernel k (the reversed, sampled integral of the wavelet) and each line x of "
        "the 2-D `data`: -sqrt(s) times the differences of x * k, centred on x (shape scales x lines x n).");
  m.def("pywt_cwt_fft", &pywt_cwt_fft, py::arg("data"), py::arg("kernels"), py::arg("scales"),
        "pywt_cwt_lines by FFTs (float64 out when the data and every kernel are real, else complex128).");
  m.def("pywt_cascade", &pywt_cascade, py::arg("lo"), py::arg("hi"), py::arg("level"), py::arg("gain"),
        "(phi, psi) of the filters lo and hi by `level` steps of the cascade, each scaled by `gain`.");
  m.def("pywt_swt_line", &pywt_swt_line, py::arg("x"), py::arg("wavelet"), py::arg("level"), py::arg("start_level"),
        py::arg("trim_approx"), py::arg("norm"),
        "swt of one periodic line from start_level in PyWavelets' layout (coarsest level first).");
}

}  // namespace korvane_py

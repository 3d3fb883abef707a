// What the korvane.pywt package needs of the library beyond its
// transforms: the continuous transform of a sampled, integrated wavelet by
// FFTs (each line's spectrum made once for every FFT length the scales share
// in a row, each kernel's once, one inverse for a line's coefficients), the
// stationary transform of one line from a start level, and blocks of the
// library's working memory for arrays handed to the caller.
#include <korvane/korvane.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "core/block_memory.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "kernels/conv_kernels.hpp"
#include "kernels/fft.hpp"

namespace korvane {

namespace d = korvane::detail;
using cplx = std::complex<double>;
using idx = std::ptrdiff_t;

namespace {

// The smallest length of at least m whose only factors are 2, 3 and 5 (the
// lengths FFTW transforms fastest, and at most 25% above m past the smallest
// ones; the next power of two may be nearly 2m).
idx fast_length(idx m) {
  idx best = 1;
  while (best < m) best *= 2;
  for (idx p5 = 1; p5 < best; p5 *= 5)
    for (idx p35 = p5; p35 < best; p35 *= 3) {
      idx v = p35;
      while (v < m) v *= 2;
      best = std::min(best, v);
    }
  return best;
}

// a b without the C rules' recovery of infinities (the values are finite).
cplx times(cplx a, cplx b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

void integrated_cwt_fft(std::span<const cplx> lines, idx rows, idx n, const std::vector<std::vector<cplx>>& kernels,
                        std::span<const double> scales, std::span<cplx> out) {
  if (kernels.size() != scales.size() || rows < 0 || n < 1 || lines.size() != static_cast<std::size_t>(rows * n) ||
      out.size() != scales.size() * lines.size())
    d::refuse_as("integrated_cwt_fft", d::msg::integrated_cwt_sizes, kernels.size(), scales.size(), lines.size(), rows, n, out.size(),
              scales.size() * lines.size());
  for (std::size_t s = 0; s < scales.size(); ++s)
    if (kernels[s].size() < 2 || !(scales[s] > 0))
      d::refuse_as("integrated_cwt_fft", d::msg::integrated_cwt_kernel, s, kernels[s].size(), scales[s]);
  bool real = true;  // every line and kernel real: half-length real transforms serve
  for (const cplx& v : lines) real = real && v.imag() == 0;
  for (const auto& k : kernels)
    for (const cplx& v : k) real = real && v.imag() == 0;
  std::vector<cplx> spectra;  // the lines' spectra of the last length
  idx size = 0;
  std::unique_ptr<d::ComplexFft> cfft;
  std::unique_ptr<d::RealFft> rfft;
  for (std::size_t s = 0; s < scales.size(); ++s) {
    const auto K = static_cast<idx>(kernels[s].size());
    // the length of the scale before serves while it is long enough and not
    // much longer than this scale needs (its lines' spectra are made already)
    const idx need = n + K - 1;
    const idx nfft = size >= need && 4 * size <= 5 * need ? size : fast_length(need);
    const idx bins = real ? nfft / 2 + 1 : nfft;
    if (real && (!rfft || rfft->size() != nfft)) rfft = std::make_unique<d::RealFft>(static_cast<int>(nfft));
    if (!real && (!cfft || cfft->size() != nfft)) cfft = std::make_unique<d::ComplexFft>(static_cast<int>(nfft));
    // spectrum of v (taking `count` values of it, zeros after) into to
    auto forward = [&](auto value, idx count, cplx* to) {
      if (real) {
        double* b = rfft->real();
        for (idx i = 0; i < nfft; ++i) b[i] = i < count ? value(i).real() : 0.0;
        rfft->forward();
        std::copy(rfft->spectrum(), rfft->spectrum() + bins, to);
      } else {
        cplx* b = cfft->data();
        for (idx i = 0; i < nfft; ++i) b[i] = i < count ? value(i) : cplx{};
        cfft->forward();
        std::copy(b, b + bins, to);
      }
    };
    if (size != nfft) {
      spectra.assign(static_cast<std::size_t>(rows * bins), cplx{});
      for (idx r = 0; r < rows; ++r) forward([&](idx i) { return lines[r * n + i]; }, n, spectra.data() + r * bins);
      size = nfft;
    }
    std::vector<cplx> kernel_spectrum(bins);
    forward([&](idx i) { return kernels[s][i]; }, K, kernel_spectrum.data());
    const idx off = (K - 2) / 2;
    const double g = -std::sqrt(scales[s]) / static_cast<double>(nfft);
    for (idx r = 0; r < rows; ++r) {
      const cplx* sp = spectra.data() + r * bins;
      cplx* o = out.data() + (static_cast<idx>(s) * rows + r) * n;
      if (real) {
        cplx* b = rfft->spectrum();
        for (idx i = 0; i < bins; ++i) b[i] = times(sp[i], kernel_spectrum[i]);
        rfft->inverse();
        const double* c = rfft->real();
        for (idx t = 0; t < n; ++t) o[t] = g * (c[t + 1 + off] - c[t + off]);
      } else {
        cplx* b = cfft->data();
        for (idx i = 0; i < bins; ++i) b[i] = times(sp[i], kernel_spectrum[i]);
        cfft->inverse();
        for (idx t = 0; t < n; ++t) o[t] = g * (b[t + 1 + off] - b[t + off]);
      }
    }
  }
}

void swt_line(std::span<const double> x, const wavelet& w, int level, int start_level, bool norm,
              std::span<double* const> approx, std::span<double* const> detail) {
  const char* fn = "swt";
  const auto n = static_cast<idx>(x.size());
  if (level < 1 || start_level < 0) d::refuse_as(fn, d::msg::swt_level, level, start_level);
  const int top = start_level + level;
  if (top >= 31 || n < 1 || n > std::numeric_limits<int>::max() || n % (idx{1} << top) != 0)
    d::refuse_as(fn, d::msg::swt_axis_length, n, 0, top, level);
  if (approx.size() != static_cast<std::size_t>(level) || detail.size() != static_cast<std::size_t>(level) ||
      std::any_of(detail.begin(), detail.end(), [](double* p) { return p == nullptr; }))
    d::refuse_as(fn, d::msg::swt_level, level, start_level);
  // norm divides the filters by sqrt(2), as the orthonormal form of the transform has them
  std::vector<double> lo(w.dec_lo().begin(), w.dec_lo().end()), hi(w.dec_hi().begin(), w.dec_hi().end());
  if (norm) {
    const double r = std::sqrt(2.0);
    for (double& v : lo) v /= r;
    for (double& v : hi) v /= r;
  }
  const auto L = static_cast<long long>(lo.size());
  std::vector<double> scratch;
  // the approximations not kept: two buffers of the library's memory in turn
  std::unique_ptr<double_block> spare[2];
  const double* in = x.data();
  for (int i = 0; i < level; ++i) {
    // level start_level + i + 1: the filters spread 2^(start_level + i) apart
    double* a = approx[static_cast<std::size_t>(i)];
    if (!a) {
      auto& b = spare[i % 2];
      if (!b) b = std::make_unique<double_block>(static_cast<std::size_t>(n));
      a = b->data();
    }
    const int D = 1 << (start_level + i);
    d::circular_analysis({in, static_cast<std::size_t>(n)}, lo, hi, D, static_cast<long long>(D) * (L / 2),
                         {a, static_cast<std::size_t>(n)}, {detail[static_cast<std::size_t>(i)], static_cast<std::size_t>(n)},
                         scratch);
    in = a;
  }
}

double_block::double_block(std::size_t count)
    : data_(static_cast<double*>(d::allocate_block(std::max<std::size_t>(count, 1) * sizeof(double)))),
      size_(count) {}
double_block::~double_block() { d::release_block(data_); }

}  // namespace korvane

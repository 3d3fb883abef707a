// The continuous transform of a sampled, integrated wavelet by FFTs: each
// line's spectrum is made once for every power of two the scales need in a
// row, each kernel's once, and one inverse gives a line's coefficients.
#include <korvane/korvane.hpp>

#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "kernels/fft.hpp"

namespace korvane {

namespace d = korvane::detail;
using cplx = std::complex<double>;
using idx = std::ptrdiff_t;

namespace {

// The smallest power of two of at least m (the lengths whose plans the
// library's wisdom holds, and which the scales share).
idx fast_length(idx m) {
  idx best = 1;
  while (best < m) best *= 2;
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
    const idx nfft = fast_length(n + K - 1);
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

}  // namespace korvane

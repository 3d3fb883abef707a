#include "transforms/transform_steps.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::detail {

// ---- decimated -----------------------------------------------------------

void dwt_forward(std::span<const double> x, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> coeffs, Workspace& work) {
  // Detail blocks sit from the end of the vector backwards: D_1 last. The
  // approximation of the last level is written straight into its block.
  std::size_t end = coeffs.size();
  std::span<const double> cur = x;
  for (int j = 1; j <= J; ++j) {
    const std::size_t nb = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
    end -= nb;
    std::vector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < nb) next.resize(nb);
    const std::span<double> approx =
        j == J ? coeffs.first(nb) : std::span<double>(next).first(nb);
    dwt_step(cur, fb.dec_lo, fb.dec_hi, ext, approx, coeffs.subspan(end, nb), work.scratch);
    cur = approx;
  }
}

void dwt_inverse(std::span<const double> coeffs, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> out, Workspace& work) {
  std::span<const double> cur = coeffs.first(static_cast<std::size_t>(lengths[0]));
  std::size_t offset = static_cast<std::size_t>(lengths[0]);
  for (int j = J; j >= 1; --j) {
    const std::size_t nb = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
    // The approximation a step rebuilds can be one value longer than the
    // band of the next level; that level uses the first nb values. The last
    // step writes straight into out.
    const std::size_t want = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j - 1))]);
    // A_(j-1) goes where the forward transform kept it, so the buffers the
    // forward transform sized serve the inverse as they are.
    std::vector<double>& next = ((j - 1) % 2 == 1) ? work.a : work.b;
    if (next.size() < want) next.resize(want);
    const std::span<double> dst = j == 1 ? out : std::span<double>(next).first(want);
    idwt_step(cur.first(nb), coeffs.subspan(offset, nb), fb.rec_lo, fb.rec_hi, ext, dst,
              work.scratch);
    offset += nb;
    cur = dst;
  }
}

// ---- undecimated ---------------------------------------------------------

namespace {
std::vector<double> scaled(const std::vector<double>& f, double s) {
  std::vector<double> out(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) out[i] = f[i] * s;
  return out;
}
constexpr double kInvSqrt2 = 0.70710678118654752440;
int dilation(int level) { return 1 << (level - 1); }
}  // namespace

UndecimatedFilters::UndecimatedFilters(const FilterBank& fb)
    : L(fb.length()),
      swt_lo(fb.dec_lo),
      swt_hi(fb.dec_hi),
      swt_inv_lo(scaled(fb.rec_lo, 0.5)),
      swt_inv_hi(scaled(fb.rec_hi, 0.5)),
      modwt_lo(scaled(fb.rec_lo, kInvSqrt2)),
      modwt_hi(scaled(fb.rec_hi, kInvSqrt2)),
      modwt_inv_lo(scaled(fb.dec_lo, kInvSqrt2)),
      modwt_inv_hi(scaled(fb.dec_hi, kInvSqrt2)) {}

void swt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
              std::span<double> a, std::span<double> d, std::vector<double>& scratch) {
  const long long D = dilation(level);
  circular_analysis(x, f.swt_lo, f.swt_hi, static_cast<int>(D), D * f.L / 2, a, d, scratch);
}

void iswt_step(std::span<const double> a, std::span<const double> d, const UndecimatedFilters& f,
               int level, std::span<double> out, std::vector<double>& scratch) {
  const long long D = dilation(level);
  circular_synthesis(a, f.swt_inv_lo, d, f.swt_inv_hi, static_cast<int>(D), D * (f.L / 2 - 1), out,
                     scratch);
}

void modwt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
                std::span<double> v, std::span<double> w, std::vector<double>& scratch) {
  circular_analysis(x, f.modwt_lo, f.modwt_hi, dilation(level), 0, v, w, scratch);
}

void imodwt_step(std::span<const double> v, std::span<const double> w, const UndecimatedFilters& f,
                 int level, std::span<double> out, std::vector<double>& scratch) {
  const long long D = dilation(level);
  circular_synthesis(v, f.modwt_inv_lo, w, f.modwt_inv_hi, static_cast<int>(D), D * (f.L - 1), out,
                     scratch);
}

namespace {

using Step = void (*)(std::span<const double>, const UndecimatedFilters&, int, std::span<double>,
                      std::span<double>, std::vector<double>&);
using InverseStep = void (*)(std::span<const double>, std::span<const double>,
                             const UndecimatedFilters&, int, std::span<double>,
                             std::vector<double>&);

void undecimated_forward(Step step, std::span<const double> x, const UndecimatedFilters& f, int J,
                         std::span<double> coeffs, Workspace& work, std::span<double> kept) {
  const std::size_t n = x.size();
  std::span<const double> cur = x;
  for (int j = 1; j <= J; ++j) {
    std::vector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < n) next.resize(n);
    const std::span<double> approx = j == J        ? coeffs.first(n)
                                     : kept.empty() ? std::span<double>(next).first(n)
                                                    : kept.subspan(static_cast<std::size_t>(j - 1) * n, n);
    step(cur, f, j, approx, coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * n, n), work.scratch);
    cur = approx;
  }
}

void undecimated_inverse(InverseStep step, std::span<const double> coeffs,
                         const UndecimatedFilters& f, int J, std::span<double> out, Workspace& work) {
  const std::size_t n = coeffs.size() / static_cast<std::size_t>(J + 1);
  std::span<const double> cur = coeffs.first(n);
  for (int j = J; j >= 1; --j) {
    std::vector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < n) next.resize(n);
    const std::span<double> dst = std::span<double>(next).first(n);
    step(cur, coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * n, n), f, j, dst, work.scratch);
    cur = dst;
  }
  std::copy_n(cur.begin(), out.size(), out.begin());
}

}  // namespace

void swt_forward(std::span<const double> x, const UndecimatedFilters& f, int J,
                 std::span<double> coeffs, Workspace& work, std::span<double> approximations) {
  undecimated_forward(swt_step, x, f, J, coeffs, work, approximations);
}
void swt_inverse(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                 std::span<double> out, Workspace& work) {
  undecimated_inverse(iswt_step, coeffs, f, J, out, work);
}
void modwt_forward_direct(std::span<const double> x, const UndecimatedFilters& f, int J,
                          std::span<double> coeffs, Workspace& work, std::span<double> approximations) {
  undecimated_forward(modwt_step, x, f, J, coeffs, work, approximations);
}
void modwt_inverse_direct(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                          std::span<double> out, Workspace& work) {
  undecimated_inverse(imodwt_step, coeffs, f, J, out, work);
}

// ---- maximal overlap through FFTW ----------------------------------------

ModwtFft::ModwtFft(const UndecimatedFilters& f, int M) : fft_(M) {
  g_ = half_spectrum(f.modwt_lo);
  h_ = half_spectrum(f.modwt_hi);
  // The synthesis correlates with g^[l] = dec_lo[L-1-l] / sqrt2.
  std::vector<double> gd(f.modwt_inv_lo.rbegin(), f.modwt_inv_lo.rend());
  std::vector<double> hd(f.modwt_inv_hi.rbegin(), f.modwt_inv_hi.rend());
  gd_ = half_spectrum(gd);
  hd_ = half_spectrum(hd);
}

std::vector<std::complex<double>> ModwtFft::half_spectrum(const std::vector<double>& filter) {
  const int M = fft_.size();
  std::fill_n(fft_.real(), M, 0.0);
  for (std::size_t l = 0; l < filter.size(); ++l) fft_.real()[l % static_cast<std::size_t>(M)] += filter[l];
  fft_.forward();
  return {fft_.spectrum(), fft_.spectrum() + fft_.bins()};
}

std::complex<double> ModwtFft::response(const std::vector<std::complex<double>>& half,
                                        long long nu) const {
  const long long M = fft_.size();
  const long long idx = nu % M;
  return idx <= M / 2 ? half[static_cast<std::size_t>(idx)]
                      : std::conj(half[static_cast<std::size_t>(M - idx)]);
}

void ModwtFft::forward(std::span<const double> x, int J, std::span<double> coeffs,
                       std::span<double> approximations) {
  const int M = fft_.size();
  const int bins = fft_.bins();
  const double inv = 1.0 / M;
  std::copy(x.begin(), x.end(), fft_.real());
  fft_.forward();
  v_.assign(fft_.spectrum(), fft_.spectrum() + bins);
  std::complex<double>* bins_out = fft_.spectrum();
  for (int j = 1; j <= J; ++j) {
    const long long D = 1LL << (j - 1);
    for (int k = 0; k < bins; ++k) {
      bins_out[k] = response(h_, D * k) * v_[static_cast<std::size_t>(k)];
      v_[static_cast<std::size_t>(k)] *= response(g_, D * k);
    }
    fft_.inverse();
    double* w = coeffs.data() + static_cast<std::size_t>(block_of_level(J, j)) * static_cast<std::size_t>(M);
    for (int t = 0; t < M; ++t) w[t] = fft_.real()[t] * inv;
    if (j < J && !approximations.empty()) {
      std::copy(v_.begin(), v_.end(), bins_out);
      fft_.inverse();
      double* a = approximations.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(M);
      for (int t = 0; t < M; ++t) a[t] = fft_.real()[t] * inv;
    }
  }
  std::copy(v_.begin(), v_.end(), bins_out);
  fft_.inverse();
  for (int t = 0; t < M; ++t) coeffs[static_cast<std::size_t>(t)] = fft_.real()[t] * inv;
}

void ModwtFft::inverse(std::span<const double> coeffs, int J, std::span<double> out) {
  const int M = fft_.size();
  const int bins = fft_.bins();
  std::copy_n(coeffs.begin(), M, fft_.real());
  fft_.forward();
  v_.assign(fft_.spectrum(), fft_.spectrum() + bins);
  for (int j = J; j >= 1; --j) {
    const long long D = 1LL << (j - 1);
    const auto w = coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * static_cast<std::size_t>(M),
                                  static_cast<std::size_t>(M));
    std::copy(w.begin(), w.end(), fft_.real());
    fft_.forward();
    const std::complex<double>* what = fft_.spectrum();
    for (int k = 0; k < bins; ++k) {
      auto& v = v_[static_cast<std::size_t>(k)];
      v = std::conj(response(gd_, D * k)) * v + std::conj(response(hd_, D * k)) * what[k];
    }
  }
  std::copy(v_.begin(), v_.end(), fft_.spectrum());
  fft_.inverse();
  const double inv = 1.0 / M;
  for (std::size_t t = 0; t < out.size(); ++t) out[t] = fft_.real()[t] * inv;
}

}  // namespace korvane::detail

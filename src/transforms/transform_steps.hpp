// One level, and whole multilevel runs, of the one-dimensional transforms on
// plain arrays. The two-dimensional transforms, the packets and the trees are
// built from the same steps.
#pragma once

#include <complex>
#include <memory>
#include <span>
#include <vector>

#include "core/block_memory.hpp"
#include "kernels/conv_kernels.hpp"
#include "kernels/fft.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

// Working arrays a record keeps between calls, so that repeated transforms
// of one record allocate nothing (a and b: the approximations of the levels).
struct Workspace {
  BlockVector<double> a, b, scratch_b;
  std::vector<double> scratch;
};

// ---- decimated ("dwt") ---------------------------------------------------

// x (N values) -> coeffs [A_J, D_J, ..., D_1] laid out by lengths. The long
// levels run as a cascade (a run of each level as soon as the level before
// has made its inputs), the short ones one by one; the same coefficients as
// dwt_forward_levels, which runs every level whole before the next.
void dwt_forward_levels(std::span<const double> x, const FilterBank& fb, Extension ext,
                        std::span<const int> lengths, int J, std::span<double> coeffs, Workspace& work);
void dwt_forward(std::span<const double> x, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> coeffs, Workspace& work);
// coeffs -> out (N = lengths[J + 1] values).
void dwt_inverse(std::span<const double> coeffs, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> out, Workspace& work);

// ---- undecimated ("swt", "modwt") ----------------------------------------

// Filters of the undecimated transforms, derived once per record.
struct UndecimatedFilters {
  int L;
  std::vector<double> swt_lo, swt_hi;          // dec_lo, dec_hi
  std::vector<double> swt_inv_lo, swt_inv_hi;  // rec_lo / 2, rec_hi / 2
  std::vector<double> modwt_lo, modwt_hi;      // g~ = rec_lo / sqrt2, h~ = rec_hi / sqrt2
  std::vector<double> modwt_inv_lo, modwt_inv_hi;  // dec_lo / sqrt2, dec_hi / sqrt2 (the duals)
  explicit UndecimatedFilters(const FilterBank& fb);
};

// The circular convolution of one undecimated level (conv_kernels.hpp):
// its two filters, dilation and shift.
struct CircularStep {
  std::span<const double> f0, f1;
  int D;
  long long shift;
};
CircularStep swt_analysis(const UndecimatedFilters& f, int level);
CircularStep swt_synthesis(const UndecimatedFilters& f, int level);
CircularStep modwt_analysis(const UndecimatedFilters& f, int level);
CircularStep modwt_synthesis(const UndecimatedFilters& f, int level);

// Stationary level j (from 1), periodic on n values, D = 2^(j-1), s = D L / 2:
//   a[t] = sum_k dec_lo[k] x[(t + s - D k) mod n],  d likewise with dec_hi.
void swt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
              std::span<double> a, std::span<double> d, std::vector<double>& scratch);
// Its exact inverse: out = (R_lo a + R_hi d) / 2 with the reconstruction filters.
void iswt_step(std::span<const double> a, std::span<const double> d, const UndecimatedFilters& f,
               int level, std::span<double> out, std::vector<double>& scratch);

// Maximal-overlap level j (pyramid algorithm, circular on n values):
//   v[t] = sum_l g~[l] x[(t - D l) mod n],   w[t] = sum_l h~[l] x[(t - D l) mod n].
void modwt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
                std::span<double> v, std::span<double> w, std::vector<double>& scratch);
// Its exact inverse: out[t] = sum_l g^[l] v[(t + D l) mod n] + h^[l] w[(t + D l) mod n],
// g^[l] = dec_lo[L-1-l] / sqrt2 (equal to g~ for orthogonal wavelets).
void imodwt_step(std::span<const double> v, std::span<const double> w, const UndecimatedFilters& f,
                 int level, std::span<double> out, std::vector<double>& scratch);

// Multilevel runs: coeffs holds [A_J, D_J, ..., D_1], J + 1 blocks of n values.
// A non-empty `approximations` receives the approximations of the levels
// before J on the way, A_j at (j - 1) n ((J - 1) n values).
void swt_forward(std::span<const double> x, const UndecimatedFilters& f, int J,
                 std::span<double> coeffs, Workspace& work, std::span<double> approximations = {});
void swt_inverse(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                 std::span<double> out, Workspace& work);
void modwt_forward_direct(std::span<const double> x, const UndecimatedFilters& f, int J,
                          std::span<double> coeffs, Workspace& work, std::span<double> approximations = {});
void modwt_inverse_direct(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                          std::span<double> out, Workspace& work);

// The maximal-overlap transform through FFTW on series of M values: one
// forward FFT and J + 1 inverse FFTs for the analysis, J + 1 forward FFTs and
// one inverse FFT for the synthesis, with the plans made once.
class ModwtFft {
 public:
  ModwtFft(const UndecimatedFilters& f, int M);
  int size() const { return fft_.size(); }
  // approximations as for modwt_forward_direct (one more inverse FFT per level).
  void forward(std::span<const double> x, int J, std::span<double> coeffs, std::span<double> approximations = {});
  void inverse(std::span<const double> coeffs, int J, std::span<double> out);

 private:
  using Spectrum = BlockVector<std::complex<double>>;
  // The half spectrum (bins 0 .. M / 2) of a filter wrapped onto M samples.
  Spectrum half_spectrum(const std::vector<double>& filter);

  RealFft fft_;
  Spectrum g_, h_, gd_own_, hd_own_, v_;
  // The synthesis spectra: gd_own_ and hd_own_, or g_ and h_ themselves
  // when they are the same.
  const Spectrum* gd_ = &gd_own_;
  const Spectrum* hd_ = &hd_own_;
};

}  // namespace korvane::detail

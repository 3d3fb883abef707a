// The convolution kernels of every transform: one decimated analysis step,
// one decimated synthesis step (with one band or two), the same two steps
// on many lines at once, and the dilated circular convolution of the
// undecimated transforms. They work on plain contiguous arrays and know
// nothing of records, keywords or printing. Each kernel reads the interior
// of its input in place and only its edges from short extended copies, so
// the loop over the interior carries no boundary test.
//
// The sums themselves run in the tap kernels (tap_kernels.hpp), vector loops
// chosen for the processor or plain loops, with the same results; the long
// loops are split over threads when more than one is allowed (parallel.hpp).
// Each kernel reads its input in place; the undecimated ones cut their
// output runs where an input run wraps around the end, so they need no
// extended copy of the signal, whatever the dilation and the filter length.
//
// Glossary: L filter length, H = L / 2 (taps per phase), n input length, nb
// band length, c the phase offset of a step, e the phase (0 even, 1 odd) of
// an output, D dilation 2^(level-1).
#pragma once

#include <span>
#include <vector>

#include "core/layout.hpp"
#include "core/types.hpp"

namespace korvane::detail {

// Phase offset of an analysis step: output k reads x~[2k + c - j], j < L.
inline int analysis_offset(int L, Extension ext) { return ext == Extension::sym ? 1 : L / 2; }
// Phase offset of a synthesis step: output i reads band k at tap i + c - 2k.
inline int synthesis_offset(int L, Extension ext) { return ext == Extension::sym ? L - 2 : L / 2 - 1; }

// One decimated analysis step on x (n values):
//   a[k] = sum_j lo[j] x~[2k + c - j],   d[k] likewise with hi,
// with x~ the half-sample symmetric extension (x[-1-i] = x[i],
// x[n+i] = x[n-1-i]) for sym, and x~ periodic for per (an odd n is first
// padded with its last value). a and d hold dwt_band_length values.
void dwt_step(std::span<const double> x, std::span<const double> lo, std::span<const double> hi,
              Extension ext, std::span<double> a, std::span<double> d, std::vector<double>& scratch);

// One decimated analysis step computed in pieces: outputs [k0, k1) at a
// time, in any order, each exactly as dwt_step computes it. Outputs
// [interior_begin(), interior_end()) read x in place, inputs first_input(k)
// to first_input(k) + L - 1; the others read the extension.
class DwtLevel {
 public:
  DwtLevel(std::span<const double> lo, std::span<const double> hi, Extension ext, int n);
  int band_length() const { return nb_; }
  long long interior_begin() const { return k_lo_; }
  long long interior_end() const { return k_end_; }
  long long first_input(long long k) const { return 2 * k + base_; }
  int taps() const { return L_; }
  // Outputs [k0, k1) of x (n values) into a[k], d[k].
  void compute(const double* x, long long k0, long long k1, double* a, double* d);

 private:
  int n_, L_, nb_;
  Extension ext_;
  long long base_, k_lo_, k_end_;
  std::vector<double> rev_, edge_;
};

// One decimated synthesis step, the adjoint of dwt_step's filtering:
//   out[i] = sum_k lo[i + c - 2k] a[k] + hi[i + c - 2k] d[k]
// with nothing wrapping for sym and indices of a and d taken modulo nb for
// per. a and d have nb values each; an empty d drops the second band (the
// single-branch reconstruction). out receives at most idwt_output_length
// values (fewer when out is shorter). Only taps 0 .. 2H - 1 take part, and
// for an odd L the offsets above use L itself.
void idwt_step(std::span<const double> a, std::span<const double> d, std::span<const double> lo,
               std::span<const double> hi, Extension ext, std::span<double> out,
               std::vector<double>& scratch);

// The two decimated steps on many lines at once: the lines are the `width`
// columns of row-major arrays whose rows lie `ld` values apart (x has n
// rows, the bands nb). Same formulas and the same order of summation as
// dwt_step and idwt_step, so every column gets exactly the values the
// one-line step gives it; the inner loops run along rows, over contiguous
// memory, so the column pass of a grid never strides one row per sample.
void dwt_step_lanes(const double* x, long long ldx, int n, int width, std::span<const double> lo,
                    std::span<const double> hi, Extension ext, double* a, double* d, long long ldo);
// out has nout rows (at most idwt_output_length(nb, L, ext)).
void idwt_step_lanes(const double* a, const double* d, long long ldi, int nb, int width,
                     std::span<const double> lo, std::span<const double> hi, Extension ext,
                     double* out, long long ldo, int nout);

// The two circular steps on many lines at once: the lines are the `width`
// columns of row-major arrays of n rows whose rows lie ldx (ldi) and ldo
// values apart. Every column gets exactly what circular_analysis and
// circular_synthesis give it; the loops run along rows.
void circular_analysis_lanes(const double* x, long long ldx, int n, int width, std::span<const double> f0,
                             std::span<const double> f1, int D, long long shift, double* out0, double* out1,
                             long long ldo);
void circular_synthesis_lanes(const double* x0, const double* x1, long long ldi, int n, int width,
                              std::span<const double> f0, std::span<const double> f1, int D, long long shift,
                              double* out, long long ldo);

// Dilated circular convolution on n = x.size() values:
//   out_k[t] = sum_m f_k[m] x[(t + shift - D m) mod n],   for each filter f_k.
// Two filters give two outputs from one input (analysis); out1 may be empty.
void circular_analysis(std::span<const double> x, std::span<const double> f0,
                       std::span<const double> f1, int D, long long shift, std::span<double> out0,
                       std::span<double> out1, std::vector<double>& scratch);

// Dilated circular synthesis: out[t] = sum_m f0[m] x0[(t + shift - D m) mod n]
//                                    + sum_m f1[m] x1[(t + shift - D m) mod n].
void circular_synthesis(std::span<const double> x0, std::span<const double> f0,
                        std::span<const double> x1, std::span<const double> f1, int D,
                        long long shift, std::span<double> out, std::vector<double>& scratch);

}  // namespace korvane::detail

// The convolution kernels of every transform: one decimated analysis step,
// one decimated synthesis step and the dilated circular convolution of the
// undecimated transforms. They work on plain contiguous arrays and know
// nothing of records, keywords or printing. Each kernel first extends its
// input into a scratch buffer (symmetric or periodic), so the loop over the
// interior carries no boundary test.
//
// Glossary: L filter length (even), h = L / 2, n input length, nb band
// length, D dilation 2^(level-1).
#pragma once

#include <span>
#include <vector>

namespace korvane::detail {

enum class Extension { sym, per };

// Values per band after one decimated step on n values.
//   sym: floor((n + L - 1) / 2)      per: ceil(n / 2)
int dwt_band_length(int n, int L, Extension ext);
// Values one synthesis step yields from bands of nb values.
//   sym: 2 nb - L + 2                per: 2 nb
int idwt_output_length(int nb, int L, Extension ext);

// One decimated analysis step on x (n values):
//   a[k] = sum_j lo[j] x~[2k + c - j],   d[k] likewise with hi,
// with c = 1 and x~ the half-sample symmetric extension (x[-1-i] = x[i],
// x[n+i] = x[n-1-i]) for sym, and c = h and x~ periodic for per (an odd n
// is first padded with its last value). a and d hold dwt_band_length values.
void dwt_step(std::span<const double> x, std::span<const double> lo, std::span<const double> hi,
              Extension ext, std::span<double> a, std::span<double> d, std::vector<double>& scratch);

// One decimated synthesis step, the adjoint of dwt_step's filtering:
//   out[i] = sum_k lo[i + c - 2k] a[k] + hi[i + c - 2k] d[k]
// with c = L - 2 for sym (nothing wraps) and c = h - 1 for per (indices of
// a and d taken modulo nb). a and d have nb values each; out receives at most
// idwt_output_length values (fewer when out is shorter).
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

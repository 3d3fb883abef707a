// One transform step along one axis of a strided n-dimensional array: the
// decimated analysis and synthesis with every extension mode, the
// stationary (periodic, dilated) analysis and synthesis, and the extension
// of lines by a mode. Every n-dimensional transform is a sequence of these
// passes.
//
// A pass works on tiles: up to `lanes` neighbouring lines (along the other
// axis of the smallest stride) are gathered, extended, into one small
// row-major buffer (one row per sample, one column per line), the sums run
// along rows over contiguous memory, and the results are scattered back.
// So a pass along a non-last axis reads and writes whole cache lines, and
// a pass along the last axis transposes one tile at a time. The buffer is
// the only working memory (a few hundred kilobytes at most).
//
// Decimated analysis, L taps, c = 1 (c = L / 2 for periodization):
//   a[k] = sum_j lo[j] x~[2k + c - j],  d[k] likewise with hi,
// x~ the line extended by the mode; periodization extends an odd line by
// its last sample first, then periodically.
// Decimated synthesis (n band values, out_len outputs):
//   out[i] = sum_k lo[i + c' - 2k] a[k] + hi[i + c' - 2k] d[k],
// c' = L - 2 with nothing beyond the band's ends, or c' = L / 2 - 1 with
// the band indices taken modulo n (periodization).
// Stationary level with dilation D (periodic on n values, s = D L / 2):
//   a[t] = sum_k lo[k] x[(t + s - D k) mod n]  (analysis; the synthesis
//   applies the filters given to it the same way, shifted by its own s).
// Kernels know nothing of keywords or records.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "core/types.hpp"

namespace korvane::detail {

// A strided n-dimensional array (strides in elements).
struct Strided {
  double* data = nullptr;
  std::vector<std::ptrdiff_t> shape, strides;
};
struct ConstStrided {
  const double* data = nullptr;
  std::vector<std::ptrdiff_t> shape, strides;
};

// Decimated analysis along `axis`: in -> a, d (either may have a null data:
// not computed). a and d have in's shape but band_length along the axis.
void axis_dwt(const ConstStrided& in, int axis, std::span<const double> lo, std::span<const double> hi, Mode m,
              const Strided& a, const Strided& d);
// Decimated analysis of the columns of a C-ordered block, outputs
// [k_begin, k_end) only: x has n rows of `width` values, ldx apart; output
// row k goes to a + k * ldo and d + k * ldo. The values are those axis_dwt
// gives along an axis of rows of `width` > 1 values.
void rows_dwt(const double* x, std::ptrdiff_t ldx, std::ptrdiff_t n, std::ptrdiff_t width,
              std::span<const double> lo, std::span<const double> hi, Mode m, std::ptrdiff_t k_begin,
              std::ptrdiff_t k_end, double* a, double* d, std::ptrdiff_t ldo);
// The same with the input rows given one at a time: row(i) is the first of
// the `width` values of row i. Only the rows the outputs asked for read
// are asked for.
using RowAt = std::function<const double*(std::ptrdiff_t)>;
void rows_dwt(const RowAt& row, std::ptrdiff_t n, std::ptrdiff_t width, std::span<const double> lo,
              std::span<const double> hi, Mode m, std::ptrdiff_t k_begin, std::ptrdiff_t k_end, double* a, double* d,
              std::ptrdiff_t ldo);
// One output row of the decimated synthesis along the first axis of
// C-ordered rows of `width` values: output row i from band rows
// u_m = ((i + c') >> 1) - m, m < L / 2 (taken modulo the band length for
// periodization), a[m] and d[m] pointing at rows u_m of the two bands. The
// values are those axis_idwt gives along an axis of rows of `width` > 1.
int synthesis_taps(std::span<const double> lo);
std::ptrdiff_t synthesis_first_row(std::ptrdiff_t i, std::span<const double> lo, bool periodization);
void row_idwt(const double* const* a, const double* const* d, std::ptrdiff_t i, std::ptrdiff_t width,
              std::span<const double> lo, std::span<const double> hi, bool periodization, double* out);
// Decimated synthesis along `axis` into out (its length along the axis is
// the number of outputs); a or d may have a null data (zeros), both of the
// band length n along the axis.
void axis_idwt(const ConstStrided& a, const ConstStrided& d, int axis, std::span<const double> lo,
               std::span<const double> hi, bool periodization, const Strided& out);
// Stationary analysis (out arrays of in's shape) and synthesis along `axis`.
void axis_swt(const ConstStrided& in, int axis, std::span<const double> lo, std::span<const double> hi, int D,
              long long shift, const Strided& a, const Strided& d);
void axis_iswt(const ConstStrided& a, const ConstStrided& d, int axis, std::span<const double> lo,
               std::span<const double> hi, int D, long long shift, const Strided& out);
// Extension along `axis` by before / after values (out's length along the
// axis is n + before + after; periodization first gives an odd line its last
// sample once more, so one more value).
void axis_pad(const ConstStrided& in, int axis, std::ptrdiff_t before, std::ptrdiff_t after, Mode m,
              const Strided& out);

}  // namespace korvane::detail

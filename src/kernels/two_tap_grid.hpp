// One level of the periodic undecimated two-dimensional transforms (swt2,
// modwt2) for a wavelet of two taps, fused: the row and the column pass of a
// level run together, one output row at a time, so a level reads its input
// once and writes its four blocks once, with no intermediate grid. The
// arithmetic is that of circular_analysis and circular_synthesis (the same
// products, added in the same order), so the blocks equal those of the
// general passes of transform_2d.
//
// Along one axis, with dilation D and n values (D <= n / 2):
//   analysis   y[t] = f[1] x[(t + o) mod n] + f[0] x[(t + o + D) mod n]
//   synthesis  x[t] = (g[1] a[(t + u) mod n] + h[1] d[(t + u) mod n])
//                   + (g[0] a[(t + u + D) mod n] + h[0] d[(t + u + D) mod n])
// with o = -D, u = 0 for modwt and o = 0, u = -D for swt. Rows are filtered
// first (along each row), then columns: A = low/low, H = low along rows and
// high down columns, V = high along rows and low down columns, D = high/high.
//
// The detail blocks can be passed through on the way: squared and summed as
// they are written, multiplied in place by an empirical Wiener gain, or
// thresholded as they are read.
#pragma once

#include <cstddef>

#include "core/types.hpp"

namespace korvane::detail {

struct TwoTapFilters {
  double lo[2], hi[2];          // analysis
  double inv_lo[2], inv_hi[2];  // synthesis
  bool swt = false;             // the offsets of swt (o = 0, u = -D), else of modwt
};

// A grid of rows x cols values in row order, and the three detail blocks of
// one level.
struct DetailBlocks {
  double* h;
  double* v;
  double* d;
};
struct ConstDetailBlocks {
  const double* h;
  const double* v;
  const double* d;
};

// x -> a and the three detail blocks. When sums is not null, sums[0..2]
// receive the sums of squares of h, v and d.
void two_tap_analysis(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a,
                      DetailBlocks out, double* sums);

// The analysis of x, whose detail values p are not stored: each multiplies
// the value w already in its place, w <- w (p p / (p p + s2)), with the noise
// variance s2[0..2] of the block (every s2 above 0). a receives the
// approximation. When gains is not null, gains[0..2] receive the sums
// over each block of k + w dk/dp, k = p p / (p p + s2) the gain: on a grid
// of 128 rows or more, estimated from every fourth row (times rows over
// the rows taken).
void two_tap_wiener(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a,
                    DetailBlocks w, const double* s2, double* gains = nullptr);

// The synthesis of one level from a and the detail blocks into out. With
// thresholds (not null), every detail value is first thresholded with
// thresholds[0..2] of its block by the rule, as apply_threshold does. With
// low <= high given (clip), every output value is clamped to [low, high].
struct Clip {
  double low, high;
};
void two_tap_synthesis(const double* a, ConstDetailBlocks in, int rows, int cols, int D,
                       const TwoTapFilters& f, const double* thresholds, Rule rule, const Clip* clip,
                       double* out);

// Sum of squares of n values (four running sums, added at the end).
double sum_of_squares(const double* x, std::size_t n);

}  // namespace korvane::detail

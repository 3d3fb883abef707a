// The separable passes of the two-dimensional transforms: one 1-D step of a
// transform applied to every row of a grid stored in row order (element
// (i, k) at i * cols + k), each row handed to the step where it lies, the
// rows shared out among the threads. The steps stay the 1-D kernels.
//
// An analysis step is  step(x, band0, band1, scratch),
// a synthesis step is  step(band0, band1, out, scratch),
// with std::span arguments and a std::vector<double> scratch buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "core/parallel.hpp"

namespace korvane::detail {

// Buffers of the passes, reused from level to level of one transform.
struct PassScratch {
  std::vector<double> step, lines0, lines1, bands0, bands1;
};

namespace grid {

inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

}  // namespace grid

// Rows per thread's range of a row pass: about 2^15 samples at least.
inline std::size_t row_grain(int cols) { return std::max<std::size_t>(1, (std::size_t{1} << 15) / grid::sz(std::max(cols, 1))); }

// Every row of x (rows x cols) -> band0, band1 (rows x nb each); the rows are
// shared out among the threads (each range with its own step scratch).
template <class Step>
void rows_analysis(const double* x, int rows, int cols, double* band0, double* band1, int nb,
                   Step&& step, PassScratch& s) {
  using grid::sz;
  auto run = [&](std::size_t b, std::size_t e, std::vector<double>& scratch) {
    for (std::size_t i = b; i < e; ++i)
      step(std::span<const double>(x + i * sz(cols), sz(cols)), std::span<double>(band0 + i * sz(nb), sz(nb)),
           std::span<double>(band1 + i * sz(nb), sz(nb)), scratch);
  };
  if (range_count(sz(rows), row_grain(cols)) <= 1) {
    run(0, sz(rows), s.step);
    return;
  }
  parallel_ranges(sz(rows), row_grain(cols), 1, [&](std::size_t b, std::size_t e) {
    std::vector<double> scratch;
    run(b, e, scratch);
  });
}

// Every row pair of band0, band1 (rows x nb each) -> out (rows x cols).
template <class Step>
void rows_synthesis(const double* band0, const double* band1, int rows, int nb, double* out,
                    int cols, Step&& step, PassScratch& s) {
  using grid::sz;
  auto run = [&](std::size_t b, std::size_t e, std::vector<double>& scratch) {
    for (std::size_t i = b; i < e; ++i)
      step(std::span<const double>(band0 + i * sz(nb), sz(nb)), std::span<const double>(band1 + i * sz(nb), sz(nb)),
           std::span<double>(out + i * sz(cols), sz(cols)), scratch);
  };
  if (range_count(sz(rows), row_grain(cols)) <= 1) {
    run(0, sz(rows), s.step);
    return;
  }
  parallel_ranges(sz(rows), row_grain(cols), 1, [&](std::size_t b, std::size_t e) {
    std::vector<double> scratch;
    run(b, e, scratch);
  });
}

}  // namespace korvane::detail

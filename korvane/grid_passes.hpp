// The separable passes of the two-dimensional transforms: one 1-D step of a
// transform applied to every row, or to every column, of a grid stored in
// row order (element (i, k) at i * cols + k).
//
// The row pass hands each row to the step where it lies. The column pass
// never walks the grid one row per sample in an inner loop: it copies a tile
// of adjacent columns into contiguous lines (reading the grid row by row,
// a few neighbouring values at a time), runs the same step on each line, and
// copies the results back row by row. The steps stay the 1-D kernels.
//
// An analysis step is  step(x, band0, band1, scratch),
// a synthesis step is  step(band0, band1, out, scratch),
// with std::span arguments and a std::vector<double> scratch buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace korvane::detail {

// Columns handled per tile: 16 lines of a 2048-row grid and their bands stay
// well inside the second-level cache.
constexpr int kColumnTile = 16;

// Buffers of the passes, reused from level to level of one transform.
struct PassScratch {
  std::vector<double> step, lines0, lines1, bands0, bands1;
};

namespace grid {

inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

// dst[k * len + i] = src[i * ld + k] for k < width, i < len: `width`
// columns of a grid become contiguous lines.
inline void gather_columns(const double* src, std::ptrdiff_t ld, int width, int len, double* dst) {
  for (int i = 0; i < len; ++i) {
    const double* row = src + i * ld;
    double* d = dst + i;
    for (int k = 0; k < width; ++k) d[sz(k) * sz(len)] = row[k];
  }
}

// dst[i * ld + k] = src[k * len + i]: the inverse of gather_columns.
inline void scatter_columns(const double* src, int width, int len, double* dst, std::ptrdiff_t ld) {
  for (int i = 0; i < len; ++i) {
    double* row = dst + i * ld;
    const double* s = src + i;
    for (int k = 0; k < width; ++k) row[k] = s[sz(k) * sz(len)];
  }
}

}  // namespace grid

// Every row of x (rows x cols) -> band0, band1 (rows x nb each).
template <class Step>
void rows_analysis(const double* x, int rows, int cols, double* band0, double* band1, int nb,
                   Step&& step, PassScratch& s) {
  using grid::sz;
  for (int i = 0; i < rows; ++i)
    step(std::span<const double>(x + sz(i) * sz(cols), sz(cols)),
         std::span<double>(band0 + sz(i) * sz(nb), sz(nb)),
         std::span<double>(band1 + sz(i) * sz(nb), sz(nb)), s.step);
}

// Every column of x (rows x cols) -> band0, band1 (nb x cols each).
template <class Step>
void columns_analysis(const double* x, int rows, int cols, double* band0, double* band1, int nb,
                      Step&& step, PassScratch& s) {
  using grid::sz;
  const int T = std::min(kColumnTile, cols);
  s.lines0.resize(sz(T) * sz(rows));
  s.bands0.resize(sz(T) * sz(nb));
  s.bands1.resize(sz(T) * sz(nb));
  for (int c0 = 0; c0 < cols; c0 += T) {
    const int w = std::min(T, cols - c0);
    grid::gather_columns(x + c0, cols, w, rows, s.lines0.data());
    for (int k = 0; k < w; ++k)
      step(std::span<const double>(s.lines0.data() + sz(k) * sz(rows), sz(rows)),
           std::span<double>(s.bands0.data() + sz(k) * sz(nb), sz(nb)),
           std::span<double>(s.bands1.data() + sz(k) * sz(nb), sz(nb)), s.step);
    grid::scatter_columns(s.bands0.data(), w, nb, band0 + c0, cols);
    grid::scatter_columns(s.bands1.data(), w, nb, band1 + c0, cols);
  }
}

// Every row pair of band0, band1 (rows x nb each) -> out (rows x cols).
template <class Step>
void rows_synthesis(const double* band0, const double* band1, int rows, int nb, double* out,
                    int cols, Step&& step, PassScratch& s) {
  using grid::sz;
  for (int i = 0; i < rows; ++i)
    step(std::span<const double>(band0 + sz(i) * sz(nb), sz(nb)),
         std::span<const double>(band1 + sz(i) * sz(nb), sz(nb)),
         std::span<double>(out + sz(i) * sz(cols), sz(cols)), s.step);
}

// Every column pair of band0, band1 (nb x cols each) -> out (rows x cols).
template <class Step>
void columns_synthesis(const double* band0, const double* band1, int nb, int cols, double* out,
                       int rows, Step&& step, PassScratch& s) {
  using grid::sz;
  const int T = std::min(kColumnTile, cols);
  s.lines0.resize(sz(T) * sz(nb));
  s.lines1.resize(sz(T) * sz(nb));
  s.bands0.resize(sz(T) * sz(rows));
  for (int c0 = 0; c0 < cols; c0 += T) {
    const int w = std::min(T, cols - c0);
    grid::gather_columns(band0 + c0, cols, w, nb, s.lines0.data());
    grid::gather_columns(band1 + c0, cols, w, nb, s.lines1.data());
    for (int k = 0; k < w; ++k)
      step(std::span<const double>(s.lines0.data() + sz(k) * sz(nb), sz(nb)),
           std::span<const double>(s.lines1.data() + sz(k) * sz(nb), sz(nb)),
           std::span<double>(s.bands0.data() + sz(k) * sz(rows), sz(rows)), s.step);
    grid::scatter_columns(s.bands0.data(), w, rows, out + c0, cols);
  }
}

}  // namespace korvane::detail

// Column passes over a grid in row order, measured against the transforms'
// own passes in bench_transforms_2d: a tile of adjacent columns is copied
// into contiguous lines (reading the grid two rows at a time, a whole tile
// width of neighbouring values each), the same 1-D step runs on each line,
// and the results are copied back the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/grid_passes.hpp"

namespace korvane::detail {

// Columns handled per tile. Narrower tiles read too little of each grid row
// per visit (16 columns measured 1.3 to 1.5 times slower on 2048 x 2048);
// wider ones no longer keep the lines and bands of a 2048-row grid (about
// 1 MB at 32 columns) near the second-level cache.
constexpr int kColumnTile = 32;

namespace grid {

// Distance between the lines of a tile: len rounded up to whole cache lines
// plus one line, so that the lines of a tile do not share cache sets when len
// is a power of two.
inline std::size_t line_pitch(int len) { return (sz(len) + 7) / 8 * 8 + 8; }

// Grid rows requested ahead of the one being copied: consecutive rows of a
// large grid lie in different pages, where the hardware does not stream.
constexpr int kPrefetchRows = 8;

// dst[k * pitch + i] = src[i * ld + k] for k < width, i < len: `width`
// columns of a grid become contiguous lines. Two rows at a time: each pair
// of neighbouring values of two rows becomes a pair of neighbouring values of
// two lines (a 2 x 2 transpose in registers).
inline void gather_columns(const double* src, std::ptrdiff_t ld, int width, int len, double* dst,
                           std::size_t pitch) {
  int i = 0;
  for (; i + 2 <= len; i += 2) {
    const double* r0 = src + i * ld;
    const double* r1 = r0 + ld;
    if (i + 1 + kPrefetchRows < len)
      for (int k = 0; k < width; k += 8) {
        __builtin_prefetch(r0 + kPrefetchRows * ld + k);
        __builtin_prefetch(r1 + kPrefetchRows * ld + k);
      }
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= width; k += 2) {
      const __m128d a = _mm_loadu_pd(r0 + k), b = _mm_loadu_pd(r1 + k);
      _mm_storeu_pd(dst + sz(k) * pitch + sz(i), _mm_unpacklo_pd(a, b));
      _mm_storeu_pd(dst + sz(k + 1) * pitch + sz(i), _mm_unpackhi_pd(a, b));
    }
#endif
    for (; k < width; ++k) {
      dst[sz(k) * pitch + sz(i)] = r0[k];
      dst[sz(k) * pitch + sz(i) + 1] = r1[k];
    }
  }
  for (; i < len; ++i)
    for (int k = 0; k < width; ++k) dst[sz(k) * pitch + sz(i)] = src[i * ld + k];
}

// dst[i * ld + k] = src[k * pitch + i]: the inverse of gather_columns.
inline void scatter_columns(const double* src, std::size_t pitch, int width, int len, double* dst,
                            std::ptrdiff_t ld) {
  int i = 0;
  for (; i + 2 <= len; i += 2) {
    double* r0 = dst + i * ld;
    double* r1 = r0 + ld;
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= width; k += 2) {
      const __m128d a = _mm_loadu_pd(src + sz(k) * pitch + sz(i));
      const __m128d b = _mm_loadu_pd(src + sz(k + 1) * pitch + sz(i));
      _mm_storeu_pd(r0 + k, _mm_unpacklo_pd(a, b));
      _mm_storeu_pd(r1 + k, _mm_unpackhi_pd(a, b));
    }
#endif
    for (; k < width; ++k) {
      r0[k] = src[sz(k) * pitch + sz(i)];
      r1[k] = src[sz(k) * pitch + sz(i) + 1];
    }
  }
  for (; i < len; ++i)
    for (int k = 0; k < width; ++k) dst[i * ld + k] = src[sz(k) * pitch + sz(i)];
}

}  // namespace grid

// Every column of x (rows x cols) -> band0, band1 (nb x cols each).
template <class Step>
void columns_analysis(const double* x, int rows, int cols, double* band0, double* band1, int nb,
                      Step&& step, PassScratch& s) {
  using grid::sz;
  const int T = std::min(kColumnTile, cols);
  const std::size_t in_pitch = grid::line_pitch(rows), out_pitch = grid::line_pitch(nb);
  s.lines0.resize(sz(T) * in_pitch);
  s.bands0.resize(sz(T) * out_pitch);
  s.bands1.resize(sz(T) * out_pitch);
  for (int c0 = 0; c0 < cols; c0 += T) {
    const int w = std::min(T, cols - c0);
    grid::gather_columns(x + c0, cols, w, rows, s.lines0.data(), in_pitch);
    for (int k = 0; k < w; ++k)
      step(std::span<const double>(s.lines0.data() + sz(k) * in_pitch, sz(rows)),
           std::span<double>(s.bands0.data() + sz(k) * out_pitch, sz(nb)),
           std::span<double>(s.bands1.data() + sz(k) * out_pitch, sz(nb)), s.step);
    grid::scatter_columns(s.bands0.data(), out_pitch, w, nb, band0 + c0, cols);
    grid::scatter_columns(s.bands1.data(), out_pitch, w, nb, band1 + c0, cols);
  }
}

// Every column pair of band0, band1 (nb x cols each) -> out (rows x cols).
template <class Step>
void columns_synthesis(const double* band0, const double* band1, int nb, int cols, double* out,
                       int rows, Step&& step, PassScratch& s) {
  using grid::sz;
  const int T = std::min(kColumnTile, cols);
  const std::size_t in_pitch = grid::line_pitch(nb), out_pitch = grid::line_pitch(rows);
  s.lines0.resize(sz(T) * in_pitch);
  s.lines1.resize(sz(T) * in_pitch);
  s.bands0.resize(sz(T) * out_pitch);
  for (int c0 = 0; c0 < cols; c0 += T) {
    const int w = std::min(T, cols - c0);
    grid::gather_columns(band0 + c0, cols, w, nb, s.lines0.data(), in_pitch);
    grid::gather_columns(band1 + c0, cols, w, nb, s.lines1.data(), in_pitch);
    for (int k = 0; k < w; ++k)
      step(std::span<const double>(s.lines0.data() + sz(k) * in_pitch, sz(nb)),
           std::span<const double>(s.lines1.data() + sz(k) * in_pitch, sz(nb)),
           std::span<double>(s.bands0.data() + sz(k) * out_pitch, sz(rows)), s.step);
    grid::scatter_columns(s.bands0.data(), out_pitch, w, rows, out + c0, cols);
  }
}

}  // namespace korvane::detail

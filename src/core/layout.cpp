/*
 * Turns a signal length or grid shape, a filter length, an extension and a level count into block
 * lengths and storage offsets. The decimated builders chain dwt_band_length, each level working on
 * the length the last one gave, while the undecimated ones repeat one size. J and level numbers
 * index the vectors directly, so they must be in range beforehand.
 */
#include "core/layout.hpp"

#include <climits>
#include <cmath>
#include <utility>

namespace korvane::detail {

int dwt_band_length(int n, int L, Extension ext) {
  // In long long: n + L - 1 exceeds int for n near INT_MAX, the half does not.
  const long long m = n;
  // n = 9 and L = 4 give 12 / 2 = 6 for sym and 10 / 2 = 5 for per.
  return static_cast<int>(ext == Extension::sym ? (m + L - 1) / 2 : (m + 1) / 2);
}

int idwt_output_length(int nb, int L, Extension ext) {
  // An odd length does not come back exactly: with sym, 9 samples and 4 taps make bands of 6,
  // which yield 12 - 4 + 2 = 10 values.
  return ext == Extension::sym ? 2 * nb - L + 2 : 2 * nb;
}

int floor_log2(int n) {
  int j = 0;
  while ((n >> (j + 1)) > 0) ++j;
  return j;
}

int max_level(int N) {
  if (N < 1) return 0;
  return N < 2 ? 1 : floor_log2(N);
}

int shrink_level_limit(int N, int filter_length) {
  // 1000 samples and 8 taps give ln(1000 / 7) / ln 2, about 7.16, so 7 levels.
  const double q = std::log(static_cast<double>(N) / (static_cast<double>(filter_length) - 1.0)) /
                   0.6931471805599453;
  // Converting a value outside int (or NaN) would be undefined.
  if (!(q > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
  if (!(q < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
  return static_cast<int>(q);
}

std::vector<int> decimated_lengths(int N, int L, Extension ext, int J) {
  std::vector<int> lengths(static_cast<std::size_t>(J) + 2);
  lengths[static_cast<std::size_t>(J) + 1] = N;
  int n = N;
  for (int j = 1; j <= J; ++j) {
    n = dwt_band_length(n, L, ext);
    lengths[static_cast<std::size_t>(block_of_level(J, j))] = n;  // D_j
  }
  lengths[0] = n;  // A_J
  return lengths;
}

std::vector<int> undecimated_lengths(int block, int N, int J) {
  std::vector<int> lengths(static_cast<std::size_t>(J) + 2, block);
  lengths[static_cast<std::size_t>(J) + 1] = N;
  return lengths;
}

long long coefficient_total(std::span<const int> lengths, int J) {
  long long total = 0;
  for (int b = 0; b <= J; ++b) total += lengths[static_cast<std::size_t>(b)];
  return total;
}

std::size_t block_offset_coarsest_first(std::span<const int> lengths, int b) {
  std::size_t start = 0;
  for (int i = 0; i < b; ++i) start += static_cast<std::size_t>(lengths[static_cast<std::size_t>(i)]);
  return start;
}

Grid2Layout::Grid2Layout(std::vector<GridShape> shapes) : shapes_(std::move(shapes)) {
  const int J = levels();
  detail_offsets_.assign(static_cast<std::size_t>(J) + 1, 0);
  std::size_t at = shape(J).size();  // A_J comes first
  // If A_2 has 4 values and a level 1 block has 16, H_2 starts at 4, H_1 at 4 + 12 = 16, and the
  // total is 64.
  for (int j = J; j >= 1; --j) {
    detail_offsets_[static_cast<std::size_t>(j)] = at;
    at += 3 * shape(j).size();
  }
  total_ = at;
}

std::size_t Grid2Layout::offset(int level, Kind kind) const {
  if (kind == Kind::A) return 0;
  const std::size_t index = kind == Kind::H ? 0 : kind == Kind::V ? 1 : 2;
  return detail_offsets_[static_cast<std::size_t>(level)] + index * shape(level).size();
}

Grid2Layout decimated_layout(GridShape grid, int L, Extension ext, int J) {
  std::vector<GridShape> shapes{grid};
  for (int j = 1; j <= J; ++j) {
    const GridShape& prev = shapes.back();
    // prev refers into shapes and push_back may move the elements, so prev must not be read after
    // this call.
    shapes.push_back({dwt_band_length(prev.rows, L, ext), dwt_band_length(prev.cols, L, ext)});
  }
  return Grid2Layout(std::move(shapes));
}

Grid2Layout undecimated_layout(GridShape grid, int J) {
  return Grid2Layout(std::vector<GridShape>(static_cast<std::size_t>(J) + 1, grid));
}

TreeLayout tree_layout(int N, int L, Extension ext, int J) {
  TreeLayout t;
  t.levels = J;
  t.lengths.assign(static_cast<std::size_t>(J) + 1, N);
  t.offsets.assign(static_cast<std::size_t>(J) + 1, 0);
  for (int j = 1; j <= J; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    t.lengths[uj] = dwt_band_length(t.lengths[uj - 1], L, ext);
    // The offset is taken before total grows; level_size reads lengths[uj], so that is set first.
    t.offsets[uj] = t.total;
    t.total += t.level_size(j);
  }
  return t;
}

}  // namespace korvane::detail

// Every length and offset formula of the coefficient layouts, in one place:
// band lengths of one decimated step, the level-length vectors of the 1-D
// transforms and the lookup of a block in them (in both numberings), the
// block layout of the 2-D transforms, the node layout of packets and trees,
// and the level limits.
//
// 1-D layout: coefficients [A_J, D_J, D_(J-1), ..., D_1]; level_lengths has
// J + 2 entries, the J + 1 block lengths in vector order and then N. Blocks
// are counted two ways: by vector position b = 0 (A_J), 1 (D_J, the
// coarsest) .. J (D_1, the finest), "coarsest first"; or a detail block by
// its level l = 1 (finest) .. J, "by level". Level l is vector block J + 1 - l.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/types.hpp"

namespace korvane::detail {

// Values per band after one decimated step on n values (L taps):
//   sym: floor((n + L - 1) / 2)      per: ceil(n / 2)
int dwt_band_length(int n, int L, Extension ext);
// Values one synthesis step yields from bands of nb values:
//   sym: 2 nb - L + 2                per: 2 nb
int idwt_output_length(int nb, int L, Extension ext);

// floor(log2 n) for n >= 1.
int floor_log2(int n);
// The most levels a transform of N samples takes: floor(log2 N), 1 for N = 1,
// 0 for N < 1. Every method and the packets and trees share it.
int max_level(int N);
// ln(N / (L - 1)) / ln 2, truncated toward zero: the most levels the
// shrinkage rules take for N samples with a filter of L taps. Quotients
// outside the range of int (N <= 0 included) are clamped to it.
int shrink_level_limit(int N, int filter_length);

// level_lengths of a decimated run.
std::vector<int> decimated_lengths(int N, int L, Extension ext, int J);
// level_lengths of an undecimated run: J + 1 blocks of `block` values, then N.
std::vector<int> undecimated_lengths(int block, int N, int J);
// The total of the J + 1 blocks, as a long long (it may pass INT_MAX).
long long coefficient_total(std::span<const int> lengths, int J);

// Start of vector block b (0 = A_J, 1 = D_J .. J = D_1), coarsest first.
std::size_t block_offset_coarsest_first(std::span<const int> lengths, int b);
// Vector block of detail level l (1 = finest .. J), and its start.
inline int block_of_level(int J, int level) { return J + 1 - level; }
inline std::size_t detail_offset_by_level(std::span<const int> lengths, int J, int level) {
  return block_offset_coarsest_first(lengths, block_of_level(J, level));
}

// ---- two dimensions ---------------------------------------------------------

struct GridShape {
  int rows = 0, cols = 0;
  std::size_t size() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

// Where every block of a 2-D coefficient array lies: A_J, then H_J, V_J,
// D_J, then H, V, D of each finer level down to 1, each block in row order.
class Grid2Layout {
 public:
  Grid2Layout() = default;
  // shapes[j] is the block shape of level j (1..J); shapes[0] is the grid
  // the first level works on.
  explicit Grid2Layout(std::vector<GridShape> shapes);

  int levels() const { return static_cast<int>(shapes_.size()) - 1; }
  const GridShape& shape(int level) const { return shapes_[static_cast<std::size_t>(level)]; }
  std::size_t offset(int level, Kind kind) const;
  std::size_t total() const { return total_; }

 private:
  std::vector<GridShape> shapes_;
  std::vector<std::size_t> detail_offsets_;  // offset of H_j, by j
  std::size_t total_ = 0;
};

// Decimated shapes: each level applies dwt_band_length along both axes.
Grid2Layout decimated_layout(GridShape grid, int L, Extension ext, int J);
// Undecimated shapes: every block as large as the grid worked on.
Grid2Layout undecimated_layout(GridShape grid, int J);

// ---- packets and trees -------------------------------------------------------

// Node (j, p), j = 0..J, p = 0..2^j - 1; every node of one level has the
// same length, so a level is stored as 2^j equal blocks side by side.
struct TreeLayout {
  int levels = 0;                    // J
  std::vector<int> lengths;          // lengths[j]: values of every node on level j; lengths[0] = N
  std::vector<std::size_t> offsets;  // offsets[j]: start of level j (j >= 1) in the storage
  std::size_t total = 0;             // values of levels 1..J together

  std::size_t level_size(int j) const {
    return (std::size_t{1} << j) * static_cast<std::size_t>(lengths[static_cast<std::size_t>(j)]);
  }
  std::size_t node_offset(int j, int p) const {
    return offsets[static_cast<std::size_t>(j)] +
           static_cast<std::size_t>(p) * static_cast<std::size_t>(lengths[static_cast<std::size_t>(j)]);
  }
  template <class T>
  std::span<T> node(std::span<T> storage, int j, int p) const {
    return storage.subspan(node_offset(j, p), static_cast<std::size_t>(lengths[static_cast<std::size_t>(j)]));
  }
};

// Node lengths and storage offsets of a J-level tree over N samples with
// filters of L taps: each level applies dwt_band_length to the last.
TreeLayout tree_layout(int N, int L, Extension ext, int J);

}  // namespace korvane::detail

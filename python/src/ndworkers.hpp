// The n-D decimated transforms on several threads: the array is cut into
// blocks along an axis that is not transformed (the batch of lines or
// images), each block goes through the library's own call on a thread of its
// own, and the blocks' bands are laid side by side. Every block is handed
// over as one C-ordered block, as the whole array is, so a line's values do
// not depend on the block that holds it: the results are the same for every
// thread count. A call that transforms every axis has no such axis and runs
// on one thread.
#pragma once

#include <korvane/korvane.hpp>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace korvane_py {

// Where a threaded call's blocks lie: along `axis` (-1: one block, the
// library's call on the whole array), block b from index starts[b].
struct block_layout {
  int axis = -1;
  std::vector<std::ptrdiff_t> starts;
};

// Each call gives its blocks' results in order (one entry when not threaded).
std::vector<korvane::band_map> dwtn_blocks(const korvane::array_view& x,
                                           std::span<const korvane::wavelet* const> wavelets,
                                           std::span<const korvane::mode> modes, const std::vector<int>& axes,
                                           int workers, block_layout& where);
std::vector<korvane::wavedecn_result> wavedecn_blocks(const korvane::array_view& x,
                                                      std::span<const korvane::wavelet* const> wavelets,
                                                      std::span<const korvane::mode> modes, int level,
                                                      const std::vector<int>& axes, int workers,
                                                      block_layout& where);
// The inverses (bands missing from a map are zeros).
std::vector<korvane::ndarray> idwtn_blocks(const korvane::band_view_map& bands,
                                           std::span<const korvane::wavelet* const> wavelets,
                                           std::span<const korvane::mode> modes, const std::vector<int>& axes,
                                           int workers, block_layout& where);
std::vector<korvane::ndarray> waverecn_blocks(const korvane::array_view& approx,
                                              const std::vector<korvane::band_view_map>& details,
                                              std::span<const korvane::wavelet* const> wavelets,
                                              std::span<const korvane::mode> modes, const std::vector<int>& axes,
                                              int workers, block_layout& where);

// The shape of one array's blocks laid side by side along `axis`.
std::vector<std::ptrdiff_t> joined_shape(const std::vector<const korvane::ndarray*>& parts, int axis);
// Lays every group's blocks (groups[g][b]: block b of array g) side by side
// into outs[g] (C-ordered, of the joined shape), block b on thread b.
void place_all(const std::vector<std::vector<const korvane::ndarray*>>& groups, const std::vector<double*>& outs,
               const block_layout& where);

}  // namespace korvane_py

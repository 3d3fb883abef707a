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

// One level over `axes` (normalised, distinct): {key: band}.
korvane::band_map dwtn_workers(const korvane::array_view& x, std::span<const korvane::wavelet* const> wavelets,
                               std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers);

// Its inverse (bands missing from the map are zeros; at least one present).
korvane::ndarray idwtn_workers(const korvane::band_view_map& bands,
                               std::span<const korvane::wavelet* const> wavelets,
                               std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers);

// `level` levels, as korvane::wavedecn gives them.
korvane::wavedecn_result wavedecn_workers(const korvane::array_view& x,
                                          std::span<const korvane::wavelet* const> wavelets,
                                          std::span<const korvane::mode> modes, int level,
                                          const std::vector<int>& axes, int workers);

// The inverse from the approximation (not absent) and the details, coarsest
// first; an approximation one longer than a level's details is cut to them.
korvane::ndarray waverecn_workers(const korvane::array_view& approx,
                                  const std::vector<korvane::band_view_map>& details,
                                  std::span<const korvane::wavelet* const> wavelets,
                                  std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers);

}  // namespace korvane_py

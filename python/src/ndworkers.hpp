// The n-D decimated transforms on several threads: each transformed axis is
// one pass of the library's single-axis transform, its lines shared out
// among the threads along another axis. A line's values do not depend on
// which thread or block computes it, so the results are the same for every
// thread count (and equal to the library's n-D call, which makes the same
// passes in the same order).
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

// The full binary tree of decimated steps shared by wavelet packets and
// wavelet trees, the additive costs of the best-basis search, the search
// itself and the synthesis from a basis. Plain arrays only: nothing here
// knows of records, keywords or printing.
//
// Node (j, p), j = 0..J, p = 0..2^j - 1; (0, 0) is the signal. Node (j, 2p)
// is the low-pass child of (j - 1, p) and (j, 2p + 1) its high-pass child
// ("natural" order: position p is not the frequency rank of the band).
// Every node of one level has the same length, so a level is stored as 2^j
// equal blocks side by side, positions in increasing order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kernels/conv_kernels.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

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

// Node lengths and storage offsets of a J-level tree over N samples, built
// with filters of L taps: each level applies dwt_band_length to the last.
TreeLayout tree_layout(int N, int L, Extension ext, int J);

// Every node of levels 1..J of the signal x (layout.lengths[0] values) into
// storage (layout.total values), one dwt_step per parent.
void tree_decompose(std::span<const double> x, const FilterBank& fb, Extension ext,
                    const TreeLayout& layout, std::span<double> storage);

// Additive information costs of a block of coefficients s:
//   shannon    -sum s^2 log s^2   (0 log 0 = 0)
//   logenergy   sum log s^2       (terms with s = 0 left out)
//   threshold   #{ |s| > p }
//   norm        sum |s|^p         (p >= 1)
enum class Cost { shannon, logenergy, threshold, norm };
double node_cost(std::span<const double> s, Cost cost, double p);

struct NodeId {
  int level;
  int position;
  friend bool operator==(const NodeId&, const NodeId&) = default;
};

// The best basis over a tree whose node costs are costs[j][p] (j = 0..J,
// 2^j entries each): bottom-up, a parent replaces its two children when its
// cost is not larger than the sum of their best costs. The nodes come in
// natural order, left to right across the tree.
std::vector<NodeId> best_basis(const std::vector<std::vector<double>>& costs);

// Rebuilds the signal (layout.lengths[0] values) from a basis in natural
// order whose coefficients lie one node after the other in coeffs. Each
// synthesis step keeps as many samples as the parent node holds.
void basis_rebuild(std::span<const NodeId> basis, std::span<const double> coeffs,
                   const FilterBank& fb, Extension ext, const TreeLayout& layout,
                   std::span<double> out);

}  // namespace korvane::detail

// The full binary tree of decimated steps shared by wavelet packets and
// wavelet trees, the additive costs of the best-basis search, the search
// itself and the synthesis from a basis. Plain arrays only: nothing here
// knows of records, keywords or printing.
//
// Node (j, p), j = 0..J, p = 0..2^j - 1; (0, 0) is the signal. Node (j, 2p)
// is the low-pass child of (j - 1, p) and (j, 2p + 1) its high-pass child
// ("natural" order: position p is not the frequency rank of the band).
// Every node of one level has the same length, so a level is stored as 2^j
// equal blocks side by side, positions in increasing order (TreeLayout).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/layout.hpp"
#include "core/types.hpp"
#include "kernels/conv_kernels.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

// Every node of levels 1..J of the signal x (layout.lengths[0] values) into
// storage (layout.total values), one dwt_step per parent.
void tree_decompose(std::span<const double> x, const FilterBank& fb, Extension ext,
                    const TreeLayout& layout, std::span<double> storage);

// Additive information costs of a block of coefficients s:
//   shannon    -sum s^2 log s^2   (0 log 0 = 0)
//   logenergy   sum log s^2       (terms with s = 0 left out)
//   threshold   #{ |s| > p }
//   norm        sum |s|^p         (p >= 1)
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

// A wavelet packet transform with best-basis selection (the C wpt_rec and
// the C++ korvane::packets). Checks refuse with the C texts.
class Packets {
 public:
  // Refuses N < 1, J outside 1 .. max_level(N) and bases beyond int, as wpt_init.
  Packets(const FilterBank& fb, int N, int J);

  // The extension of the next forward transform; drops an earlier basis.
  void set_extension(Extension e);
  // The cost of the next basis search; refuses "threshold" with p < 0 and
  // "norm" with p < 1 (or either with p not finite).
  void set_entropy(Cost cost, double p);
  // The full tree, then the best basis and its coefficients.
  void forward(const double* x);
  // Rebuilds N samples from the basis' coefficients; refused before forward.
  void inverse(double* out);

  int signal_length() const { return layout_.lengths[0]; }
  int levels() const { return layout_.levels; }
  Extension extension() const { return ext_; }
  Cost cost() const { return cost_; }
  double parameter() const { return p_; }
  const TreeLayout& layout() const { return layout_; }
  const std::vector<NodeId>& basis() const { return basis_; }
  const std::vector<int>& basis_levels() const { return basis_level_; }
  const std::vector<int>& basis_positions() const { return basis_position_; }
  std::vector<double>& coefficients() { return coefficients_; }
  // Node (j, p) of the full tree of the last forward transform (j = 0 is the signal).
  std::span<const double> node(int level, int position) const;
  const FilterBank& bank() const { return bank_; }

 private:
  void lay_out();

  FilterBank bank_;
  Extension ext_ = Extension::per;
  Cost cost_ = Cost::shannon;
  double p_ = 0.0;
  TreeLayout layout_;
  std::vector<double> signal_, tree_;
  std::vector<NodeId> basis_;
  std::vector<int> basis_level_, basis_position_;
  std::vector<double> coefficients_;
};

// The full wavelet tree (the C wtree_rec and the C++ korvane::tree).
class Tree {
 public:
  // Refuses as wtree_init.
  Tree(const FilterBank& fb, int N, int J);

  // The extension of the next decomposition; the coefficients return to zero.
  void set_extension(Extension e);
  void forward(const double* x);
  // Node lengths of a level (1 .. J) and the node (level, position);
  // `function` names the C function in the refusals.
  int node_length(int level) const;
  std::span<const double> node(int level, int position) const;

  int signal_length() const { return layout_.lengths[0]; }
  int levels() const { return layout_.levels; }
  Extension extension() const { return ext_; }
  const TreeLayout& layout() const { return layout_; }
  std::vector<double>& coefficients() { return coefficients_; }
  const std::vector<double>& coefficients() const { return coefficients_; }
  const FilterBank& bank() const { return bank_; }

 private:
  void lay_out();

  FilterBank bank_;
  Extension ext_ = Extension::sym;
  TreeLayout layout_;
  std::vector<double> coefficients_;
};

}  // namespace korvane::detail

/*
 * Splits a signal into a binary tree of wavelet packet nodes and, in Packets, rebuilds it from the
 * cheapest set of nodes that covers it. Packets::forward fills the tree, prices each node, lets
 * best_basis choose, and gathers the chosen nodes' values in natural order; inverse reads these
 * back in that same order. Basis, coefficients, layout and extension must therefore belong
 * together, so changing the extension drops the results and forward has to run again before
 * inverse. Tree holds the full decomposition alone, without a basis or an inverse.
 */
#include "transforms/packet_tree.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>

#include "core/messages.hpp"

namespace korvane::detail {

// Node p of a level splits into the low-pass child 2p and the high-pass child 2p + 1 of the next.
// Levels go in ascending order because each one reads the level just written; level 1 reads x
// itself.
void tree_decompose(std::span<const double> x, const FilterBank& fb, Extension ext,
                    const TreeLayout& layout, std::span<double> storage) {
  assert(x.size() == static_cast<std::size_t>(layout.lengths[0]) && storage.size() >= layout.total);
  std::vector<double> scratch;
  for (int j = 1; j <= layout.levels; ++j) {
    for (int p = 0; p < (1 << (j - 1)); ++p) {
      const std::span<const double> parent =
          j == 1 ? x : layout.node(std::span<const double>(storage), j - 1, p);
      dwt_step(parent, fb.dec_lo, fb.dec_hi, ext, layout.node(storage, j, 2 * p),
               layout.node(storage, j, 2 * p + 1), scratch);
    }
  }
}

// Each cost is a plain sum over the values, neither normalised nor rooted. best_basis depends on
// this, since it compares a parent's cost with the sum of its children's costs.
double node_cost(std::span<const double> s, Cost cost, double p) {
  double sum = 0.0;
  switch (cost) {
    case Cost::shannon:
      for (double v : s) {
        const double e = v * v;
        // A zero value adds nothing; without the test 0 log 0 would turn the whole sum into NaN. A
        // value of 0.5 has e = 0.25 and adds 0.347.
        if (e > 0.0) sum -= e * std::log(e);
      }
      break;
    case Cost::logenergy:
      for (double v : s) {
        const double e = v * v;
        // Zeros are skipped here as well, since a single log 0 would make the cost minus infinity.
        if (e > 0.0) sum += std::log(e);
      }
      break;
    case Cost::threshold:
      for (double v : s)
        if (std::fabs(v) > p) sum += 1.0;
      break;
    case Cost::norm:
      if (p == 1.0) {
        for (double v : s) sum += std::fabs(v);
      } else if (p == 2.0) {
        for (double v : s) sum += v * v;
      } else {
        for (double v : s) sum += std::pow(std::fabs(v), p);
      }
      break;
  }
  return sum;
}

// Works from the deepest level up to find the least cost of each subtree, then walks down from the
// root and stops at the first kept node on each path. costs[j] must hold 2^j values.
std::vector<NodeId> best_basis(const std::vector<std::vector<double>>& costs) {
  const int J = static_cast<int>(costs.size()) - 1;
  assert(J >= 0);
  // best[j][p]: the least cost of any basis of the subtree under (j, p);
  // keep[j][p]: that least cost is the node's own.
  std::vector<std::vector<double>> best(costs.size());
  std::vector<std::vector<char>> keep(costs.size());
  best[static_cast<std::size_t>(J)] = costs[static_cast<std::size_t>(J)];
  // The deepest nodes have no children to compare with, so they are all kept; this also guarantees
  // that the walk down ends.
  keep[static_cast<std::size_t>(J)].assign(costs[static_cast<std::size_t>(J)].size(), 1);
  for (int j = J - 1; j >= 0; --j) {
    const auto uj = static_cast<std::size_t>(j);
    const auto& below = best[uj + 1];
    best[uj].resize(costs[uj].size());
    keep[uj].resize(costs[uj].size());
    for (std::size_t p = 0; p < costs[uj].size(); ++p) {
      const double children = below[2 * p] + below[2 * p + 1];
      // A tie goes to the parent, which gives fewer nodes: a parent of cost 5 over children of 2
      // and 3 is kept.
      const bool parent = costs[uj][p] <= children;
      keep[uj][p] = parent ? 1 : 0;
      best[uj][p] = parent ? costs[uj][p] : children;
    }
  }
  // Depth-first, low-pass child first: the basis in natural order.
  std::vector<NodeId> basis, stack{{0, 0}};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    if (keep[static_cast<std::size_t>(n.level)][static_cast<std::size_t>(n.position)]) {
      basis.push_back(n);
    } else {
      // The stack hands back the last node pushed, so the high-pass child goes in first.
      stack.push_back({n.level + 1, 2 * n.position + 1});
      stack.push_back({n.level + 1, 2 * n.position});
    }
  }
  return basis;
}

namespace {

// Synthesis of one subtree from the basis nodes that cover it, consumed in
// natural order.
class Rebuilder {
 public:
  // Only views and references are held, so the arguments must outlive the object. The cursors
  // next_ and offset_ run on through the whole recursion and are not reset, so one object serves
  // one rebuild.
  Rebuilder(std::span<const NodeId> basis, std::span<const double> coeffs, const FilterBank& fb,
            Extension ext, const TreeLayout& layout)
      : basis_(basis), coeffs_(coeffs), fb_(fb), ext_(ext), layout_(layout) {}

  // Writes node (j, p), layout.lengths[j] values, into out.
  void build(int j, int p, std::span<double> out) {
    assert(next_ < basis_.size());
    const NodeId& b = basis_[next_];
    // The recursion visits nodes in the order best_basis lists them, so the next basis node is
    // either this one or a descendant of it.
    if (b.level == j) {
      assert(b.position == p);
      std::copy_n(coeffs_.begin() + static_cast<std::ptrdiff_t>(offset_), out.size(), out.begin());
      offset_ += out.size();
      ++next_;
      return;
    }
    const auto n = static_cast<std::size_t>(layout_.lengths[static_cast<std::size_t>(j) + 1]);
    // Each call needs its own bands, because a is still waiting while the recursion for d runs.
    // scratch_ can be shared, as it is used only after both children are complete.
    std::vector<double> bands(2 * n);
    const std::span<double> a(bands.data(), n), d(bands.data() + n, n);
    // The low-pass child must come first, because both calls advance the same cursors.
    build(j + 1, 2 * p, a);
    build(j + 1, 2 * p + 1, d);
    idwt_step(a, d, fb_.rec_lo, fb_.rec_hi, ext_, out, scratch_);
  }

 private:
  std::span<const NodeId> basis_;
  std::span<const double> coeffs_;
  const FilterBank& fb_;
  Extension ext_;
  const TreeLayout& layout_;
  std::size_t next_ = 0, offset_ = 0;
  std::vector<double> scratch_;
};

}  // namespace

void basis_rebuild(std::span<const NodeId> basis, std::span<const double> coeffs,
                   const FilterBank& fb, Extension ext, const TreeLayout& layout,
                   std::span<double> out) {
  assert(out.size() == static_cast<std::size_t>(layout.lengths[0]));
  Rebuilder(basis, coeffs, fb, ext, layout).build(0, 0, out);
}

namespace {

void check_tree_size(int N, int J) {
  // The length is tested first so that max_level is asked only about a positive N.
  if (N < 1) refuse(msg::signal_length, N);
  const int limit = max_level(N);
  if (J < 1 || J > limit) refuse(msg::tree_levels, N, limit, J);
}

}  // namespace

Packets::Packets(const FilterBank& fb, int N, int J) : bank_(fb) {
  check_tree_size(N, J);
  // lay_out reads N and J back out of layout_, so both are set before the call.
  layout_.levels = J;
  layout_.lengths.assign(1, N);
  lay_out();
}

void Packets::lay_out() {
  const int N = layout_.lengths[0], J = layout_.levels;
  TreeLayout layout = tree_layout(N, bank_.length(), ext_, J);
  // No basis holds more values than the deepest level.
  if (layout.level_size(J) > static_cast<std::size_t>(INT_MAX)) refuse(msg::vector_too_large, J, N);
  // Members change only from here on, so a refusal above leaves the former layout and results
  // intact. The results are then dropped because they were made for the old node lengths.
  layout_ = std::move(layout);
  basis_.clear();
  basis_level_.clear();
  basis_position_.clear();
  coefficients_.clear();
  tree_.clear();
  signal_.clear();
}

void Packets::set_extension(Extension e) {
  const Extension before = ext_;
  // lay_out reads ext_, so the new value goes in first and is put back if the layout is refused.
  ext_ = e;
  try {
    lay_out();
  } catch (...) {
    ext_ = before;
    throw;
  }
}

// The present basis stays as it is; the new cost counts from the next forward.
void Packets::set_entropy(Cost cost, double p) {
  if (cost == Cost::threshold && !(std::isfinite(p) && p >= 0.0)) refuse(msg::threshold_entropy, p);
  if (cost == Cost::norm && !(std::isfinite(p) && p >= 1.0)) refuse(msg::norm_entropy, p);
  cost_ = cost;
  p_ = p;
}

void Packets::forward(const double* x) {
  const TreeLayout& t = layout_;
  const int J = t.levels;
  // The copy serves as node (0, 0), which the tree storage does not supply, and is the source of
  // the coefficients when the root itself is the basis.
  signal_.assign(x, x + t.lengths[0]);
  tree_.assign(t.total, 0.0);
  tree_decompose(signal_, bank_, ext_, t, tree_);

  std::vector<std::vector<double>> costs(static_cast<std::size_t>(J) + 1);
  costs[0] = {node_cost(signal_, cost_, p_)};
  for (int j = 1; j <= J; ++j) {
    auto& level = costs[static_cast<std::size_t>(j)];
    level.resize(std::size_t{1} << j);
    for (int q = 0; q < (1 << j); ++q) level[static_cast<std::size_t>(q)] = node_cost(node(j, q), cost_, p_);
  }
  basis_ = best_basis(costs);

  basis_level_.resize(basis_.size());
  basis_position_.resize(basis_.size());
  std::size_t count = 0;
  // Nodes of different levels differ in length, so the total is summed first: a basis of (1, 0),
  // (2, 2), (2, 3) needs lengths[1] + 2 lengths[2] values.
  for (const NodeId& n : basis_) count += static_cast<std::size_t>(t.lengths[static_cast<std::size_t>(n.level)]);
  coefficients_.resize(count);
  auto dst = coefficients_.begin();
  for (std::size_t i = 0; i < basis_.size(); ++i) {
    const NodeId n = basis_[i];
    basis_level_[i] = n.level;
    basis_position_[i] = n.position;
    const std::span<const double> src = node(n.level, n.position);
    dst = std::copy(src.begin(), src.end(), dst);
  }
}

std::span<const double> Packets::node(int level, int position) const {
  if (level == 0) return signal_;
  return layout_.node(std::span<const double>(tree_), level, position);
}

void Packets::inverse(double* out) {
  // The basis is empty until forward has run, and again after each change of extension. The
  // rebuild uses coefficients_, not the tree.
  if (basis_.empty()) refuse(msg::no_basis);
  basis_rebuild(basis_, coefficients_, bank_, ext_, layout_, {out, static_cast<std::size_t>(layout_.lengths[0])});
}

Tree::Tree(const FilterBank& fb, int N, int J) : bank_(fb) {
  check_tree_size(N, J);
  layout_.levels = J;
  layout_.lengths.assign(1, N);
  lay_out();
}

void Tree::lay_out() {
  const int N = layout_.lengths[0], J = layout_.levels;
  TreeLayout layout = tree_layout(N, bank_.length(), ext_, J);
  // The limit applies to all levels together, since the whole tree is kept as one coefficient
  // vector.
  if (layout.total > static_cast<std::size_t>(INT_MAX)) refuse(msg::vector_too_large, J, N);
  // Allocated before any member changes, so a failed allocation leaves the old tree whole.
  std::vector<double> coefficients(layout.total, 0.0);
  layout_ = std::move(layout);
  coefficients_ = std::move(coefficients);
}

// On success the coefficients are all zero until the next forward; on failure the old extension
// returns with its coefficients.
void Tree::set_extension(Extension e) {
  const Extension before = ext_;
  ext_ = e;
  try {
    lay_out();
  } catch (...) {
    ext_ = before;
    throw;
  }
}

void Tree::forward(const double* x) {
  tree_decompose({x, static_cast<std::size_t>(layout_.lengths[0])}, bank_, ext_, layout_, coefficients_);
}

int Tree::node_length(int level) const {
  if (level < 1 || level > layout_.levels) refuse(msg::level_outside, level, layout_.levels);
  return layout_.lengths[static_cast<std::size_t>(level)];
}

std::span<const double> Tree::node(int level, int position) const {
  // Called only for its refusal of a bad level, which must come before the shift below uses it.
  // Level 0 is refused too.
  node_length(level);
  // Level 3 has the positions 0 to 7.
  const int last = (1 << level) - 1;
  if (position < 0 || position > last) refuse(msg::node_position, position, last, level);
  return layout_.node(std::span<const double>(coefficients_), level, position);
}

}  // namespace korvane::detail

#include "transforms/packet_tree.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace korvane::detail {

TreeLayout tree_layout(int N, int L, Extension ext, int J) {
  TreeLayout t;
  t.levels = J;
  t.lengths.assign(static_cast<std::size_t>(J) + 1, N);
  t.offsets.assign(static_cast<std::size_t>(J) + 1, 0);
  for (int j = 1; j <= J; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    t.lengths[uj] = dwt_band_length(t.lengths[uj - 1], L, ext);
    t.offsets[uj] = t.total;
    t.total += t.level_size(j);
  }
  return t;
}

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

double node_cost(std::span<const double> s, Cost cost, double p) {
  double sum = 0.0;
  switch (cost) {
    case Cost::shannon:
      for (double v : s) {
        const double e = v * v;
        if (e > 0.0) sum -= e * std::log(e);
      }
      break;
    case Cost::logenergy:
      for (double v : s) {
        const double e = v * v;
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

std::vector<NodeId> best_basis(const std::vector<std::vector<double>>& costs) {
  const int J = static_cast<int>(costs.size()) - 1;
  assert(J >= 0);
  // best[j][p]: the least cost of any basis of the subtree under (j, p);
  // keep[j][p]: that least cost is the node's own.
  std::vector<std::vector<double>> best(costs.size());
  std::vector<std::vector<char>> keep(costs.size());
  best[static_cast<std::size_t>(J)] = costs[static_cast<std::size_t>(J)];
  keep[static_cast<std::size_t>(J)].assign(costs[static_cast<std::size_t>(J)].size(), 1);
  for (int j = J - 1; j >= 0; --j) {
    const auto uj = static_cast<std::size_t>(j);
    const auto& below = best[uj + 1];
    best[uj].resize(costs[uj].size());
    keep[uj].resize(costs[uj].size());
    for (std::size_t p = 0; p < costs[uj].size(); ++p) {
      const double children = below[2 * p] + below[2 * p + 1];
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
  Rebuilder(std::span<const NodeId> basis, std::span<const double> coeffs, const FilterBank& fb,
            Extension ext, const TreeLayout& layout)
      : basis_(basis), coeffs_(coeffs), fb_(fb), ext_(ext), layout_(layout) {}

  // Writes node (j, p), layout.lengths[j] values, into out.
  void build(int j, int p, std::span<double> out) {
    assert(next_ < basis_.size());
    const NodeId& b = basis_[next_];
    if (b.level == j) {
      assert(b.position == p);
      std::copy_n(coeffs_.begin() + static_cast<std::ptrdiff_t>(offset_), out.size(), out.begin());
      offset_ += out.size();
      ++next_;
      return;
    }
    const auto n = static_cast<std::size_t>(layout_.lengths[static_cast<std::size_t>(j) + 1]);
    std::vector<double> bands(2 * n);
    const std::span<double> a(bands.data(), n), d(bands.data() + n, n);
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

}  // namespace korvane::detail

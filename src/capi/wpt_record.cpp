// wpt_rec: the wavelet packet transform record with best-basis selection,
// and its C entry points.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>
#include "transforms/packet_tree.hpp"
#include "core/refusal.hpp"

using namespace korvane::detail;

struct korvane_wpt_state {
  FilterBank bank;
  Extension ext = Extension::per;
  Cost cost = Cost::shannon;
  TreeLayout layout;
  std::vector<NodeId> basis;
  std::vector<int> basis_level, basis_position;
  std::vector<double> coefficients;

  explicit korvane_wpt_state(const wave_rec& w) : bank(w) {}
};

namespace {

const char* cost_name(Cost c) {
  switch (c) {
    case Cost::shannon: return "shannon";
    case Cost::logenergy: return "logenergy";
    case Cost::threshold: return "threshold";
    case Cost::norm: return "norm";
  }
  return "";
}

// Node lengths for the record's extension; any earlier basis is dropped.
void refresh_layout(wpt_rec* wpt, const char* function) {
  auto& s = *wpt->state;
  s.layout = tree_layout(wpt->signal_length, s.bank.length(), s.ext, wpt->levels);
  // No basis holds more values than the deepest level.
  if (s.layout.level_size(wpt->levels) > static_cast<std::size_t>(INT_MAX))
    refuse("%s: %d levels of %d samples do not fit one coefficient vector", function, wpt->levels,
           wpt->signal_length);
  s.basis.clear();
  s.basis_level.clear();
  s.basis_position.clear();
  s.coefficients.clear();
  wpt->level_lengths = s.layout.lengths.data();
  wpt->basis_nodes = 0;
  wpt->basis_level = nullptr;
  wpt->basis_position = nullptr;
  wpt->output_length = 0;
  wpt->coefficients = nullptr;
  std::snprintf(wpt->extension, sizeof wpt->extension, "%s", s.ext == Extension::sym ? "sym" : "per");
}

}  // namespace

extern "C" wpt_rec* wpt_init(const wave_rec* wave, int N, int J) {
  return c_entry("wpt_init", [&]() -> wpt_rec* {
    if (wave == nullptr) refuse("wpt_init: no wavelet");
    if (N < 1) refuse("wpt_init: the signal length must be at least 1, got %d", N);
    const int limit = wt_max_level("dwt", N);
    if (J < 1 || J > limit) refuse("wpt_init: %d samples take 1 to %d levels, got %d", N, limit, J);
    auto* wpt = new wpt_rec{};
    wpt->signal_length = N;
    wpt->levels = J;
    wpt->entropy_parameter = 0.0;
    std::snprintf(wpt->wavelet, sizeof wpt->wavelet, "%s", wave->name);
    std::snprintf(wpt->entropy, sizeof wpt->entropy, "%s", cost_name(Cost::shannon));
    wpt->state = new korvane_wpt_state(*wave);
    refresh_layout(wpt, "wpt_init");
    return wpt;
  });
}

extern "C" void setDWPTExtension(wpt_rec* wpt, const char* extension) {
  c_entry("setDWPTExtension", [&] {
    const std::string_view e = extension ? extension : "";
    Extension ext;
    if (e == "per") ext = Extension::per;
    else if (e == "sym") ext = Extension::sym;
    else refuse("setDWPTExtension: extension \"%.32s\" is not one of per, sym", extension ? extension : "");
    wpt->state->ext = ext;
    refresh_layout(wpt, "setDWPTExtension");
  });
}

extern "C" void setDWPTEntropy(wpt_rec* wpt, const char* entropy, double p) {
  c_entry("setDWPTEntropy", [&] {
    const std::string_view e = entropy ? entropy : "";
    Cost cost;
    if (e == "shannon") cost = Cost::shannon;
    else if (e == "logenergy") cost = Cost::logenergy;
    else if (e == "threshold") cost = Cost::threshold;
    else if (e == "norm") cost = Cost::norm;
    else
      refuse("setDWPTEntropy: entropy \"%.32s\" is not one of shannon, logenergy, threshold, norm",
             entropy ? entropy : "");
    if (cost == Cost::threshold && !(std::isfinite(p) && p >= 0.0))
      refuse("setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got %g", p);
    if (cost == Cost::norm && !(std::isfinite(p) && p >= 1.0))
      refuse("setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got %g", p);
    wpt->state->cost = cost;
    wpt->entropy_parameter = p;
    std::snprintf(wpt->entropy, sizeof wpt->entropy, "%s", cost_name(cost));
  });
}

extern "C" void dwpt(wpt_rec* wpt, const double* signal) {
  c_entry("dwpt", [&] {
    auto& s = *wpt->state;
    const TreeLayout& t = s.layout;
    const int J = wpt->levels;
    const std::span<const double> x(signal, static_cast<std::size_t>(wpt->signal_length));
    std::vector<double> tree(t.total);
    tree_decompose(x, s.bank, s.ext, t, tree);

    const double p = wpt->entropy_parameter;
    std::vector<std::vector<double>> costs(static_cast<std::size_t>(J) + 1);
    costs[0] = {node_cost(x, s.cost, p)};
    for (int j = 1; j <= J; ++j) {
      auto& level = costs[static_cast<std::size_t>(j)];
      level.resize(std::size_t{1} << j);
      for (int q = 0; q < (1 << j); ++q)
        level[static_cast<std::size_t>(q)] = node_cost(t.node(std::span<const double>(tree), j, q), s.cost, p);
    }
    s.basis = best_basis(costs);

    s.basis_level.resize(s.basis.size());
    s.basis_position.resize(s.basis.size());
    std::size_t count = 0;
    for (const NodeId& n : s.basis) count += static_cast<std::size_t>(t.lengths[static_cast<std::size_t>(n.level)]);
    s.coefficients.resize(count);
    auto dst = s.coefficients.begin();
    for (std::size_t i = 0; i < s.basis.size(); ++i) {
      const NodeId n = s.basis[i];
      s.basis_level[i] = n.level;
      s.basis_position[i] = n.position;
      const std::span<const double> src =
          n.level == 0 ? x : t.node(std::span<const double>(tree), n.level, n.position);
      dst = std::copy(src.begin(), src.end(), dst);
    }
    wpt->basis_nodes = static_cast<int>(s.basis.size());
    wpt->basis_level = s.basis_level.data();
    wpt->basis_position = s.basis_position.data();
    wpt->output_length = static_cast<int>(count);
    wpt->coefficients = s.coefficients.data();
  });
}

extern "C" void idwpt(wpt_rec* wpt, double* out) {
  c_entry("idwpt", [&] {
    auto& s = *wpt->state;
    if (s.basis.empty()) refuse("idwpt: there is no basis to rebuild from; run dwpt first");
    basis_rebuild(s.basis, s.coefficients, s.bank, s.ext, s.layout,
                  {out, static_cast<std::size_t>(wpt->signal_length)});
  });
}

extern "C" void wpt_summary(const wpt_rec* wpt) {
  const auto& s = *wpt->state;
  const int J = wpt->levels;
  std::printf("Wavelet packet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", wpt->wavelet, s.bank.length());
  std::printf("  Extension        %s\n", wpt->extension);
  std::printf("  Entropy          %s (parameter %g)\n", wpt->entropy, wpt->entropy_parameter);
  std::printf("  Signal length    %d\n", wpt->signal_length);
  std::printf("  Levels           %d\n", J);
  std::printf("  Node lengths     L0 %d", wpt->signal_length);
  for (int j = 1; j <= J; ++j) std::printf("  L%d %d", j, s.layout.lengths[static_cast<std::size_t>(j)]);
  std::printf("\n");
  if (s.basis.empty()) {
    std::printf("  Best basis       none yet (dwpt has not run)\n");
    return;
  }
  std::printf("  Best basis       %d nodes, %d coefficients\n", wpt->basis_nodes, wpt->output_length);
  std::printf("    (level, position)  length\n");
  for (const NodeId& n : s.basis)
    std::printf("    (%d, %d)  %d\n", n.level, n.position, s.layout.lengths[static_cast<std::size_t>(n.level)]);
}

extern "C" void wpt_free(wpt_rec* wpt) {
  if (wpt == nullptr) return;
  delete wpt->state;
  delete wpt;
}

// wtree_rec: the wavelet tree record (every node of a full decomposition)
// and its C entry points.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>
#include "transforms/packet_tree.hpp"
#include "core/refusal.hpp"

using namespace korvane::detail;

struct korvane_wtree_state {
  FilterBank bank;
  Extension ext = Extension::sym;
  TreeLayout layout;
  std::vector<double> coefficients;

  explicit korvane_wtree_state(const wave_rec& w) : bank(w) {}
};

namespace {

// Node lengths and a zeroed coefficient vector for the record's extension.
void refresh_layout(wtree_rec* wt, const char* function) {
  auto& s = *wt->state;
  s.layout = tree_layout(wt->signal_length, s.bank.length(), s.ext, wt->levels);
  if (s.layout.total > static_cast<std::size_t>(INT_MAX))
    refuse("%s: %d levels of %d samples do not fit one coefficient vector", function, wt->levels,
           wt->signal_length);
  s.coefficients.assign(s.layout.total, 0.0);
  wt->node_lengths = s.layout.lengths.data();
  wt->output_length = static_cast<int>(s.layout.total);
  wt->coefficients = s.coefficients.data();
  std::snprintf(wt->extension, sizeof wt->extension, "%s", s.ext == Extension::sym ? "sym" : "per");
}

void check_level(const wtree_rec* wt, int level, const char* function) {
  if (level < 1 || level > wt->levels)
    refuse("%s: level %d is outside 1 to %d", function, level, wt->levels);
}

}  // namespace

extern "C" wtree_rec* wtree_init(const wave_rec* wave, int N, int J) {
  return c_entry("wtree_init", [&]() -> wtree_rec* {
    if (wave == nullptr) refuse("wtree_init: no wavelet");
    if (N < 1) refuse("wtree_init: the signal length must be at least 1, got %d", N);
    const int limit = wt_max_level("dwt", N);
    if (J < 1 || J > limit) refuse("wtree_init: %d samples take 1 to %d levels, got %d", N, limit, J);
    auto* wt = new wtree_rec{};
    wt->signal_length = N;
    wt->levels = J;
    wt->nodes = static_cast<int>((1LL << (J + 1)) - 2);
    std::snprintf(wt->wavelet, sizeof wt->wavelet, "%s", wave->name);
    wt->state = new korvane_wtree_state(*wave);
    refresh_layout(wt, "wtree_init");
    return wt;
  });
}

extern "C" void setWTREEExtension(wtree_rec* wt, const char* extension) {
  c_entry("setWTREEExtension", [&] {
    const std::string_view e = extension ? extension : "";
    Extension ext;
    if (e == "sym") ext = Extension::sym;
    else if (e == "per") ext = Extension::per;
    else refuse("setWTREEExtension: extension \"%.32s\" is not one of sym, per", extension ? extension : "");
    wt->state->ext = ext;
    refresh_layout(wt, "setWTREEExtension");
  });
}

extern "C" void wtree(wtree_rec* wt, const double* signal) {
  c_entry("wtree", [&] {
    auto& s = *wt->state;
    tree_decompose({signal, static_cast<std::size_t>(wt->signal_length)}, s.bank, s.ext, s.layout,
                   s.coefficients);
  });
}

extern "C" int getWTREENodelength(wtree_rec* wt, int level) {
  return c_entry("getWTREENodelength", [&] {
    check_level(wt, level, "getWTREENodelength");
    return wt->state->layout.lengths[static_cast<std::size_t>(level)];
  });
}

extern "C" void getWTREECoeffs(wtree_rec* wt, int level, int position, double* out, int length) {
  c_entry("getWTREECoeffs", [&] {
    check_level(wt, level, "getWTREECoeffs");
    const int last = (1 << level) - 1;
    if (position < 0 || position > last)
      refuse("getWTREECoeffs: position %d is outside 0 to %d on level %d", position, last, level);
    const auto& s = *wt->state;
    const int n = s.layout.lengths[static_cast<std::size_t>(level)];
    if (length != n)
      refuse("getWTREECoeffs: nodes of level %d hold %d coefficients, not %d", level, n, length);
    const auto node = s.layout.node(std::span<const double>(s.coefficients), level, position);
    std::copy(node.begin(), node.end(), out);
  });
}

extern "C" void wtree_summary(const wtree_rec* wt) {
  const auto& s = *wt->state;
  std::printf("Wavelet tree\n");
  std::printf("  Wavelet          %s (filter length %d)\n", wt->wavelet, s.bank.length());
  std::printf("  Extension        %s\n", wt->extension);
  std::printf("  Signal length    %d\n", wt->signal_length);
  std::printf("  Levels           %d\n", wt->levels);
  for (int j = 1; j <= wt->levels; ++j)
    std::printf("  Level %-2d         %lld nodes of %d coefficients, positions 0 to %lld\n", j, 1LL << j,
                s.layout.lengths[static_cast<std::size_t>(j)], (1LL << j) - 1);
  std::printf("  Nodes            %d\n", wt->nodes);
  std::printf("  Output length    %d\n", wt->output_length);
}

extern "C" void wtree_free(wtree_rec* wt) {
  if (wt == nullptr) return;
  delete wt->state;
  delete wt;
}

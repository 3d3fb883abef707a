// wtree_rec: the wavelet tree record (every node of a full decomposition)
// and its C entry points. The public fields are copies of the private state.
#include <algorithm>
#include <cstdio>
#include <new>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/packet_tree.hpp"

using namespace korvane::detail;

// Wraps a full wavelet tree, in which both halves of every split are split again, in a C record.
// wtree fills the coefficients of all nodes, and getWTREECoeffs then copies out one node by level
// and position; getWTREENodelength tells the caller what length to pass. publish runs after
// creation and after a change of extension, and its pointers lead into the private tree, so they
// end with wtree_free.
struct korvane_wtree_state {
  Tree t;
};

namespace {

void publish(wtree_rec* wt) {
  Tree& t = wt->state->t;
  wt->signal_length = t.signal_length();
  wt->levels = t.levels();
  wt->node_lengths = const_cast<int*>(t.layout().lengths.data());
  // Level j has 2^j nodes, and levels 1 to J add up to 2^(J+1) - 2: for J = 3 that is 2 + 4 + 8 =
  // 14. The signal at the root is not counted.
  wt->nodes = static_cast<int>((1LL << (t.levels() + 1)) - 2);
  wt->output_length = static_cast<int>(t.coefficients().size());
  wt->coefficients = t.coefficients().data();
  set_text(wt->wavelet, t.bank().name.c_str());
  set_text(wt->extension, name_of(t.extension()));
}

Tree& record(wtree_rec* wt, const char* function) {
  if (wt == nullptr) refuse_as(function, msg::no_record);
  return wt->state->t;
}

}  // namespace

extern "C" wtree_rec* wtree_init(const wave_rec* wave, int N, int J) {
  return c_entry("wtree_init", static_cast<wtree_rec*>(nullptr), [&]() -> wtree_rec* {
    if (wave == nullptr) refuse_as("wtree_init", msg::no_wavelet);
    auto* wt = new_record<wtree_rec>([&] { return new korvane_wtree_state{Tree(filter_bank_of(*wave), N, J)}; });
    publish(wt);
    return wt;
  });
}

extern "C" void setWTREEExtension(wtree_rec* wt, const char* extension) {
  c_entry("setWTREEExtension", [&] {
    const Extension e = expect_extension(keyword(extension));
    record(wt, "setWTREEExtension").set_extension(e);
    publish(wt);
  });
}

extern "C" void wtree(wtree_rec* wt, const double* signal) {
  // No publish follows, so the public coefficients pointer relies on forward keeping the same
  // storage.
  c_entry("wtree", [&] { record(wt, "wtree").forward(signal); });
}

extern "C" int getWTREENodelength(wtree_rec* wt, int level) {
  return c_entry("getWTREENodelength", 0,
                 [&] { return record(wt, "getWTREENodelength").node_length(level); });
}

extern "C" void getWTREECoeffs(wtree_rec* wt, int level, int position, double* out, int length) {
  c_entry("getWTREECoeffs", [&] {
    const auto node = record(wt, "getWTREECoeffs").node(level, position);
    // The length must match exactly; a shorter one is refused too, unlike in getDWTAppx, which
    // accepts a prefix. Nothing is copied before this check.
    if (length != static_cast<int>(node.size())) refuse_as("getWTREECoeffs", msg::node_length, level, static_cast<int>(node.size()), length);
    std::copy(node.begin(), node.end(), out);
  });
}

extern "C" void wtree_summary(const wtree_rec* wt) {
  if (wt == nullptr) return;
  const Tree& t = wt->state->t;
  std::printf("Wavelet tree\n");
  std::printf("  Wavelet          %s (filter length %d)\n", t.bank().name.c_str(), t.bank().length());
  std::printf("  Extension        %s\n", name_of(t.extension()));
  std::printf("  Signal length    %d\n", t.signal_length());
  std::printf("  Levels           %d\n", t.levels());
  // Positions count from 0, so level 3 is listed with 8 nodes at positions 0 to 7.
  for (int j = 1; j <= t.levels(); ++j)
    std::printf("  Level %-2d         %lld nodes of %d coefficients, positions 0 to %lld\n", j, 1LL << j,
                t.layout().lengths[static_cast<std::size_t>(j)], (1LL << j) - 1);
  std::printf("  Nodes            %lld\n", (1LL << (t.levels() + 1)) - 2);
  std::printf("  Output length    %d\n", static_cast<int>(t.coefficients().size()));
}

extern "C" void wtree_free(wtree_rec* wt) {
  if (wt == nullptr) return;
  // The state is deleted before the record that holds the one pointer to it.
  delete wt->state;
  delete wt;
}

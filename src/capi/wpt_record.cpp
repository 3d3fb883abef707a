// wpt_rec: the wavelet packet record with best-basis selection, and its C
// entry points. The public fields are copies of the private state.
#include <cstdio>
#include <new>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/packet_tree.hpp"

using namespace korvane::detail;

// Wraps a wavelet packet transform in a C record. Each entry point finds the private Packets
// object through record, calls it, and, if the call changes settings or coefficients, runs publish
// to refresh the public fields. dwpt produces the best basis and its coefficients; until a basis
// exists the related public pointers are null. Pointer fields lead into the private vectors, so
// they are valid only until the next changing call or wpt_free.
struct korvane_wpt_state {
  Packets t;
};

namespace {

void publish(wpt_rec* wpt) {
  Packets& t = wpt->state->t;
  wpt->signal_length = t.signal_length();
  wpt->levels = t.levels();
  // The const is cast away to fit the public field's type. Writing through this pointer would
  // alter the private layout.
  wpt->level_lengths = const_cast<int*>(t.layout().lengths.data());
  // An empty basis means there is no result to show, so the basis arrays and the coefficients are
  // published as null, with basis_nodes at 0.
  const bool basis = !t.basis().empty();
  wpt->basis_nodes = static_cast<int>(t.basis().size());
  wpt->basis_level = basis ? const_cast<int*>(t.basis_levels().data()) : nullptr;
  wpt->basis_position = basis ? const_cast<int*>(t.basis_positions().data()) : nullptr;
  wpt->output_length = static_cast<int>(t.coefficients().size());
  wpt->coefficients = basis ? t.coefficients().data() : nullptr;
  wpt->entropy_parameter = t.parameter();
  set_text(wpt->wavelet, t.bank().name.c_str());
  set_text(wpt->extension, name_of(t.extension()));
  set_text(wpt->entropy, name_of(t.cost()));
}

Packets& record(wpt_rec* wpt, const char* function) {
  if (wpt == nullptr) refuse_as(function, msg::no_record);
  return wpt->state->t;
}

}  // namespace

extern "C" wpt_rec* wpt_init(const wave_rec* wave, int N, int J) {
  return c_entry("wpt_init", static_cast<wpt_rec*>(nullptr), [&]() -> wpt_rec* {
    if (wave == nullptr) refuse_as("wpt_init", msg::no_wavelet);
    auto* wpt = new_record<wpt_rec>([&] { return new korvane_wpt_state{Packets(filter_bank_of(*wave), N, J)}; });
    publish(wpt);
    return wpt;
  });
}

extern "C" void setDWPTExtension(wpt_rec* wpt, const char* extension) {
  c_entry("setDWPTExtension", [&] {
    const auto e = parse_extension(keyword(extension));
    // The keyword is checked before the record is looked up, so a bad word is reported even when
    // wpt is null.
    if (!e) refuse_keyword("extension", keyword(extension), "per, sym");
    record(wpt, "setDWPTExtension").set_extension(*e);
    publish(wpt);
  });
}

extern "C" void setDWPTEntropy(wpt_rec* wpt, const char* entropy, double p) {
  c_entry("setDWPTEntropy", [&] {
    const Cost cost = expect_cost(keyword(entropy));
    record(wpt, "setDWPTEntropy").set_entropy(cost, p);
    publish(wpt);
  });
}

extern "C" void dwpt(wpt_rec* wpt, const double* signal) {
  c_entry("dwpt", [&] {
    record(wpt, "dwpt").forward(signal);
    publish(wpt);
  });
}

extern "C" void idwpt(wpt_rec* wpt, double* out) {
  // The reconstruction goes to the caller's array, and the public fields are left as they are.
  c_entry("idwpt", [&] { record(wpt, "idwpt").inverse(out); });
}

extern "C" void wpt_summary(const wpt_rec* wpt) {
  if (wpt == nullptr) return;
  const Packets& t = wpt->state->t;
  const int J = t.levels();
  const auto& lengths = t.layout().lengths;
  std::printf("Wavelet packet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", t.bank().name.c_str(), t.bank().length());
  std::printf("  Extension        %s\n", name_of(t.extension()));
  std::printf("  Entropy          %s (parameter %g)\n", name_of(t.cost()), t.parameter());
  std::printf("  Signal length    %d\n", t.signal_length());
  std::printf("  Levels           %d\n", J);
  // Level 0 is the signal itself, so its length is taken from signal_length and the loop over
  // lengths starts at level 1.
  std::printf("  Node lengths     L0 %d", t.signal_length());
  for (int j = 1; j <= J; ++j) std::printf("  L%d %d", j, lengths[static_cast<std::size_t>(j)]);
  std::printf("\n");
  if (t.basis().empty()) {
    std::printf("  Best basis       none yet (dwpt has not run)\n");
    return;
  }
  std::printf("  Best basis       %d nodes, %d coefficients\n", static_cast<int>(t.basis().size()),
              wpt->output_length);
  std::printf("    (level, position)  length\n");
  // Nodes of one level share one length, so the level alone indexes lengths; the position does not
  // matter.
  for (const NodeId& n : t.basis())
    std::printf("    (%d, %d)  %d\n", n.level, n.position, lengths[static_cast<std::size_t>(n.level)]);
}

extern "C" void wpt_free(wpt_rec* wpt) {
  if (wpt == nullptr) return;
  delete wpt->state;
  delete wpt;
}

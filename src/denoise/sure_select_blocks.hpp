// The default method at the length of real recordings. The exact method
// (sure_select.hpp) costs J^2 N log N and memory with it; beyond
// kBlockThreshold samples this one runs it over overlapping blocks of
// kBlock samples (the whole signal's level counts where they fit, at most
// floor(log2 kBlock) - 3 by the auto rule) with the noise level of the whole
// signal, each block choosing its own candidate and stage, and hands over
// from block to block with a raised-cosine cross-fade: neighbouring blocks
// overlap by 2 M samples and fade in the middle M of them. Its cost then
// grows as N and its memory is bounded (an engine per thread, two arrays of
// N).
//
// The blocks run on the library's threads in batches, an engine per range;
// every block is computed alike whichever engine runs it (an engine keeps
// nothing from one block to the next but its spectra and kernels), and the
// batches are added in one order, so the result does not depend on the
// thread count.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/types.hpp"
#include "denoise/sure_select.hpp"

namespace korvane::detail {

// Signals longer than this take the block method unless the exact one is asked for.
constexpr int kBlockThreshold = 131072;

class BlockSelect {
 public:
  static constexpr int kBlock = 32768;
  static constexpr int kMargin = 4096;

  // levels as select_candidates takes them (checked there against N).
  BlockSelect(const char* function, int N, std::optional<int> levels);
  ~BlockSelect();

  // As SureSelect::run; the choice is the first block's (input_kept: every
  // block kept its input).
  SelectChoice run(std::span<const double> y, std::optional<double> sigma, std::span<double> out);

  const std::vector<SelectCandidate>& candidates() const { return candidates_; }
  void set_noise(NoiseMode mode) { noise_ = mode; }
  void set_guard(bool on) { guard_ = on; }
  void set_progress(std::function<bool(double)> f) { progress_ = std::move(f); }

 private:
  int N_;
  std::vector<SelectCandidate> candidates_;        // of the whole signal
  std::vector<SelectCandidate> block_candidates_;  // of a block
  std::vector<std::unique_ptr<SureSelect>> engines_;
  NoiseMode noise_ = NoiseMode::robust;
  bool guard_ = true;
  std::function<bool(double)> progress_;
};

}  // namespace korvane::detail

// The default method at the length of real recordings. The exact method
// (sure_select.hpp) costs J^2 N log N and memory with it; beyond
// kBlockThreshold samples this one makes the choice on a few probe blocks
// and runs only the chosen estimate over the signal:
//
//   the wavelet: the least exact risk of its decimated analogue over the
//     whole signal (the same two rules on the periodic orthonormal dwt,
//     where they act coefficient by coefficient: one dwt per wavelet);
//   the stage and the guard: the exact method of that wavelet on probes(N)
//     blocks of kBlock samples spread evenly over the signal (each less the
//     line through the means of its ends, the whole signal's noise level),
//     its two risk estimates and the noise variance averaged over the
//     probes; the lesser stage wins (the pilot on a tie), and the input
//     comes back unless that risk is below 95% of the noise variance.
//   the estimate: the chosen wavelet and stage (sure_select_estimate.hpp)
//     over the whole signal with the whole signal's level count, up to
//     whole_limit() samples; beyond, over overlapping blocks of kFinalBlock
//     samples handed over with a raised-cosine cross-fade (neighbouring
//     blocks overlap by 2 M samples and fade in the middle M of them), each
//     at the whole signal's level count where it fits in the block.
//
// Its cost grows as N log N with a small constant, and its memory stays
// a few N.
//
// The probes and the final blocks run on the library's threads, an engine
// per range; every probe and block is computed alike whichever engine runs
// it, and sums are made in one order, so the result does not depend on the
// thread count.
#pragma once

#include <algorithm>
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

// The risk estimates of a candidate's decimated analogue over y: on the
// periodic orthonormal dwt, where the pilot sigma eta(d / sigma) and the
// two-stage g d, g = p^2 / (p^2 + sigma^2), act coefficient by coefficient,
// Stein's estimate is exact and costs one dwt: the sum of
// (est - d)^2 + 2 sigma^2 d est / d d - sigma^2 over the details, sigma^2
// for each kept scaling coefficient. The coarse levels (beyond
// ceil(J / 2) + 1) are averaged over every shift of the dwt they have, so
// that their few coefficients stand for all the maximal-overlap ones.
// Per sample: pilot, two-stage and the noise variance. per_level: each
// level's own median scale for sigma.
std::vector<double> decimated_risks(std::span<const double> y, const SelectCandidate& c, double sigma, bool per_level);

class BlockSelect {
 public:
  static constexpr int kBlock = 32768;        // a probe
  static constexpr int kFinalBlock = 131072;  // a block of the estimate beyond whole_limit()
  static constexpr int kMargin = 4096;
  // The probes for N samples: N / 2^18, at least 4 and at most 16.
  static int probes(int N) { return std::clamp(N / 262144, 4, 16); }

  // levels as select_candidates takes them (checked there against N).
  BlockSelect(int N, std::optional<int> levels);
  ~BlockSelect();

  // As SureSelect::run; the choice's candidate is among the whole signal's
  // candidates, its risk the probes' mean risk of the chosen stage.
  SelectChoice run(std::span<const double> y, std::optional<double> sigma, std::span<double> out);

  const std::vector<SelectCandidate>& candidates() const { return candidates_; }
  void set_noise(NoiseMode mode) { noise_ = mode; }
  void set_guard(bool on) { guard_ = on; }
  void set_progress(std::function<bool(double)> f) { progress_ = std::move(f); }
  // The longest signal whose estimate is made in one piece (2^20 unless set).
  int whole_limit() const { return whole_limit_; }
  void set_whole_limit(int n) { whole_limit_ = n; }
  // The decimated analogues' risks of the last run, pilot and two-stage of
  // every candidate, in candidate order.
  std::span<const double> risks() const { return risks_; }

 private:
  int N_;
  std::vector<SelectCandidate> candidates_;        // of the whole signal
  std::vector<SelectCandidate> block_candidates_;  // of a probe
  std::vector<SelectCandidate> final_candidates_;  // of a block of the estimate
  int whole_limit_ = 1 << 20;
  std::vector<double> risks_;
  NoiseMode noise_ = NoiseMode::robust;
  bool guard_ = true;
  std::function<bool(double)> progress_;
};

}  // namespace korvane::detail

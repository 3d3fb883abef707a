// One denoising request, whatever the method: the settings the record and
// the C++ options carry, and the run that checks and dispatches them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "denoise/level_rules.hpp"
#include "denoise/rule_guard.hpp"
#include "denoise/shrinkage.hpp"
#include "denoise/sure_select.hpp"
#include "denoise/sure_select_blocks.hpp"

namespace korvane::detail {

struct DenoiseSpec {
  DenoiseMethod method = DenoiseMethod::sureshrink;
  std::string wavelet;                 // every method but sureselect, which has its own list
  std::optional<int> levels;           // nullopt: the auto rule
  ShrinkOptions shrink;
  BayesPrior prior;                    // empbayes
  int shifts = 1;                      // cycle spinning over dwt; the other transforms are shift invariant
  // Levels not given: the method's default of the method table (true), or
  // the auto rule (false: the C record's "auto").
  bool table_levels = false;
  // Fixed thresholds, one per level from the finest (level 1) to level J,
  // each at least 0, instead of the method's own: the method's transform,
  // wavelet, extension and rule, each detail level shrunk by its threshold.
  std::vector<double> thresholds;
  bool exact = false;                  // sureselect: the exact method beyond kBlockThreshold samples too
  // The guard against an estimate worse than the noisy input: sureselect's
  // own, and for the other methods rule_guard.hpp's over their estimate
  // (not over fixed thresholds). nullopt: sureselect's on, the others' off
  // (the C record's historic rules).
  std::optional<bool> guard;
};

// The level count of a method other than sureselect for N samples and a
// filter of L taps: the given count or auto_levels(N, L) (1 where that is 0,
// for the level-count check to refuse).
int levels_of(const DenoiseSpec& s, int N, int filter_length);

// Refuses a shift count below 1 or above N, and a fixed Laplace scale that
// is not a finite number above 0, naming function.
void check_spec(const DenoiseSpec& s, int N);

// Denoises x into out (x.size() values) by the method of s; the method's
// own name is the one its refusals give. sureselect writes its choice to
// `choice` when one is given. shifts > 1 spins the rules over dwt; swt,
// modwt, modwtshrink, modwtsure and sureselect are shift invariant and
// ignore it. The guard of a method other than sureselect writes what it did
// to `guarded` when one is given.
void run_denoise(std::span<const double> x, const DenoiseSpec& s, std::span<double> out,
                 SelectChoice* choice = nullptr, GuardResult* guarded = nullptr);

// sureselect with the robust noise level (the default) and its guard on:
// its output tested once more against the input at nine tenths of that
// level, which signal can raise (rule_guard.hpp, guard_with_risk); the
// choice says input_kept where the input came back. Returns what the test
// did (weight 1: nothing).
GuardResult guard_selected(std::span<const double> x, const DenoiseSpec& s, SelectChoice& c, std::span<double> out);

// The default's run of engine on x (N values) into out: where the noise
// estimate is the default and reads as coloured (coloured_noise_scales,
// denoise/noise_level.hpp), each level takes its band's noise scale and the
// engine's own guard judges the output; otherwise the engine's run and then
// guard_selected. *g: what guard_selected did.
SelectChoice run_selected(SureSelect& engine, std::span<const double> x, const DenoiseSpec& s, std::span<double> out,
                          GuardResult* g);

}  // namespace korvane::detail

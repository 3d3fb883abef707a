// The denoising methods of the library, one row each: the transforms a
// method runs over, its own wavelets, and the defaults that every interface
// takes for what its caller leaves unset (the C++ options, the Python
// package and the command-line tool read them here; the C settings record
// keeps its historic defaults, which denoise_init sets).
#pragma once

#include <span>
#include <string_view>

#include "core/types.hpp"

namespace korvane::detail {

// The noise estimate of the default method (sureselect): the word its row
// shows. One constant, for a change of that estimate to change it once.
inline constexpr const char* sureselect_noise_estimate = "robust";

// How a method's default level count follows from the signal.
//   up_to: `level_count` levels, or the most the signal takes when fewer
//   auto_rule: auto_levels(N, L), min(max(floor(log2 N) - 3, 1), the most)
//   own: the method chooses per wavelet (sureselect, the auto rule for each)
enum class LevelDefault { up_to, auto_rule, own };

struct MethodRow {
  DenoiseMethod method;
  const char* name;
  std::span<const Method> transforms;            // the first is the default
  std::span<const char* const> own_wavelets;     // those it chooses among (sureselect); empty for the others
  const char* wavelet;                           // the default wavelet ("" with own wavelets)
  LevelDefault levels;
  int level_count;                               // LevelDefault::up_to
  const char* noise;                             // "first", "all", "robust", or the method's own estimate
  bool noise_option;                             // whether a noise mode can be chosen
  bool rule_option;                              // whether the threshold rule (soft, hard) can be chosen
  bool prior;                                    // empbayes: the prior and its scale
  bool fixed_thresholds;                         // fixed per-level thresholds may replace its own
  const char* summary;
};

// Every method, the library's default (sureselect) first.
std::span<const MethodRow> method_rows();
const MethodRow& method_row(DenoiseMethod m);

// The noise mode a method takes when none is given: the one its row names.
NoiseMode default_noise_mode(DenoiseMethod m);

// The default level count of a method for N samples with a filter of L
// taps: 0 when not even one level is allowed.
int default_levels(DenoiseMethod m, int N, int filter_length);

}  // namespace korvane::detail

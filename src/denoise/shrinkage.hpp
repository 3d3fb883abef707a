// The three shrinkage rules on plain arrays, and what they share: the
// level-count check, the level noise estimates and the frame of
// decimated/stationary shrinkage. The C functions (visushrink, sureshrink,
// modwtshrink, denoise) and the C++ ones read their keywords and call
// these; every check refuses with the C interface's text.
#pragma once

#include <optional>
#include <span>

#include "core/types.hpp"
#include "transforms/transform_1d.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

struct ShrinkOptions {
  Method method = Method::dwt;        // visushrink, sureshrink: dwt or swt
  Extension ext = Extension::sym;     // dwt; modwtshrink: per, or sym with fft
  bool fft = false;                   // modwtshrink
  Rule rule = Rule::soft;
  NoiseMode noise = NoiseMode::all;   // visushrink, sureshrink (robust: the robust level of the
                                      // signal at every level, denoise/noise_level.hpp)
  // A known noise level of the signal instead of the estimate. The dwt and
  // swt rules use it at every level; modwtshrink uses what its estimate
  // gives for white noise of that level, sqrt(2) sigma 2^(-j/2) at level j.
  std::optional<double> sigma;
  bool refuse_non_finite = false;
};

// The level-count check: J above shrink_level_limit(N, L) is refused with
// the library's fixed text, then J below 1 with a line naming the function.
void check_level_count(int N, int filter_length, int J);

// The checks of the options every rule shares: a known sigma must be finite
// and at least 0; with refuse_non_finite, a non-finite sample is refused.
void check_signal_and_sigma(std::span<const double> x, const ShrinkOptions& o);

// The universal threshold sqrt(2 ln M) sigma_b, M the length of the whole
// coefficient vector, over dwt or swt (any other method is refused).
void visushrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out);
// The SURE rule per level over dwt or swt.
void sureshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out);
// The level-scaled universal threshold over modwt.
void modwtshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                 std::span<double> out);

// The level noise estimate of the dwt/swt rules: sigma[b - 1] =
// median(|block b|) / 0.6745 for every block (NoiseMode::all), or the value
// of the finest block J for every level (NoiseMode::first). work holds the
// finest block's length.
void estimate_level_noise(const Transform1D& t, NoiseMode mode, std::span<double> work, std::span<double> sigma);

// The per-level estimate of the maximal-overlap rule:
// sigma[b - 1] = (median(|block b|) * sqrt 2) / 0.6745 for every block.
void estimate_modwt_level_noise(const Transform1D& t, std::span<double> work, std::span<double> sigma);

}  // namespace korvane::detail

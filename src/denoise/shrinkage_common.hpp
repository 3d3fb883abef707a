// What the three shrinkage rules share apart from the kernels: keyword
// reading, the level-count check, the level noise estimate, the layout of
// the detail blocks, the decimated/stationary frame and the ownership of the
// library records.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>
#include "kernels/shrinkage_kernels.hpp"

namespace korvane::shrinkage {

// A keyword argument; a null pointer reads as the empty word.
inline std::string_view keyword(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// ln(N / (L - 1)) / ln 2, truncated toward zero: the most levels a signal of
// N samples takes with a wavelet of L taps. Quotients outside the range of
// int (N <= 0 included) are clamped to it.
int level_limit(int N, int filter_length);

// The level-count check: refuses J above level_limit with the library's
// fixed text, then J below 1 (which no rule can serve) with a line naming
// the function. Runs after the wavelet exists and before the transform does.
void check_level_count(const char* function, int N, int filter_length, int J);

// "hard", "soft" or anything else (left unthresholded).
Rule threshold_rule(const char* name);

// Detail block b (1 = coarsest .. J = finest) of the coefficient vector.
std::span<double> detail_block(const wt_rec& wt, int b);

// The level noise estimate of the dwt/swt rules: sigma[b - 1] =
// median(|block b|) / 0.6745 for every block with mode "all"; the value of
// the finest block J for every level with mode "first". Any other mode is
// refused. work holds level_lengths[J] values.
void estimate_level_noise(const wt_rec& wt, int J, const char* mode, std::span<double> work,
                          std::span<double> sigma);

// The per-level estimate of the maximal-overlap rule:
// sigma[b - 1] = (median(|block b|) * sqrt 2) / 0.6745 for every block.
void estimate_modwt_level_noise(const wt_rec& wt, int J, std::span<double> work, std::span<double> sigma);

// The frame of visushrink and sureshrink: the forward transform of the
// method ("dwt" after setDWTExtension, or "swt", which takes no extension;
// any other method is refused), and the matching inverse.
enum class Frame { dwt, swt };
Frame forward_dwt_or_swt(wt_rec* wt, const char* method, const char* extension, const double* signal);
void inverse(Frame frame, wt_rec* wt, double* out);

// Owners of the library records. Each rule releases its arrays and records
// explicitly, in its own order; the owners only matter if a call unwinds.
struct WaveFree {
  void operator()(wave_rec* w) const { wave_free(w); }
};
struct WtFree {
  void operator()(wt_rec* w) const { wt_free(w); }
};
using WaveOwner = std::unique_ptr<wave_rec, WaveFree>;
using WtOwner = std::unique_ptr<wt_rec, WtFree>;

// A scratch array of n doubles, and its release.
inline std::vector<double> scratch(int n) { return std::vector<double>(static_cast<std::size_t>(n)); }
inline void release(std::vector<double>& v) { std::vector<double>().swap(v); }

}  // namespace korvane::shrinkage

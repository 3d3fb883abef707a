/*
 * Supplies the steps the shrinkage rules run around their kernels: checking the level count,
 * running the chosen transform, estimating the noise and inverting. The coefficients stay in
 * wt_rec as consecutive blocks, and detail_block hands out views of them without copying, so a
 * write through a view lands in the record later given to inverse. An unknown transform or noise
 * keyword ends in stop, while an unknown threshold rule is accepted as Rule::other.
 */
#include "denoise/shrinkage_common.hpp"

#include <climits>
#include <cmath>

#include "denoise/exit_message.hpp"

namespace korvane::shrinkage {

int level_limit(int N, int filter_length) {
  // With N = 1024 and 8 taps this is log2(1024 / 7), about 7.19, so 7 levels are allowed. N = 0
  // gives minus infinity, which the first test below turns into INT_MIN.
  const double q = std::log(static_cast<double>(N) / (static_cast<double>(filter_length) - 1.0)) /
                   0.6931471805599453;
  // Converting a value outside int (or NaN) would be undefined.
  if (!(q > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
  if (!(q < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
  return static_cast<int>(q);
}

void check_level_count(const char* function, int N, int filter_length, int J) {
  const int limit = level_limit(N, filter_length);
  if (J > limit)
    stop("\n Error - The Signal Can only be iterated %d times using this wavelet. Exiting\n", limit);
  if (J < 1) stop("%s: the number of levels must be at least 1, got %d\n", function, J);
}

Rule threshold_rule(const char* name) {
  const std::string_view r = keyword(name);
  if (r == "hard") return Rule::hard;
  if (r == "soft") return Rule::soft;
  return Rule::other;
}

std::span<double> detail_block(const wt_rec& wt, int b) {
  // Block 0 lies in front of the detail blocks: with lengths {4, 4, 8}, block 2 starts at 4 + 4 =
  // 8 and holds 8 values.
  std::size_t start = 0;
  for (int i = 0; i < b; ++i) start += static_cast<std::size_t>(wt.level_lengths[i]);
  return {wt.coefficients + start, static_cast<std::size_t>(wt.level_lengths[b])};
}

void estimate_level_noise(const wt_rec& wt, int J, const char* mode, std::span<double> work,
                          std::span<double> sigma) {
  const std::string_view m = keyword(mode);
  if (m == "first") {
    const double s = median_magnitude(detail_block(wt, J), work) / 0.6745;
    for (int b = 1; b <= J; ++b) sigma[static_cast<std::size_t>(b - 1)] = s;
  } else if (m == "all") {
    for (int b = 1; b <= J; ++b)
      sigma[static_cast<std::size_t>(b - 1)] = median_magnitude(detail_block(wt, b), work) / 0.6745;
  } else {
    stop("%s", "Acceptable Noise estimation level values are - first and all \n");
  }
}

void estimate_modwt_level_noise(const wt_rec& wt, int J, std::span<double> work, std::span<double> sigma) {
  for (int b = 1; b <= J; ++b)
    sigma[static_cast<std::size_t>(b - 1)] =
        (median_magnitude(detail_block(wt, b), work) * 1.4142135623730951) / 0.6745;
}

Frame forward_dwt_or_swt(wt_rec* wt, const char* method, const char* extension, const double* signal) {
  const std::string_view m = keyword(method);
  if (m == "dwt") {
    setDWTExtension(wt, extension);
    dwt(wt, signal);
    return Frame::dwt;
  }
  if (m == "swt") {
    swt(wt, signal);
    return Frame::swt;
  }
  stop("%s", "Acceptable WT methods are - dwt and swt\n");
}

void inverse(Frame frame, wt_rec* wt, double* out) {
  if (frame == Frame::dwt)
    idwt(wt, out);
  else
    iswt(wt, out);
}

}  // namespace korvane::shrinkage

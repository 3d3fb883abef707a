/*
 * Denoises a signal by thresholding wavelet detail coefficients. The three rules take one path:
 * check the options, run the forward transform, get a noise level for each detail block, threshold
 * the blocks in place, then invert into the output. Two of them share the dwt/swt frame and its
 * noise levels, while the maximal-overlap rule sets up its own transform. Blocks count from 1
 * (coarsest) to J (finest), and entry b - 1 of a sigma array belongs to block b. Only detail
 * blocks are thresholded, so the approximation enters the inverse unchanged.
 */
#include "denoise/shrinkage.hpp"

#include "denoise/noise_level.hpp"
#include "denoise/noise_scale.hpp"

#include <cmath>
#include <vector>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "stats/statistics.hpp"

namespace korvane::detail {
namespace {

// Detail block b (1 = coarsest .. J = finest) of a transform's coefficients.
std::span<double> detail_block(Transform1D& t, int b) {
  // The span is a view into t's own coefficients: thresholding it changes what t.inverse reads,
  // and it must not outlive t.
  return t.coefficients().subspan(block_offset_coarsest_first(t.lengths(), b),
                                  static_cast<std::size_t>(t.lengths()[static_cast<std::size_t>(b)]));
}

// The read-only overload serves the noise estimators, which take the transform by const reference.
std::span<const double> detail_block(const Transform1D& t, int b) {
  return t.coefficients().subspan(block_offset_coarsest_first(t.lengths(), b),
                                  static_cast<std::size_t>(t.lengths()[static_cast<std::size_t>(b)]));
}

// The frame of visushrink and sureshrink: the transform of the method ("dwt"
// with the extension, "swt", which takes none), forward.
Transform1D forward_dwt_or_swt(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o) {
  if (o.method != Method::dwt && o.method != Method::swt) refuse(msg::dwt_or_swt);
  Transform1D t(fb, o.method, static_cast<int>(x.size()), J, false);
  // The extension has to be in place before forward runs. For swt, o.ext is ignored.
  if (o.method == Method::dwt && o.ext != t.extension()) t.set_extension(o.ext);
  t.forward(x.data());
  return t;
}

// The noise level of every block: the estimate, or the known sigma.
std::vector<double> level_noise(std::span<const double> x, const Transform1D& t, const ShrinkOptions& o,
                                std::span<double> work) {
  const int J = t.levels();
  std::vector<double> sigma(static_cast<std::size_t>(J));
  // A known sigma overrides o.noise. The optional itself is tested, not its number, so a known 0
  // is used as given instead of being estimated. The robust mode reads the signal x, the remaining
  // modes the coefficients.
  if (o.sigma)
    sigma.assign(sigma.size(), *o.sigma);
  else if (o.noise == NoiseMode::robust)
    sigma.assign(sigma.size(), robust_noise_level(x));
  else
    estimate_level_noise(t, o.noise, work, sigma);
  return sigma;
}

}  // namespace

void check_level_count(int N, int filter_length, int J) {
  const int limit = shrink_level_limit(N, filter_length);
  if (J > limit) refuse(msg::level_count, limit);
  if (J < 1) refuse(msg::levels_at_least_one, J);
}

void check_signal_and_sigma(std::span<const double> x, const ShrinkOptions& o) {
  // Written as a negated condition so that NaN and infinity are refused along with negative
  // values; 0 passes.
  if (o.sigma && !(std::isfinite(*o.sigma) && *o.sigma >= 0.0)) refuse(msg::known_sigma, *o.sigma);
  // The loop runs only once the whole-array test has failed, to find the first bad sample for the
  // message.
  if (o.refuse_non_finite && !all_finite(x.data(), static_cast<long long>(x.size())))
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!std::isfinite(x[i])) refuse(msg::not_finite, i, x[i]);
}

void estimate_level_noise(const Transform1D& t, NoiseMode mode, std::span<double> work, std::span<double> sigma) {
  const int J = t.levels();
  // Every mode other than first takes the per-block path, robust included, so level_noise handles
  // robust before calling here.
  if (mode == NoiseMode::first) {
    const double s = robust_scale(detail_block(t, J), work);
    for (int b = 1; b <= J; ++b) sigma[static_cast<std::size_t>(b - 1)] = s;
  } else {
    for (int b = 1; b <= J; ++b)
      sigma[static_cast<std::size_t>(b - 1)] = robust_scale(detail_block(t, b), work);
  }
}

void estimate_modwt_level_noise(const Transform1D& t, std::span<double> work, std::span<double> sigma) {
  for (int b = 1; b <= t.levels(); ++b)
    sigma[static_cast<std::size_t>(b - 1)] = modwt_robust_scale(detail_block(t, b), work);
}

void visushrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out) {
  check_level_count(static_cast<int>(x.size()), fb.length(), J);
  check_signal_and_sigma(x, o);
  Transform1D t = forward_dwt_or_swt(x, J, fb, o);

  BlockVector<double> work(static_cast<std::size_t>(t.lengths()[static_cast<std::size_t>(J)]));
  const std::vector<double> sigma = level_noise(x, t, o, work);

  // ln_m + ln_m is 2 ln M. For M = 1024 the root is sqrt(13.86), about 3.72, so a block with sigma
  // 0.5 gets the threshold 1.86.
  const double ln_m = std::log(static_cast<double>(t.output_length()));
  const double root = std::sqrt(ln_m + ln_m);
  for (int b = 1; b <= J; ++b) apply_threshold(detail_block(t, b), root * sigma[static_cast<std::size_t>(b - 1)], o.rule);
  t.inverse(out.data());
}

void sureshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out) {
  check_level_count(static_cast<int>(x.size()), fb.length(), J);
  check_signal_and_sigma(x, o);
  Transform1D t = forward_dwt_or_swt(x, J, fb, o);

  // No detail block is longer than the finest one, so its length sizes
  // every per-level array; all are made once and reused level by level.
  const std::size_t longest = static_cast<std::size_t>(t.lengths()[static_cast<std::size_t>(J)]);
  BlockVector<double> work(longest), risk(longest), cumsum(longest);
  const std::vector<double> sigma = level_noise(x, t, o, work);
  for (int b = 1; b <= J; ++b) {
    const double s = sigma[static_cast<std::size_t>(b - 1)];
    const std::span<double> block = detail_block(t, b);
    // tau is in units of the block's noise level, hence the product with s below. The scratch
    // arrays are overwritten at each level; nothing in them carries over.
    const double tau = sure_threshold(block, s, work, risk, cumsum);
    apply_threshold(block, tau * s, o.rule);
  }
  t.inverse(out.data());
}

void modwtshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                 std::span<double> out) {
  check_level_count(static_cast<int>(x.size()), fb.length(), J);
  if (o.ext == Extension::sym && !o.fft) refuse(msg::symmetric_direct);
  check_signal_and_sigma(x, o);
  Transform1D t(fb, Method::modwt, static_cast<int>(x.size()), J, false);
  // The fft choice goes in before the extension, because sym is accepted only together with it.
  t.set_fft(o.fft);
  if (o.ext != t.extension()) t.set_extension(o.ext);
  t.forward(x.data());

  std::vector<double> sigma(static_cast<std::size_t>(J));
  BlockVector<double> work(static_cast<std::size_t>(t.lengths()[static_cast<std::size_t>(J)]));
  // With J = 3 and a known sigma of 1, block 3 is level 1 and gets 1.414 * 0.707 = 1, while block
  // 1 is level 3 and gets 1.414 * 0.354 = 0.5.
  if (o.sigma) {
    // Block b is level J + 1 - b.
    for (int b = 1; b <= J; ++b)
      sigma[static_cast<std::size_t>(b - 1)] = 1.4142135623730951 * *o.sigma * modwt_level_scale(J + 1 - b);
  } else {
    estimate_modwt_level_noise(t, work, sigma);
  }

  // The thresholds replace the estimates they are made from.
  modwt_thresholds(sigma, t.modwt_length(), sigma);
  // sigma now holds finished thresholds, so no further factor is applied here, unlike in
  // visushrink.
  for (int b = 1; b <= J; ++b) apply_threshold(detail_block(t, b), sigma[static_cast<std::size_t>(b - 1)], o.rule);
  t.inverse(out.data());
}

}  // namespace korvane::detail

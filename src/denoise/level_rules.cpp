/*
 * Denoises a one-dimensional signal by shrinking its wavelet detail coefficients level by level.
 * Each rule hands by_level a callback, and by_level runs the fixed sequence around it: checks,
 * forward transform, one noise deviation per level, the callback for levels 1 to J, then the
 * inverse into the output. The callbacks edit the detail blocks in place inside the shared
 * transform object, which is how their changes reach the inverse. cycle_spin stands outside this
 * sequence and averages a whole rule over circular shifts of the signal.
 */
#include "denoise/level_rules.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "denoise/noise_level.hpp"
#include "denoise/noise_scale.hpp"
#include "kernels/block_shrink.hpp"
#include "kernels/empirical_bayes.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"
#include "transforms/transform_1d.hpp"

namespace korvane::detail {

namespace {

// The forward transform of the options' method.
Transform1D open_levels(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o) {
  Transform1D t(fb, o.method, static_cast<int>(x.size()), J);
  if (o.method == Method::dwt) {
    t.set_extension(o.ext);
  } else if (o.method == Method::modwt) {
    // Symmetric extension over modwt is accepted only together with the fft option, and is refused
    // here before any coefficient is computed.
    if (o.ext == Extension::sym && !o.fft) refuse(msg::symmetric_direct);
    t.set_fft(o.fft);
    t.set_extension(o.ext);
  }
  t.forward(x.data());
  return t;
}

// s_l by level (index l - 1), as level_rules.hpp says.
std::vector<double> noise_by_level(std::span<const double> x, Transform1D& t, const ShrinkOptions& o,
                                   std::span<double> work) {
  const int J = t.levels();
  const bool modwt = t.method() == Method::modwt;
  std::vector<double> s(static_cast<std::size_t>(J));
  // The robust level stands for a known one.
  const bool is_known = o.sigma || o.noise == NoiseMode::robust;
  // A given sigma takes precedence over the robust mode, whose level is read from the signal
  // itself and not from the coefficients.
  const double known = o.sigma ? *o.sigma : is_known ? robust_noise_level(x) : 0.0;
  // Ascending order matters: in the first mode, level 1 falls through to robust_scale and fills
  // s[0], which the later levels then reuse or rescale.
  for (int l = 1; l <= J; ++l) {
    double v;
    if (is_known)
      v = modwt ? known * modwt_level_scale(l) : known;
    else if (o.noise == NoiseMode::first && l > 1)
      v = modwt ? s[0] * modwt_scale_from_finest(l) : s[0];
    else
      v = robust_scale(t.detail(l), work);
    s[static_cast<std::size_t>(l - 1)] = v;
  }
  return s;
}

// The step between samples taken from one level: 1 for the decimated transform, otherwise 2^level,
// so 8 at level 3.
std::size_t stride_of(const Transform1D& t, int level) {
  return t.method() == Method::dwt ? 1 : std::size_t{1} << level;
}

// Checks, forward transform, one call per level (block, level, s_l), inverse.
template <class LevelRule>
void by_level(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
              std::span<double> out, LevelRule&& rule) {
  check_level_count(static_cast<int>(x.size()), fb.length(), J);
  check_signal_and_sigma(x, o);
  Transform1D t = open_levels(x, J, fb, o);
  std::vector<double> work(t.detail(1).size());
  // All deviations are measured before the first rule runs, since shrunken coefficients would give
  // too low a scale.
  const std::vector<double> s = noise_by_level(x, t, o, work);
  for (int l = 1; l <= J; ++l) rule(t, l, s[static_cast<std::size_t>(l - 1)]);
  t.inverse(out.data());
}

}  // namespace

// Three less than floor(log2 N), raised to at least 1, then capped by the limit for the filter and
// kept from going negative. N = 1024 gives 10 - 3 = 7 before the cap; N = 8 gives 0, raised to 1.
int auto_levels(int N, int filter_length) {
  if (N < 1) return 0;
  return std::max(std::min(std::max(floor_log2(N) - 3, 1), shrink_level_limit(N, filter_length)), 0);
}

void bayesshrink(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                 std::span<double> out) {
  by_level(x, J, fb, o, out, [&](Transform1D& t, int l, double s) {
    const std::span<double> block = t.detail(l);
    double ss = 0.0;
    for (const double v : block) ss += v * v;
    apply_threshold(block, bayes_threshold(s, ss / static_cast<double>(block.size())), o.rule);
  });
}

void modwtsure(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                      std::span<double> out) {
  std::vector<double> work, risk, cumsum;
  // The transform is forced to modwt whatever the caller chose; the other options carry over.
  ShrinkOptions m = o;
  m.method = Method::modwt;
  by_level(x, J, fb, m, out, [&](Transform1D& t, int l, double s) {
    const std::span<double> block = t.detail(l);
    work.resize(block.size());
    risk.resize(block.size());
    cumsum.resize(block.size());
    // sure_threshold answers in units of the noise deviation, hence the factor s.
    apply_threshold(block, sure_threshold(block, s, work, risk, cumsum) * s, o.rule);
  });
}

void empbayes(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o, const BayesPrior& p,
              std::span<double> out) {
  std::vector<double> sample, work;
  by_level(x, J, fb, o, out, [&](Transform1D& t, int l, double s) {
    const std::span<double> block = t.detail(l);
    // With no noise the block stays as it is, which also avoids dividing by zero below.
    if (s == 0.0) return;
    const std::size_t st = stride_of(t, l), n = block.size();
    // The prior is fitted on a thinned sample but applied to the whole block. At level 3 the
    // sample is indices 7, 15, 23 and so on; a block of 7 or fewer values starts at index 0
    // instead, so that the sample is not empty.
    const std::size_t phase = st - 1 < n ? st - 1 : 0;
    sample.clear();
    for (std::size_t i = phase; i < n; i += st) sample.push_back(block[i] / s);
    work.resize(sample.size());
    const PriorFit fit = fit_prior(sample, p.prior, p.laplace_scale, work);
    apply_posterior_median(block, s, fit, p.prior);
  });
}

void neighcoeff(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out) {
  const double ln_n = std::log(static_cast<double>(x.size()));
  std::vector<double> work;
  by_level(x, J, fb, o, out, [&](Transform1D& t, int l, double s) {
    const std::span<double> block = t.detail(l);
    work.resize(block.size());
    // The threshold is on the scale of squared coefficients, and its logarithm uses the full
    // signal length, not the block's.
    neigh_coeff(block, stride_of(t, l), 2.0 * ln_n * s * s, work);
  });
}

void neighblock(std::span<const double> x, int J, const FilterBank& fb, const ShrinkOptions& o,
                std::span<double> out) {
  const double ln_n = std::log(static_cast<double>(x.size()));
  // For 4096 samples ln N / 2 is about 4.16, so L0 = 4 and L1 = 2, and the threshold below is
  // lambda * 8 * s^2. Both lengths are held to at least 1 for short signals.
  const int L0 = std::max(static_cast<int>(ln_n / 2.0), 1);
  const int L1 = std::max(L0 / 2, 1);
  constexpr double lambda = 4.50524;
  std::vector<double> work, work2;
  by_level(x, J, fb, o, out, [&](Transform1D& t, int l, double s) {
    const std::span<double> block = t.detail(l);
    work.resize(block.size());
    work2.resize(block.size());
    neigh_block(block, stride_of(t, l), L0, L1, lambda * (L0 + 2 * L1) * s * s, work, work2);
  });
}

void cycle_spin(int K, std::span<const double> x, const SignalRule& rule, std::span<double> out) {
  if (K <= 1) {
    rule(x, out);
    return;
  }
  const std::size_t N = x.size();
  std::vector<double> shifted(N), estimate(N), sum(N, 0.0);
  for (int k = 0; k < K; ++k) {
    // Shifts wrap at the signal length, so K above N counts some shifts more than once.
    const std::size_t s = static_cast<std::size_t>(k) % N;
    for (std::size_t t = 0; t < N; ++t) shifted[t] = x[(t + s) % N];
    rule(shifted, estimate);
    // The same index map as the shift undoes it: with N = 4 and s = 1, shifted[3] came from x[0],
    // and estimate[3] is added to sum[0].
    for (std::size_t t = 0; t < N; ++t) sum[(t + s) % N] += estimate[t];
  }
  const double inv = 1.0 / K;
  for (std::size_t t = 0; t < N; ++t) out[t] = sum[t] * inv;
}

}  // namespace korvane::detail

#include "denoise/sure_select_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout.hpp"
#include "core/parallel.hpp"
#include "denoise/noise_level.hpp"
#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

namespace {

constexpr double half_pi = 1.5707963267948966;

// The cross-fade weight at position p of a block of B samples starting at
// `start` of a signal of N: 0 over the first M / 2 samples of a block with a
// neighbour before it, sin^2 rising over the next M, 1 in the middle, and the
// mirror image towards a neighbour after it. Neighbours hop B - 2 M apart,
// so that the weights of the two blocks of an overlap add up to 1.
double fade(std::size_t start, std::size_t p, std::size_t B, std::size_t N, std::size_t M) {
  auto rise = [&](double at) {  // at: the position from the block's edge, + 0.5
    const double m = static_cast<double>(M);
    if (at <= m / 2) return 0.0;
    if (at >= 1.5 * m) return 1.0;
    const double s = std::sin(half_pi * (at - m / 2) / m);
    return s * s;
  };
  double w = 1.0;
  if (start > 0) w *= rise(static_cast<double>(p) + 0.5);
  if (start + B < N) w *= rise(static_cast<double>(B - p) - 0.5);
  return w;
}

}  // namespace

BlockSelect::BlockSelect(const char* function, int N, std::optional<int> levels)
    : N_(N), candidates_(select_candidates(function, N, levels)) {
  const int B = std::min(N, kBlock);
  // A block takes the whole signal's level counts where they fit in it.
  const std::optional<int> fit = levels ? std::optional<int>(std::min(*levels, floor_log2(B))) : std::nullopt;
  block_candidates_ = select_candidates(function, B, fit);
}

BlockSelect::~BlockSelect() = default;

SelectChoice BlockSelect::run(std::span<const double> y, std::optional<double> known_sigma, std::span<double> out) {
  const std::size_t N = static_cast<std::size_t>(N_);
  SelectChoice choice;
  const bool per_level = !known_sigma && noise_ == NoiseMode::all;
  choice.sigma = known_sigma ? *known_sigma : noise_ == NoiseMode::first ? select_noise_level(y) : robust_noise_level(y);
  double peak = 0.0;
  for (const double v : y) peak = std::max(peak, std::fabs(v));
  if (choice.sigma == 0.0 || (std::isfinite(peak) && choice.sigma < std::ldexp(peak, -480))) {
    std::copy(y.begin(), y.end(), out.begin());
    return choice;
  }
  auto report = [&](double share) {
    if (progress_ && !progress_(std::min(share, 1.0))) throw SureSelect::Cancelled{};
  };
  report(0.0);
  const std::size_t B = std::min<std::size_t>(static_cast<std::size_t>(kBlock), N);
  const std::size_t M = kMargin, hop = B - 2 * M;
  std::vector<std::size_t> starts;
  if (B >= N) {
    starts.push_back(0);
  } else {
    for (std::size_t s = 0; s + B < N; s += hop) starts.push_back(s);
    starts.push_back(N - B);
  }
  // One engine per range of a batch, kept for the next batch and run.
  const std::size_t batch = std::min(static_cast<std::size_t>(std::max(1, thread_count())), starts.size());
  while (engines_.size() < batch) {
    engines_.push_back(std::make_unique<SureSelect>(static_cast<int>(B), block_candidates_));
  }
  for (auto& e : engines_) {
    e->set_noise(noise_);
    e->set_guard(guard_);
  }
  const std::optional<double> sigma = per_level ? std::nullopt : std::optional<double>(choice.sigma);
  // Sum of the weighted estimates and of the weights; out is written at the end.
  std::vector<double> acc(N, 0.0), weight(N, 0.0);
  std::vector<double> ests(batch * B), ins(batch * B);
  std::vector<SelectChoice> chosen(batch);
  std::size_t kept_input = 0;
  for (std::size_t first = 0; first < starts.size(); first += batch) {
    const std::size_t count = std::min(batch, starts.size() - first);
    parallel_ranges(count, 1, 1, [&](std::size_t begin, std::size_t end) {
      SureSelect& engine = *engines_[begin];
      for (std::size_t i = begin; i < end; ++i) {
        // The block less the line through the means of its first and last K
        // samples, so that its periodic wrap joins without a jump (whose
        // coefficients at every level would sway the block's choice); the
        // line is added back to the estimate.
        const std::span<const double> x = y.subspan(starts[first + i], B);
        const std::span<double> in = std::span<double>(ins).subspan(i * B, B), est = std::span<double>(ests).subspan(i * B, B);
        constexpr std::size_t K = 16;
        double head = 0.0, tail = 0.0;
        for (std::size_t t = 0; t < K; ++t) {
          head += x[t];
          tail += x[B - K + t];
        }
        head /= K;
        tail /= K;
        const double slope = (tail - head) / static_cast<double>(B - K), mid = static_cast<double>(K - 1) / 2;
        for (std::size_t t = 0; t < B; ++t) in[t] = x[t] - (head + slope * (static_cast<double>(t) - mid));
        chosen[i] = engine.run(in, sigma, est);
        for (std::size_t t = 0; t < B; ++t) est[t] += head + slope * (static_cast<double>(t) - mid);
      }
    });
    for (std::size_t i = 0; i < count; ++i) {
      if (first + i == 0) {
        // The choice reported: the first block's, named among the whole signal's candidates.
        const SelectChoice& c = chosen[0];
        if (c.candidate >= 0) {
          const std::string& name = block_candidates_[static_cast<std::size_t>(c.candidate)].wavelet;
          std::size_t whole = 0;
          while (whole + 1 < candidates_.size() && candidates_[whole].wavelet != name) ++whole;
          choice.candidate = static_cast<int>(whole);
        }
        choice.two_stage = c.two_stage;
        choice.sure = c.sure;
      }
      if (chosen[i].input_kept) ++kept_input;
      const std::size_t s = starts[first + i];
      const double* e = ests.data() + i * B;
      for (std::size_t p = 0; p < B; ++p) {
        const double w = fade(s, p, B, N, M);
        if (w == 0.0) continue;
        acc[s + p] += w * e[p];
        weight[s + p] += w;
      }
    }
    report(static_cast<double>(first + count) / static_cast<double>(starts.size()));
  }
  choice.input_kept = kept_input == starts.size();
  for (std::size_t t = 0; t < N; ++t) out[t] = weight[t] == 1.0 ? acc[t] : acc[t] / weight[t];
  return choice;
}

}  // namespace korvane::detail

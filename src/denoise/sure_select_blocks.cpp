#include "denoise/sure_select_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout.hpp"
#include "core/parallel.hpp"
#include "denoise/noise_level.hpp"
#include "denoise/sure_select_estimate.hpp"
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
  if (N > kFinalBlock) {
    const std::optional<int> fit_final = levels ? std::optional<int>(std::min(*levels, floor_log2(kFinalBlock))) : std::nullopt;
    final_candidates_ = select_candidates(function, kFinalBlock, fit_final);
  }
}

BlockSelect::~BlockSelect() = default;

namespace {

// x less the line through the means of its first and last K samples, so that
// its periodic wrap joins without a jump (whose coefficients at every level
// would sway the choice and the coarse levels of the estimate); the line,
// to be added back, is head + slope (t - mid).
struct Line {
  double head, slope, mid;
  double at(std::size_t t) const { return head + slope * (static_cast<double>(t) - mid); }
};
Line detrend(std::span<const double> x, std::span<double> in) {
  constexpr std::size_t K = 16;
  const std::size_t B = x.size();
  double head = 0.0, tail = 0.0;
  for (std::size_t t = 0; t < K; ++t) {
    head += x[t];
    tail += x[B - K + t];
  }
  head /= K;
  tail /= K;
  const Line line{head, (tail - head) / static_cast<double>(B - K), static_cast<double>(K - 1) / 2};
  for (std::size_t t = 0; t < B; ++t) in[t] = x[t] - line.at(t);
  return line;
}

}  // namespace

SelectChoice BlockSelect::run(std::span<const double> y, std::optional<double> known_sigma, std::span<double> out) {
  const std::size_t N = static_cast<std::size_t>(N_);
  SelectChoice choice;
  const bool per_level = !known_sigma && noise_ == NoiseMode::all;
  choice.sigma = known_sigma ? *known_sigma : noise_ == NoiseMode::first ? select_noise_level(y) : robust_noise_level(y);
  double peak = 0.0;
  for (const double v : y) peak = std::max(peak, std::fabs(v));
  risks_.assign(2 * block_candidates_.size(), 0.0);
  if (choice.sigma == 0.0 || (std::isfinite(peak) && choice.sigma < std::ldexp(peak, -480))) {
    std::copy(y.begin(), y.end(), out.begin());
    return choice;
  }
  auto report = [&](double share) {
    if (progress_ && !progress_(std::min(share, 1.0))) throw SureSelect::Cancelled{};
  };
  report(0.0);
  // The estimate runs on y 2^-e, e the exponent of sigma (exact), and is
  // scaled back, as the exact method does.
  const int exponent = std::isfinite(choice.sigma) ? std::ilogb(choice.sigma) : 0;
  const double sigma_scaled = std::ldexp(choice.sigma, -exponent);

  // ---- the choice, on the probes ----
  const std::size_t B = std::min<std::size_t>(static_cast<std::size_t>(kBlock), N);
  const std::size_t P = B >= N ? 1 : static_cast<std::size_t>(probes(N_));
  std::vector<std::size_t> starts(P, 0);
  for (std::size_t i = 0; i < P && P > 1; ++i) starts[i] = i * (N - B) / (P - 1);
  const std::size_t engines = std::min(static_cast<std::size_t>(std::max(1, thread_count())), P);
  while (engines_.size() < engines) engines_.push_back(std::make_unique<SureSelect>(static_cast<int>(B), block_candidates_));
  for (auto& e : engines_) {
    e->set_noise(noise_);
    e->set_guard(false);
  }
  const std::optional<double> sigma = per_level ? std::nullopt : std::optional<double>(sigma_scaled);
  const std::size_t R = 2 * block_candidates_.size();
  std::vector<double> probe_risks(P * (R + 1));
  {
    std::vector<double> ins(engines * B), ests(engines * B);
    parallel_ranges(P, 1, 1, [&](std::size_t begin, std::size_t end) {
      const std::size_t e = begin * engines / P;  // the range's engine and buffers
      SureSelect& engine = *engines_[e];
      const std::span<double> in = std::span<double>(ins).subspan(e * B, B), est = std::span<double>(ests).subspan(e * B, B);
      for (std::size_t i = begin; i < end; ++i) {
        // On y 2^-e (exact), so that the risks and their sums stay in range.
        detrend(y.subspan(starts[i], B), in);
        for (double& v : in) v = std::ldexp(v, -exponent);
        engine.run(in, sigma, est);
        const auto r = engine.risks();
        std::copy(r.begin(), r.end(), probe_risks.begin() + static_cast<std::ptrdiff_t>(i * (R + 1)));
        probe_risks[i * (R + 1) + R] = engine.input_risk();
      }
    });
  }
  double input_risk = 0.0;
  for (std::size_t i = 0; i < P; ++i) {
    for (std::size_t r = 0; r < R; ++r) risks_[r] += probe_risks[i * (R + 1) + r];
    input_risk += probe_risks[i * (R + 1) + R];
  }
  // The least summed risk, the first on a tie (a number beats NaN).
  std::size_t best = R;
  for (std::size_t r = 0; r < R; ++r)
    if (best == R || risks_[r] < risks_[best] || (std::isnan(risks_[best]) && !std::isnan(risks_[r]))) best = r;
  for (double& r : risks_) r /= static_cast<double>(P);
  input_risk /= static_cast<double>(P);
  const std::string& name = block_candidates_[best / 2].wavelet;
  std::size_t whole = 0;
  while (whole + 1 < candidates_.size() && candidates_[whole].wavelet != name) ++whole;
  choice.candidate = static_cast<int>(whole);
  choice.two_stage = best % 2 == 1;
  const double best_risk = risks_[best];
  for (double& r : risks_) r = std::ldexp(r, 2 * exponent);
  choice.sure = risks_[best];
  const double probes_share = 0.3;
  report(probes_share);
  if (guard_ && !(best_risk < 0.95 * input_risk) && std::isfinite(input_risk)) {
    choice.input_kept = true;
    choice.sure = std::ldexp(input_risk, 2 * exponent);
    std::copy(y.begin(), y.end(), out.begin());
    report(1.0);
    return choice;
  }

  // ---- the chosen estimate over the signal ----
  const SelectCandidate chosen = candidates_[whole];
  auto scale_back = [&](double v) { return std::ldexp(v, exponent); };
  if (N_ <= whole_limit_ || N_ <= kFinalBlock) {
    SelectEstimate estimate(N_, chosen);
    std::vector<double> in(N), est(N);
    const Line line = detrend(y, in);
    for (double& v : in) v = std::ldexp(v, -exponent);
    estimate.run(in, sigma_scaled, per_level, choice.two_stage, est, [&](double share) {
      report(probes_share + (1.0 - probes_share) * share);
    });
    for (std::size_t t = 0; t < N; ++t) out[t] = scale_back(est[t]) + line.at(t);
    report(1.0);
    return choice;
  }
  const std::size_t F = static_cast<std::size_t>(kFinalBlock), M = kMargin, hop = F - 2 * M;
  SelectCandidate block_chosen = chosen;
  for (const SelectCandidate& c : final_candidates_)
    if (c.wavelet == chosen.wavelet) block_chosen = c;
  std::vector<std::size_t> blocks;
  for (std::size_t s = 0; s + F < N; s += hop) blocks.push_back(s);
  blocks.push_back(N - F);
  const std::size_t batch = std::min(static_cast<std::size_t>(std::max(1, thread_count())), blocks.size());
  std::vector<std::unique_ptr<SelectEstimate>> estimates;
  for (std::size_t e = 0; e < batch; ++e) estimates.push_back(std::make_unique<SelectEstimate>(static_cast<int>(F), block_chosen));
  std::vector<double> acc(N, 0.0), weight(N, 0.0);
  std::vector<double> ests(batch * F), ins(batch * F);
  for (std::size_t first = 0; first < blocks.size(); first += batch) {
    const std::size_t count = std::min(batch, blocks.size() - first);
    parallel_ranges(count, 1, 1, [&](std::size_t begin, std::size_t end) {
      SelectEstimate& engine = *estimates[begin];
      for (std::size_t i = begin; i < end; ++i) {
        const std::span<double> in = std::span<double>(ins).subspan(i * F, F), est = std::span<double>(ests).subspan(i * F, F);
        const Line line = detrend(y.subspan(blocks[first + i], F), in);
        for (double& v : in) v = std::ldexp(v, -exponent);
        engine.run(in, sigma_scaled, per_level, choice.two_stage, est);
        for (std::size_t t = 0; t < F; ++t) est[t] = scale_back(est[t]) + line.at(t);
      }
    });
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t s = blocks[first + i];
      const double* e = ests.data() + i * F;
      for (std::size_t p = 0; p < F; ++p) {
        const double w = fade(s, p, F, N, M);
        if (w == 0.0) continue;
        acc[s + p] += w * e[p];
        weight[s + p] += w;
      }
    }
    report(probes_share + (1.0 - probes_share) * static_cast<double>(first + count) / static_cast<double>(blocks.size()));
  }
  for (std::size_t t = 0; t < N; ++t) out[t] = weight[t] == 1.0 ? acc[t] : acc[t] / weight[t];
  return choice;
}

}  // namespace korvane::detail

#include "denoise/sure_select_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/layout.hpp"
#include "core/parallel.hpp"
#include "wavelets/filter_bank.hpp"
#include "denoise/noise_level.hpp"
#include "denoise/noise_scale.hpp"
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

BlockSelect::BlockSelect(int N, std::optional<int> levels)
    : N_(N), candidates_(select_candidates(N, levels)) {
  const int B = std::min(N, kBlock);
  // A block takes the whole signal's level counts where they fit in it.
  const std::optional<int> fit = levels ? std::optional<int>(std::min(*levels, floor_log2(B))) : std::nullopt;
  block_candidates_ = select_candidates(B, fit);
  if (N > kFinalBlock) {
    const std::optional<int> fit_final = levels ? std::optional<int>(std::min(*levels, floor_log2(kFinalBlock))) : std::nullopt;
    final_candidates_ = select_candidates(kFinalBlock, fit_final);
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

namespace {

// One periodic orthonormal split of a (m values, m even) into m / 2
// low-pass and high-pass coefficients: c[k] = sum_i f[i] a[(2k + 1 - i) mod m].
// lo may not be a.
void split(const double* a, std::size_t m, const FilterBank& fb, double* lo, double* hi) {
  const std::size_t half = m / 2, L = fb.dec_lo.size();
  const double* fl = fb.dec_lo.data();
  const double* fh = fb.dec_hi.data();
  const long long mm = static_cast<long long>(m);
  for (std::size_t k = 0; k < half; ++k) {
    const std::size_t start = 2 * k + 1;
    double sa = 0.0, sd = 0.0;
    if (start + 1 >= L) {
      const double* x = a + start;
      for (std::size_t i = 0; i < L; ++i) {
        sa += fl[i] * x[-static_cast<std::ptrdiff_t>(i)];
        sd += fh[i] * x[-static_cast<std::ptrdiff_t>(i)];
      }
    } else {
      for (std::size_t i = 0; i < L; ++i) {
        const long long idx = ((static_cast<long long>(start) - static_cast<long long>(i)) % mm + mm) % mm;
        sa += fl[i] * a[idx];
        sd += fh[i] * a[idx];
      }
    }
    lo[k] = sa;
    hi[k] = sd;
  }
}

// Stein's estimate over one level's coefficients d (noise level s) of the
// pilot and the two-stage rule, summed: {pilot, two-stage}.
std::pair<double, double> level_risk(const double* d, std::size_t count, double s, double T) {
  const double s2 = s * s;
  double pilot = 0.0, two = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double z = d[k] / s;
    const double r = std::fabs(z) / T, r2 = r * r, r4 = r2 * r2;
    const double u = r4 * r4;
    const double e = u > 746.0 ? 0.0 : std::exp(-u);
    const double p = s * (z * (1.0 - e));
    const double dp = e == 0.0 ? 1.0 : 1.0 - e + 8.0 * u * e;
    pilot += (p - d[k]) * (p - d[k]) + 2.0 * s2 * dp - s2;
    const double p2 = p * p, den = p2 + s2, g = p2 / den;
    const double f = g * d[k];
    const double df = g + d[k] * (2.0 * p * s2 / (den * den)) * dp;
    two += (f - d[k]) * (f - d[k]) + 2.0 * s2 * df - s2;
  }
  return {pilot, two};
}

}  // namespace

std::vector<double> decimated_risks(std::span<const double> y, const SelectCandidate& c, double sigma, bool per_level) {
  const FilterBank fb(find_wavelet(c.wavelet));
  const std::size_t N = y.size();
  const int J = c.levels;
  const double T = std::sqrt(2.0 * std::log(static_cast<double>(N)));
  // The approximations in turn (from y itself), the details, and the
  // median's working array where each level takes its own scale: about
  // 1.25 N values, 1.75 N with per_level.
  std::vector<double> ping(N / 2 + 1), pong(N / 4 + 1), d(N / 2 + 1), work(per_level ? N / 2 + 1 : 0);
  double pilot = 0.0, two = 0.0, noise = 0.0;
  // The levels from..to of approximation a (size values) into the sums
  // with weight w; the last approximation ends up in `last`.
  auto levels = [&](const double* a, std::size_t size, int from, int to, double w, std::vector<double>& last) {
    std::size_t mm = size;
    for (int j = from; j <= to && mm >= 2; ++j) {
      const std::size_t half = mm / 2;
      // Into whichever buffer a is not.
      double* lo = (a == ping.data()) ? pong.data() : ping.data();
      split(a, mm, fb, lo, d.data());
      const double s = per_level ? robust_scale(std::span<const double>(d.data(), half), work) : sigma;
      const auto [p, t] = level_risk(d.data(), half, s, T);
      pilot += w * p;
      two += w * t;
      noise += w * static_cast<double>(half) * s * s;
      a = lo;
      mm = half;
      if (j == J) {  // the scaling coefficients, kept: s^2 each
        pilot += w * static_cast<double>(mm) * s * s;
        two += w * static_cast<double>(mm) * s * s;
        noise += w * static_cast<double>(mm) * s * s;
      }
    }
    last.assign(a, a + mm);
    return mm;
  };
  // The fine levels 1 .. j0 once; the coarse ones, with few coefficients
  // each, over every circular shift of the level-j0 approximation (the dwt's
  // shifts by multiples of 2^j0), averaged.
  const int j0 = std::min(J, (J + 1) / 2 + 1);
  std::vector<double> base, rotated, unused;
  const std::size_t m = levels(y.data(), N, 1, j0, 1.0, base);
  if (j0 < J) {
    const std::size_t shifts = std::min<std::size_t>(m, std::size_t{1} << (J - j0));
    rotated.resize(m);
    for (std::size_t k = 0; k < shifts; ++k) {
      std::rotate_copy(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(k), base.end(), rotated.begin());
      levels(rotated.data(), m, j0 + 1, J, 1.0 / static_cast<double>(shifts), unused);
    }
  }
  const double n = static_cast<double>(N);
  return {pilot / n, two / n, noise / n};
}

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

  // ---- the choice ----
  // The wavelet: the least of its decimated analogues' risks over the whole
  // signal.
  std::vector<double> in(N);
  for (std::size_t t = 0; t < N; ++t) in[t] = std::ldexp(y[t], -exponent);
  std::vector<std::vector<double>> decimated(candidates_.size());
  parallel_ranges(candidates_.size(), 1, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) decimated[c] = decimated_risks(in, candidates_[c], sigma_scaled, per_level);
  });
  std::size_t best_decimated = 0;
  auto least = [](const std::vector<double>& r) { return std::min(r[0], r[1]); };
  for (std::size_t c = 1; c < candidates_.size(); ++c)
    if (least(decimated[c]) < least(decimated[best_decimated]) ||
        (std::isnan(least(decimated[best_decimated])) && !std::isnan(least(decimated[c]))))
      best_decimated = c;
  // Where even the best decimated analogue loses to the noisy input (tones,
  // chirps and oscillations near the Nyquist frequency, where the dwt's
  // aliasing costs what the maximal-overlap transform does not), its ranking
  // says little about the maximal-overlap estimates: the probes then rank
  // every candidate themselves.
  const bool on_probes = !(least(decimated[best_decimated]) < decimated[best_decimated][2]);
  // The probes: the exact method on blocks of kBlock samples spread evenly
  // over the signal (of the decimated choice's wavelet alone, or of every
  // candidate), the risk estimates and the noise variance averaged over them.
  std::vector<SelectCandidate> probe_candidates;
  if (on_probes) {
    probe_candidates = block_candidates_;
  } else {
    probe_candidates.push_back(block_candidates_.front());
    for (const SelectCandidate& c : block_candidates_)
      if (c.wavelet == candidates_[best_decimated].wavelet) probe_candidates.back() = c;
  }
  const std::size_t R = 2 * probe_candidates.size();
  const std::size_t B = std::min<std::size_t>(static_cast<std::size_t>(kBlock), N);
  const std::size_t P = B >= N ? 1 : static_cast<std::size_t>(probes(N_));
  std::vector<std::size_t> starts(P, 0);
  for (std::size_t i = 0; i < P && P > 1; ++i) starts[i] = i * (N - B) / (P - 1);
  const std::size_t engines = std::min(static_cast<std::size_t>(std::max(1, thread_count())), P);
  // Per probe: the risks, the noise variance, each candidate's pair share.
  const std::size_t per = R + 1 + R / 2;
  std::vector<double> probe_risks(P * per);
  {  // the probe engines go before the estimate is made
    std::vector<std::unique_ptr<SureSelect>> probe_engines;
    for (std::size_t e = 0; e < engines; ++e) {
      probe_engines.push_back(std::make_unique<SureSelect>(static_cast<int>(B), probe_candidates, SureSelect::Stages::both, false));
      probe_engines.back()->set_noise(noise_);
      probe_engines.back()->set_guard(false);
      probe_engines.back()->set_threshold_length(static_cast<double>(N));
    }
    const std::optional<double> sigma = per_level ? std::nullopt : std::optional<double>(sigma_scaled);
    // In batches of one probe per engine, each range's engine its first
    // probe's index in the batch.
    std::vector<double> ins(engines * B), ests(engines * B);
    for (std::size_t first = 0; first < P; first += engines) {
      const std::size_t count = std::min(engines, P - first);
      parallel_ranges(count, 1, 1, [&](std::size_t begin, std::size_t end) {
        SureSelect& engine = *probe_engines[begin];
        const std::span<double> pin = std::span<double>(ins).subspan(begin * B, B);
        const std::span<double> est = std::span<double>(ests).subspan(begin * B, B);
        for (std::size_t i = first + begin; i < first + end; ++i) {
          detrend(std::span<const double>(in).subspan(starts[i], B), pin);
          engine.run(pin, sigma, est);
          const auto r = engine.risks(), pr = engine.pair_risks();
          std::copy(r.begin(), r.end(), probe_risks.begin() + static_cast<std::ptrdiff_t>(i * per));
          probe_risks[i * per + R] = engine.input_risk();
          std::copy(pr.begin(), pr.end(), probe_risks.begin() + static_cast<std::ptrdiff_t>(i * per + R + 1));
        }
      });
    }
  }
  std::vector<double> mean(per, 0.0);
  for (std::size_t i = 0; i < P; ++i)
    for (std::size_t r = 0; r < per; ++r) mean[r] += probe_risks[i * per + r] / static_cast<double>(P);
  const double input_risk = mean[R];
  // The least mean risk, the first on a tie (a number beats NaN): over every
  // candidate's stages on probes, or over the decimated choice's two.
  std::size_t best = 0;
  for (std::size_t r = 1; r < R; ++r)
    if (mean[r] < mean[best] || (std::isnan(mean[best]) && !std::isnan(mean[r]))) best = r;
  std::size_t whole = best_decimated;
  if (on_probes) {
    whole = 0;
    while (whole + 1 < candidates_.size() && candidates_[whole].wavelet != probe_candidates[best / 2].wavelet) ++whole;
  }
  const SelectCandidate chosen = candidates_[whole];
  choice.candidate = static_cast<int>(whole);
  choice.two_stage = best % 2 == 1;
  const double best_risk = mean[best];
  risks_.assign(2 * candidates_.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    risks_[2 * c] = std::ldexp(decimated[c][0], 2 * exponent);
    risks_[2 * c + 1] = std::ldexp(decimated[c][1], 2 * exponent);
  }
  choice.sure = std::ldexp(best_risk, 2 * exponent);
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
  auto scale_back = [&](double v) { return std::ldexp(v, exponent); };
  if (N_ <= whole_limit_ || N_ <= kFinalBlock) {
    // Periodic over the whole signal, as the exact method.
    // Straight into out, unless a cancel may yet leave it as it was.
    SelectEstimate estimate(N_, chosen);
    std::vector<double> held(progress_ ? N : 0);
    const std::span<double> est = progress_ ? std::span<double>(held) : out;
    estimate.run(in, sigma_scaled, per_level, choice.two_stage, est, [&](double share) {
      report(probes_share + (1.0 - probes_share) * share);
    });
    // The guard again, on the whole signal's risk estimate (exact for the
    // pilot; the two-stage one's pair terms taken from the probes).
    double whole_risk = estimate.risk_without_pairs() + (choice.two_stage ? mean[R + 1 + best / 2] : 0.0);
    const double noise_var = estimate.noise_variance();
    // Near the guard's line the probes' share of the two-stage risk is not
    // trusted: the divergence of the whole estimate is measured along one
    // fixed direction b of signs, div = E[b . (f(y + e b) - f(y))] / e (the
    // estimate is smooth in y; e small against the noise), and the risk
    // taken from it. One more run of the estimate, only in such cells.
    if (guard_ && choice.two_stage && !per_level && std::isfinite(noise_var) && whole_risk < 0.95 * noise_var &&
        whole_risk >= 0.8 * noise_var) {
      const double e = 1e-3 * sigma_scaled;
      std::vector<double> moved(N), moved_est(N);
      std::uint64_t state = 0x9e3779b97f4a7c15ull;  // a fixed sequence of signs
      auto sign = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (state >> 63) != 0 ? 1.0 : -1.0;
      };
      for (std::size_t t = 0; t < N; ++t) moved[t] = in[t] + e * sign();
      estimate.run(moved, sigma_scaled, false, true, moved_est);
      state = 0x9e3779b97f4a7c15ull;
      double div = 0.0, ss = 0.0;
      for (std::size_t t = 0; t < N; ++t) {
        div += sign() * (moved_est[t] - est[t]);
        ss += (est[t] - in[t]) * (est[t] - in[t]);
      }
      div /= e;
      const double n = static_cast<double>(N);
      whole_risk = ss / n - noise_var + 2.0 * noise_var * div / n;
    }
    choice.sure = std::ldexp(whole_risk, 2 * exponent);
    if (guard_ && !(whole_risk < 0.95 * noise_var) && std::isfinite(noise_var)) {
      choice.input_kept = true;
      choice.sure = std::ldexp(noise_var, 2 * exponent);
      std::copy(y.begin(), y.end(), out.begin());
      report(1.0);
      return choice;
    }
    for (std::size_t t = 0; t < N; ++t) out[t] = scale_back(est[t]);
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
  for (std::size_t e = 0; e < batch; ++e) {
    estimates.push_back(std::make_unique<SelectEstimate>(static_cast<int>(F), block_chosen));
    estimates.back()->set_threshold_length(static_cast<double>(N));
  }
  std::vector<double> acc(N, 0.0), weight(N, 0.0);
  std::vector<double> ests(batch * F), ins(batch * F);
  for (std::size_t first = 0; first < blocks.size(); first += batch) {
    const std::size_t count = std::min(batch, blocks.size() - first);
    parallel_ranges(count, 1, 1, [&](std::size_t begin, std::size_t end) {
      SelectEstimate& engine = *estimates[begin];
      for (std::size_t i = begin; i < end; ++i) {
        const std::span<double> bin = std::span<double>(ins).subspan(i * F, F), est = std::span<double>(ests).subspan(i * F, F);
        const Line line = detrend(std::span<const double>(in).subspan(blocks[first + i], F), bin);
        engine.run(bin, sigma_scaled, per_level, choice.two_stage, est);
        for (std::size_t t = 0; t < F; ++t) est[t] = scale_back(est[t] + line.at(t));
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

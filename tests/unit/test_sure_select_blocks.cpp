// The default method for long signals, its choice made on probe blocks: the
// same result for any thread count, close to the exact method, progress and
// cancel, the hand-over between blocks without a seam, and the chosen
// estimate alone equal to the exact method's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/parallel.hpp"
#include "denoise/sure_select.hpp"
#include "denoise/sure_select_blocks.hpp"
#include "denoise/sure_select_estimate.hpp"

namespace {

using namespace korvane::detail;
using Vec = std::vector<double>;
constexpr double pi = 3.14159265358979323846;
constexpr int n = 135000;  // beyond kBlockThreshold: five blocks

struct Case {
  Vec clean, noisy;
};

const Case& data() {
  static const Case c = [] {
    Case k;
    std::mt19937_64 g(11);
    std::normal_distribution<double> z(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
      const double t = (i + 1.0) / n;
      const double v = 4.0 * std::sin(2 * pi * 0.3 * i) * (t > 0.5) + (t < 0.31 ? 5.0 : t < 0.7 ? -3.0 : 1.0) +
                       3.0 * std::sin(6 * pi * t);
      k.clean.push_back(v);
      k.noisy.push_back(v + z(g));
    }
    return k;
  }();
  return c;
}

double mse(const Vec& a, const Vec& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s / static_cast<double>(a.size());
}

// The estimate in one piece, and over blocks of kFinalBlock (two here).
constexpr int whole_limits[] = {1 << 20, 0};

TEST(BlockSelect, AnyThreadCountGivesTheSameBits) {
  // 3 threads: fewer than the probes (4 here), so that ranges hold several.
  for (const int limit : whole_limits) {
    BlockSelect one(n, std::nullopt);
    one.set_whole_limit(limit);
    Vec a(n), b(n);
    one.run(data().noisy, std::nullopt, a);
    for (const int threads : {3, 4}) {
      set_thread_count(threads);
      BlockSelect many(n, std::nullopt);
      many.set_whole_limit(limit);
      many.run(data().noisy, std::nullopt, b);
      set_thread_count(1);
      EXPECT_EQ(a, b) << limit << " " << threads;
    }
  }
}

TEST(BlockSelect, CloseToTheExactMethodAndWithoutASeam) {
  SureSelect exact(n, select_candidates(n, std::nullopt), SureSelect::Stages::both, false);
  Vec b(n);
  exact.run(data().noisy, std::nullopt, b);
  for (const int limit : whole_limits) {
    BlockSelect blocks(n, std::nullopt);
    blocks.set_whole_limit(limit);
    Vec a(n);
    const SelectChoice c = blocks.run(data().noisy, std::nullopt, a);
    const double noisy = mse(data().noisy, data().clean), fast = mse(a, data().clean), whole = mse(b, data().clean);
    EXPECT_LT(fast, 0.7 * noisy) << limit;
    EXPECT_LT(fast, 1.02 * whole) << limit;
    EXPECT_GE(c.candidate, 0);
    EXPECT_FALSE(c.input_kept);
    // The error where the two blocks hand over (at the end of the first, the
    // second starting at n - 131,072) is no larger than elsewhere.
    double seam = 0.0, all = 0.0;
    const int from = n - BlockSelect::kFinalBlock, to = BlockSelect::kFinalBlock;
    for (int t = from; t < to; ++t) seam += (a[t] - data().clean[t]) * (a[t] - data().clean[t]);
    for (int t = 0; t < n; ++t) all += (a[t] - data().clean[t]) * (a[t] - data().clean[t]);
    EXPECT_LT(seam / (to - from), 1.5 * all / n) << limit;
  }
}

TEST(BlockSelect, ChoosesTheWaveletTheSignalNeeds) {
  // Steps want haar; smooth tones the longest filter (as the exact method
  // chooses for both).
  struct Want {
    bool steps;
    int candidate;
  };
  for (const Want want : {Want{true, 0}, Want{false, 5}}) {
    Vec y(n);
    std::mt19937_64 g(5);
    std::normal_distribution<double> z(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
      const double t = (i + 0.5) / n;
      y[i] = (want.steps ? 4.0 * std::floor(12 * t * t + 3 * t) - 20.0 * (t > 0.5)
                         : 6.0 * std::sin(2 * pi * 3 * t) + 4.0 * std::cos(2 * pi * 7 * t)) +
             z(g);
    }
    BlockSelect blocks(n, std::nullopt);
    Vec out(n);
    const SelectChoice c = blocks.run(y, std::nullopt, out);
    EXPECT_EQ(c.candidate, want.candidate) << want.steps;
    EXPECT_TRUE(c.two_stage) << want.steps;
  }
}

TEST(BlockSelect, OscillationsNearNyquistBeatTheNoisyInput) {
  // Three tones up to 0.33 cycles a sample and eight decaying bursts at 0.41
  // (a vibration record), SNR 3: the decimated analogues all lose to the
  // input here, and a choice led by them came out worse than the input.
  Vec clean(n), y(n);
  std::mt19937_64 g(20270103);
  std::normal_distribution<double> z(0.0, 1.0);
  double ss = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 1.0) / n;
    double v = std::sin(2 * pi * 0.11 * i) + 0.6 * std::sin(2 * pi * 0.22 * i) + 0.4 * std::sin(2 * pi * 0.33 * i);
    for (int k = 0; k < 8; ++k) {
      const double dt = t - (k + 0.5) / 8;
      if (dt >= 0) v += 3.0 * std::exp(-dt * 200) * std::sin(2 * pi * 0.41 * i);
    }
    clean[i] = v;
    ss += v * v;
  }
  const double scale = 3.0 / std::sqrt(ss / n);
  for (int i = 0; i < n; ++i) {
    clean[i] *= scale;
    y[i] = clean[i] + z(g);
  }
  BlockSelect blocks(n, std::nullopt);
  Vec out(n);
  blocks.run(y, std::nullopt, out);
  EXPECT_LT(mse(out, clean), 0.95 * mse(y, clean));
}

TEST(BlockSelect, ProgressAndCancel) {
  BlockSelect blocks(n, std::nullopt);
  std::vector<double> seen;
  blocks.set_progress([&](double f) {
    seen.push_back(f);
    return true;
  });
  Vec a(n);
  blocks.run(data().noisy, std::nullopt, a);
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 1.0);
  blocks.set_progress([](double f) { return f < 0.3; });
  Vec untouched(n, 2.5);
  EXPECT_THROW(blocks.run(data().noisy, std::nullopt, untouched), SureSelect::Cancelled);
  EXPECT_EQ(untouched, Vec(n, 2.5));
}

TEST(BlockSelect, ScaleEquivariantAndNoNoise) {
  BlockSelect blocks(n, std::nullopt);
  Vec a(n), b(n), big(data().noisy);
  for (double& v : big) v = std::ldexp(v, 600);
  blocks.run(data().noisy, std::nullopt, a);
  blocks.run(big, std::nullopt, b);
  for (int t = 0; t < n; ++t) ASSERT_EQ(b[t], std::ldexp(a[t], 600)) << t;
  // Without noise the signal comes back (to its rounding).
  const Vec flat(n, 3.0);
  blocks.run(flat, std::nullopt, a);
  for (int t = 0; t < n; ++t) ASSERT_NEAR(a[t], 3.0, 1e-12) << t;
}

}  // namespace

namespace {

// The chosen estimate alone is the exact method's output for that candidate
// and stage, to the bit: white noise of a known level and each level's own.
TEST(SelectEstimate, TheExactMethodsEstimateOfOneCandidate) {
  constexpr int N = 4096;
  Vec y(data().noisy.begin(), data().noisy.begin() + N);
  for (const char* w : {"haar", "sym8", "sym12"}) {
    for (const bool two_stage : {false, true}) {
      for (const bool per_level : {false, true}) {
        const SelectCandidate c{w, 8};
        SureSelect exact(N, {c}, two_stage ? SureSelect::Stages::two_stage : SureSelect::Stages::pilot);
        exact.set_guard(false);
        exact.set_noise(per_level ? NoiseMode::all : NoiseMode::robust);
        Vec a(N), b(N);
        exact.run(y, per_level ? std::nullopt : std::optional<double>(1.0), a);
        SelectEstimate estimate(N, c);
        estimate.run(y, 1.0, per_level, two_stage, b);
        EXPECT_EQ(a, b) << w << (two_stage ? " two-stage" : " pilot") << (per_level ? " per level" : "");
      }
    }
  }
}

// At the lengths whose transforms run in place (powers of two from 2^17) the
// estimate is the exact method's to rounding.
TEST(SelectEstimate, InPlaceLengthsGiveTheExactMethodsEstimate) {
  constexpr int N = 1 << 17;
  Vec y(data().noisy.begin(), data().noisy.begin() + N);
  struct Row {
    const char* wavelet;
    bool two_stage, per_level;
  };
  for (const Row r : {Row{"haar", true, false}, Row{"sym8", false, true}, Row{"sym12", true, true}}) {
    const SelectCandidate c{r.wavelet, 9};
    SureSelect exact(N, {c}, r.two_stage ? SureSelect::Stages::two_stage : SureSelect::Stages::pilot, false);
    exact.set_guard(false);
    exact.set_noise(r.per_level ? NoiseMode::all : NoiseMode::robust);
    Vec a(N), b(N);
    exact.run(y, r.per_level ? std::nullopt : std::optional<double>(1.0), a);
    SelectEstimate estimate(N, c);
    estimate.run(y, 1.0, r.per_level, r.two_stage, b);
    double worst = 0.0, peak = 0.0;
    for (int t = 0; t < N; ++t) {
      worst = std::max(worst, std::fabs(a[t] - b[t]));
      peak = std::max(peak, std::fabs(a[t]));
    }
    EXPECT_LE(worst, 1e-12 * peak) << r.wavelet;
  }
}

}  // namespace

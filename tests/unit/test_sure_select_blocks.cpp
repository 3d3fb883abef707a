// The default method over blocks, for long signals: the same result for any
// thread count, close to the exact method, progress and cancel, and the
// hand-over between blocks without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/parallel.hpp"
#include "denoise/sure_select.hpp"
#include "denoise/sure_select_blocks.hpp"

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

TEST(BlockSelect, AnyThreadCountGivesTheSameBits) {
  BlockSelect one("sureselect", n, std::nullopt);
  Vec a(n), b(n);
  one.run(data().noisy, std::nullopt, a);
  set_thread_count(4);
  BlockSelect four("sureselect", n, std::nullopt);
  four.run(data().noisy, std::nullopt, b);
  set_thread_count(1);
  EXPECT_EQ(a, b);
}

TEST(BlockSelect, CloseToTheExactMethodAndWithoutASeam) {
  BlockSelect blocks("sureselect", n, std::nullopt);
  SureSelect exact(n, select_candidates("sureselect", n, std::nullopt), SureSelect::Stages::both, false);
  Vec a(n), b(n);
  const SelectChoice c = blocks.run(data().noisy, std::nullopt, a);
  exact.run(data().noisy, std::nullopt, b);
  const double noisy = mse(data().noisy, data().clean), fast = mse(a, data().clean), whole = mse(b, data().clean);
  EXPECT_LT(fast, 0.6 * noisy);
  EXPECT_LT(fast, 1.1 * whole);
  EXPECT_GE(c.candidate, 0);
  EXPECT_FALSE(c.input_kept);
  // The error where blocks hand over (every 32,768 - 8,192 samples) is no
  // larger than elsewhere.
  double seam = 0.0, all = 0.0;
  int seams = 0;
  for (int s = 24576; s + 4096 < n; s += 24576, ++seams)
    for (int t = s + 2048; t < s + 6144; ++t) seam += (a[t] - data().clean[t]) * (a[t] - data().clean[t]);
  for (int t = 0; t < n; ++t) all += (a[t] - data().clean[t]) * (a[t] - data().clean[t]);
  EXPECT_LT(seam / (seams * 4096.0), 2.0 * all / n);
}

TEST(BlockSelect, ProgressAndCancel) {
  BlockSelect blocks("sureselect", n, std::nullopt);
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
  BlockSelect blocks("sureselect", n, std::nullopt);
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

// The denoising library's own pieces, below its C interface: the level-count
// limit and the shared kernels (median magnitude, threshold application, the
// SURE threshold, the MODWT divisors) on hand-computed blocks, on the plain
// loops and the vector loops of every instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "denoise/methods.hpp"
#include "kernel_paths.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "stats/statistics.hpp"
#include "korvane_test.hpp"

namespace {

using korvane::detail::Rule;
using Vec = std::vector<double>;
using korvane_test::same_bits;

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// ---- level-count check --------------------------------------------------------

TEST(LevelCount, LimitTruncatesTowardZero) {
  struct Case { int N, L, limit; };
  const Case cases[] = {
      {64, 10, 2}, {1024, 10, 6}, {2, 10, -2}, {8, 10, 0}, {9, 10, 0}, {18, 10, 1},
      {1 << 20, 10, 16}, {4, 4, 0}, {0, 10, INT_MIN}, {-5, 10, INT_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(korvane::detail::shrink_level_limit(c.N, c.L), c.limit) << c.N << " samples, " << c.L << " taps";
}

// ---- kernels ------------------------------------------------------------------

// The kernels' plain loops and their vector loops on every instruction set.
const std::vector<korvane_test::KernelPath> kernel_paths = korvane_test::kernel_paths();

TEST(Kernels, MedianMagnitudeEqualsMedianToTheBit) {
  for (const auto& path : kernel_paths) korvane_test::with_kernel_path(path, [&] {
  std::mt19937 gen(11);
  std::normal_distribution<double> dist(0.0, 1.0);
  // Small and large blocks (large ones are narrowed by a histogram first),
  // odd and even counts.
  for (int n : {1, 2, 3, 4, 5, 16, 17, 1000, 1001, 4096, 4097, 20000, 20001, 100000}) {
    for (int round = 0; round < 6; ++round) {
      Vec values(static_cast<std::size_t>(n));
      for (auto& v : values) v = dist(gen);
      if (round == 1)  // many ties, and zeros of both signs
        for (std::size_t i = 0; i < values.size(); ++i)
          values[i] = std::round(std::fabs(values[i]) * 2.0) / 2.0 * (i % 2 ? 1.0 : -1.0);
      if (round == 2 && n > 2) values[1] = nan_value;
      if (round == 3)  // half 0.25, half -1: the middle pair straddles two ranges
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 2 ? -1.0 : 0.25;
      if (round == 4)  // magnitudes over many binades, and infinities
        for (std::size_t i = 0; i < values.size(); ++i)
          values[i] = i % 97 == 0 ? -std::numeric_limits<double>::infinity() : std::ldexp(values[i], int(i % 40) - 20);
      if (round == 5)  // a pattern of period 4: any regular sample of it sees one phase only
        for (std::size_t i = 0; i < values.size(); ++i)
          values[i] = i % 4 == 2 ? 1e-3 * static_cast<double>(i) : -(10.0 + static_cast<double>(i % 1000));
      Vec magnitudes(values.size()), work(values.size() + 3);
      for (std::size_t i = 0; i < values.size(); ++i) magnitudes[i] = std::fabs(values[i]);
      const Vec before = values;
      const double expected = korvane::detail::median(magnitudes.data(), n);
      const double got = korvane::detail::median_magnitude(values, work);
      EXPECT_TRUE(std::memcmp(&expected, &got, sizeof got) == 0) << n << " round " << round << ": " << expected
                                                                   << " vs " << got;
      EXPECT_TRUE(same_bits(values, before));
    }
  }
  });
}

TEST(Kernels, ThresholdApplication) {
  // A magnitude equal to the threshold survives "hard" and becomes 0 under
  // "soft"; smaller ones become 0 under both; NaN is never zeroed.
  const Vec block{-2.0, 2.0, 1.999, -0.5, 3.0, -5.0, 0.0, nan_value};
  struct Case { Rule rule; Vec expected; };
  const Case cases[] = {
      {Rule::hard, {-2.0, 2.0, 0.0, 0.0, 3.0, -5.0, 0.0, nan_value}},
      {Rule::soft, {-0.0, 0.0, 0.0, 0.0, 1.0, -3.0, 0.0, nan_value}},  // -2 moves to -0
  };
  for (const auto& path : kernel_paths) korvane_test::with_kernel_path(path, [&] {
    for (const Case& c : cases) {
      // The block three times over and one more value: vector lanes and the tail.
      Vec x, want;
      for (int k = 0; k < 3; ++k) {
        x.insert(x.end(), block.begin(), block.end());
        want.insert(want.end(), c.expected.begin(), c.expected.end());
      }
      x.push_back(-5.0);
      want.push_back(c.rule == Rule::hard ? -5.0 : -3.0);
      korvane::detail::apply_threshold(x, 2.0, c.rule);
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(want[i]))
          EXPECT_TRUE(std::isnan(x[i]));
        else
          EXPECT_TRUE(same_bits({x[i]}, {want[i]})) << path.name << ", " << i << ": " << x[i];
      }
    }
  });
}

TEST(Kernels, ThresholdRuleNamesAreExact) {
  struct Case { const char* name; std::optional<Rule> rule; };
  const Case cases[] = {{"hard", Rule::hard}, {"soft", Rule::soft}, {"Hard", std::nullopt},
                        {"SOFT", std::nullopt}, {"soft ", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(korvane::detail::parse_rule(korvane::detail::keyword(c.name)), c.rule);
}

// The parser, the names and the texts that list the methods all come from
// the method table: every row's name parses back to its method, near misses
// do not, and the fixed refusal text is the table's list.
TEST(Kernels, MethodNamesComeFromTheTable) {
  using namespace korvane::detail;
  for (const MethodRow& r : method_rows()) {
    EXPECT_EQ(parse_denoise_method(r.name), r.method) << r.name;
    EXPECT_STREQ(name_of(r.method), r.name);
    EXPECT_EQ(parse_denoise_method(std::string(r.name) + " "), std::nullopt) << r.name;
  }
  for (const char* w : {"", "SureShrink", "sure", "bayeswiener"}) EXPECT_EQ(parse_denoise_method(w), std::nullopt) << w;
  EXPECT_EQ(std::string("Acceptable Denoising methods are - ") + denoise_method_list(", ", " and "),
            msg::denoise_methods.format);
  EXPECT_EQ(denoise_method_list(", ", ", "),
            "sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, neighcoeff, neighblock, sureselect");
}

double sure(const Vec& d, double sigma) {
  Vec work(d.size()), risk(d.size()), cumsum(d.size());
  return korvane::detail::sure_threshold(d, sigma, work, risk, cumsum);
}

TEST(Kernels, SureThresholdOfTheWorkedBlocks) {
  const double universal4 = std::sqrt(std::log(4.0) + std::log(4.0));
  struct Case { Vec block; double sigma, tau; Vec soft, hard; };
  const Case cases[] = {
      // S = 14.25, eta = 41/16 >= sqrt 2: risks 3/4, 13/16, 29/16, 41/16, so
      // the smallest candidate 0.5 wins over sqrt(2 ln 4).
      {{3, -1, 0.5, 2}, 1.0, 0.5, {2.5, -0.5, 0, 1.5}, {3, -1, 0.5, 2}},
      // The same block at twice the scale: tau is normalised, T = 1.
      {{6, -2, 1, 4}, 2.0, 0.5, {5, -1, 0, 3}, {6, -2, 1, 4}},
      // eta < 0 < gamma: the universal threshold of the block, all zeroed.
      {{0.1, -0.2, 0.3, 0.05}, 1.0, universal4, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // sigma below 1e-08: T = 0, every coefficient kept by both rules.
      {{0.0, 1e-12, -3.0}, 0.99e-08, 0.0, {0.0, 1e-12, -3.0}, {0.0, 1e-12, -3.0}},
      {{0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // A single coefficient: sqrt(2 ln 1) = 0, so it is kept.
      {{7.5}, 1.0, 0.0, {7.5}, {7.5}},
      {{0.25}, 1.0, 0.0, {0.25}, {0.25}},
  };
  for (const Case& c : cases) {
    const double tau = sure(c.block, c.sigma);
    EXPECT_EQ(tau, c.tau) << c.block[0];
    for (const auto& [rule, expected] : {std::pair{Rule::soft, c.soft}, std::pair{Rule::hard, c.hard}}) {
      Vec x = c.block;
      korvane::detail::apply_threshold(x, tau * c.sigma, rule);
      EXPECT_EQ(x, expected) << c.block[0];
    }
  }
}

TEST(Kernels, SureThresholdMatchesTheRiskOfEveryCandidate) {
  // The single-pass risk against the risk summed over the whole block for
  // each candidate t = sorted magnitude: n - 2 #{m <= t} + sum min(m, t)^2,
  // with #{m <= t} counted as position + 1.
  std::mt19937 gen(5);
  std::normal_distribution<double> dist(0.0, 1.0);
  for (int n : {8, 33, 200}) {
    Vec d(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) d[static_cast<std::size_t>(i)] = dist(gen) + (i % 5 == 0 ? 4.0 : 0.0);
    const double sigma = 0.9;
    Vec m(d.size());
    for (std::size_t j = 0; j < d.size(); ++j) m[j] = std::fabs(d[j] / sigma);
    std::sort(m.begin(), m.end());
    double best = std::numeric_limits<double>::max(), tau = 0.0;
    for (int l = 0; l < n; ++l) {
      double r = n - 2.0 * (l + 1);
      for (double v : m) r += std::min(v * v, m[static_cast<std::size_t>(l)] * m[static_cast<std::size_t>(l)]);
      r /= n;
      if (r < best - 1e-12) best = r, tau = m[static_cast<std::size_t>(l)];
    }
    const double universal = std::sqrt(2.0 * std::log(static_cast<double>(n)));
    EXPECT_NEAR(sure(d, sigma), std::min(tau, universal), 1e-12) << n;
  }
}

// The SURE threshold as its definition computes it: S summed in index
// order, a full sort, the running sums, the first smallest risk.
double sure_by_definition(const Vec& d, double sigma) {
  if (sigma < 1e-08) return 0.0;
  const std::size_t n = d.size();
  const double dn = static_cast<double>(n), ln_n = std::log(dn), universal = std::sqrt(ln_n + ln_n);
  double S = 0.0;
  for (double v : d) S += (v * v) / (sigma * sigma);
  if (std::pow(ln_n / 0.6931471805599453, 1.5) / std::sqrt(dn) > (S - dn) / dn) return universal;
  Vec x(n);
  for (std::size_t j = 0; j < n; ++j) x[j] = std::fabs(d[j] / sigma);
  std::sort(x.begin(), x.end());
  double running = 0.0, best_risk = 0.0, best = 0.0;
  for (std::size_t l = 0; l < n; ++l) {
    const double sq = x[l] * x[l];
    running += sq;
    const auto ll = static_cast<long long>(l), nn = static_cast<long long>(n);
    const double r = (static_cast<double>(nn - 1 - ll) * sq + (static_cast<double>(nn - 2 * (ll + 1)) + running)) / dn;
    if (l == 0 || r < best_risk) best_risk = r, best = sq;
  }
  return std::min(std::sqrt(best), universal);
}

// Large blocks take a radix sort and decide sparsity from a sum in any order
// unless that sum lies too close to the boundary: the result is the
// definition's, to the bit, on both kernel paths, for dense blocks, blocks
// on either side of the boundary and blocks right at it.
TEST(Kernels, SureThresholdOfLargeBlocksIsTheDefinitions) {
  std::mt19937 gen(9);
  std::normal_distribution<double> dist(0.0, 1.0);
  for (const auto& path : kernel_paths) korvane_test::with_kernel_path(path, [&] {
    for (int n : {2047, 2048, 5001, 100003}) {
      Vec base(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) base[static_cast<std::size_t>(i)] = dist(gen) * (i % 7 == 0 ? 3.0 : 1.0);
      const double dn = n, ln_n = std::log(dn);
      const double gamma = std::pow(ln_n / 0.6931471805599453, 1.5) / std::sqrt(dn);
      double S = 0.0;
      for (double v : base) S += v * v;
      // Scales that put S / n - 1 well above, near and right at gamma, and below it.
      const double at = std::sqrt(dn * (1.0 + gamma) / S);
      for (double scale : {3.0, at * (1 + 1e-9), at * (1 + 1e-15), at, at * (1 - 1e-15), at * (1 - 1e-9), 0.5}) {
        Vec d = base;
        for (auto& v : d) v *= scale;
        const double want = sure_by_definition(d, 1.0);
        const double got = sure(d, 1.0);
        EXPECT_TRUE(same_bits({got}, {want})) << path.name << ", " << n << " values, scale " << scale << ": " << got
                                              << " vs " << want;
      }
    }
  });
}

TEST(Kernels, ModwtDivisorsHalveFromTheCoarsestLevel) {
  const int M = 1000;
  const double L = std::log(1000.0);
  {
    const Vec sigma{1.0, 2.0, 3.0};  // J = 3: divisors 8, 4, 2
    Vec t(3);
    korvane::detail::modwt_thresholds(sigma, M, t);
    EXPECT_DOUBLE_EQ(t[0], std::sqrt(2.0 * L / 8.0) * 1.0);
    EXPECT_DOUBLE_EQ(t[1], std::sqrt(2.0 * L / 4.0) * 2.0);
    EXPECT_DOUBLE_EQ(t[2], std::sqrt(2.0 * L / 2.0) * 3.0);
  }
  {
    Vec s{0.5};  // J = 1: divisor 2, so sqrt(ln M) * sigma; in place
    korvane::detail::modwt_thresholds(s, M, s);
    EXPECT_DOUBLE_EQ(s[0], std::sqrt(L) * 0.5);
  }
}

}  // namespace

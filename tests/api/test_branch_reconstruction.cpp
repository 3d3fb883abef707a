// getDWTRecCoeff: the two passes against their zero-filled reading, the
// chaining of passes through the level-length vector, the selector rule,
// refusals, and the property that ties it to the decimated transform: the
// branches of a decomposition, each rebuilt on its own, add up to the signal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/signal_aux.h>

namespace {

using Vec = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  Vec x(static_cast<std::size_t>(n));
  for (auto& v : x) v = dist(gen);
  return x;
}

// The first n values of `block`, followed by NaNs: a value read past the
// block would spoil the result.
Vec fenced(const Vec& block, int n) {
  Vec c(block.begin(), block.begin() + n);
  c.resize(static_cast<std::size_t>(n) + 64, kNaN);
  return c;
}

// One pass read as a whole: the filter runs over the sequence that follows
// each value of a with a zero. Periodic: circular convolution with period 2n,
// one period kept from position h - 1. Symmetric: the first 2n values of the
// linear convolution, kept from position lf - 2.
Vec reference_pass(const Vec& a, const Vec& f, bool periodic) {
  const int n = static_cast<int>(a.size());
  const int lf = static_cast<int>(f.size());
  const int h = lf / 2;
  const int P = 2 * n;
  auto u = [&](int q) -> double {  // the zero-filled sequence
    if (periodic) q = ((q % P) + P) % P;
    if (q < 0 || q >= P || q % 2 != 0) return 0.0;
    return a[static_cast<std::size_t>(q / 2)];
  };
  Vec y;
  const int first = periodic ? h - 1 : lf - 2;
  const int last = periodic ? h + P - 2 : P - 1;
  for (int q = first; q <= last; ++q) {
    double s = 0.0;
    for (int t = 0; t < 2 * h; ++t) s += f[static_cast<std::size_t>(t)] * u(q - t);
    y.push_back(s);
  }
  return y;
}

Vec first_values(const Vec& v, int n) { return Vec(v.begin(), v.begin() + n); }

struct Call {
  const Vec& c;
  std::vector<int> lengths;
  const char* ctype;
  const char* ext;
  int level, J;
  const Vec& lo;
  const Vec& hi;
  int N;
};

// Runs getDWTRecCoeff into an array one longer than N and checks that the
// extra entry stays untouched.
Vec rebuild(const Call& k) {
  Vec out(static_cast<std::size_t>(k.N) + 1, -7.0);
  getDWTRecCoeff(k.c.data(), k.lengths.data(), k.ctype, k.ext, k.level, k.J, k.lo.data(),
                 k.hi.data(), static_cast<int>(k.lo.size()), k.N, out.data());
  EXPECT_EQ(out.back(), -7.0) << "wrote past N";
  out.pop_back();
  return out;
}

// Filters and a sequence whose products are not exact, so that the
// comparisons below also pin the order of summation.
const Vec kLo4{0.4829629131445341, 0.8365163037378079, 0.2241438680420134, -0.1294095225512604};
const Vec kHi4{-0.1294095225512604, -0.2241438680420134, 0.8365163037378079, -0.4829629131445341};
const Vec kA4{1.1, -0.7, 2.3, 0.9};

TEST(BranchPasses, PeriodicFourValuesFourTaps) {
  const Vec& a = kA4;
  for (const char* ctype : {"det", "appx"}) {
    const Vec& f = std::string(ctype) == "det" ? kHi4 : kLo4;
    const Vec want{f[1] * a[0] + f[3] * a[3], f[0] * a[1] + f[2] * a[0],
                   f[1] * a[1] + f[3] * a[0], f[0] * a[2] + f[2] * a[1],
                   f[1] * a[2] + f[3] * a[1], f[0] * a[3] + f[2] * a[2],
                   f[1] * a[3] + f[3] * a[2], f[0] * a[0] + f[2] * a[3]};
    EXPECT_EQ(rebuild({fenced(a, 4), {4, 4, 8}, ctype, "per", 1, 1, kLo4, kHi4, 8}), want)
        << ctype;
  }
}

TEST(BranchPasses, SymmetricFourValuesFourTaps) {
  const Vec& a = kA4;
  for (const char* ctype : {"det", "appx"}) {
    const Vec& f = std::string(ctype) == "det" ? kHi4 : kLo4;
    const Vec want{f[0] * a[1] + f[2] * a[0], f[1] * a[1] + f[3] * a[0],
                   f[0] * a[2] + f[2] * a[1], f[1] * a[2] + f[3] * a[1],
                   f[0] * a[3] + f[2] * a[2], f[1] * a[3] + f[3] * a[2]};
    EXPECT_EQ(rebuild({fenced(a, 4), {4, 4, 6}, ctype, "sym", 1, 1, kLo4, kHi4, 6}), want)
        << ctype;
  }
}

TEST(BranchPasses, TwoTapsKeepEveryFilteredValue) {
  const Vec lo{0.6, 0.8}, hi{0.8, -0.6};
  const Vec& a = kA4;
  for (const char* ext : {"per", "sym"}) {
    Vec want;
    for (double v : a) {
      want.push_back(hi[0] * v);
      want.push_back(hi[1] * v);
    }
    EXPECT_EQ(rebuild({fenced(a, 4), {4, 4, 8}, "det", ext, 1, 1, lo, hi, 8}), want) << ext;
  }
}

TEST(BranchPasses, LongerFiltersMatchTheZeroFilledReading) {
  // Filter lengths from 2 to 24 (the fixed-length kernels and the general
  // one), with the shortest periodic input that one wrap serves (h - 1
  // values) and longer ones; short symmetric inputs give blocks longer than
  // the signal they rebuild.
  for (int lf : {2, 6, 8, 12, 18, 20, 24}) {
    const int h = lf / 2;
    const Vec lo = noise(lf, 11u + static_cast<unsigned>(lf)), hi = noise(lf, 5u);
    for (int n : {std::max(h - 1, 1), h, 2 * h + 3, 40}) {
      const Vec a = noise(n, static_cast<unsigned>(n));
      EXPECT_EQ(rebuild({fenced(a, n), {n, n, 2 * n}, "det", "per", 1, 1, lo, hi, 2 * n}),
                reference_pass(a, hi, true))
          << "per lf " << lf << " n " << n;
      const int kept = 2 * n - lf + 2;
      if (kept < 1) continue;
      EXPECT_EQ(rebuild({fenced(a, n), {n, n, kept}, "det", "sym", 1, 1, lo, hi, kept}),
                reference_pass(a, hi, false))
          << "sym lf " << lf << " n " << n;
    }
  }
}

// ---- chains of passes ----------------------------------------------------

const Vec kLo8 = noise(8, 1), kHi8 = noise(8, 2);

TEST(BranchChains, PeriodicThreeLevels) {
  const std::vector<int> lengths{32, 32, 64, 128, 256};
  const Vec block = noise(128, 3);
  // "det" at level 2: hi on 64 values, then lo on the 128 that come of it.
  {
    const Vec want = reference_pass(reference_pass(first_values(block, 64), kHi8, true), kLo8, true);
    ASSERT_EQ(want.size(), 256u);
    EXPECT_EQ(rebuild({fenced(block, 64), lengths, "det", "per", 2, 3, kLo8, kHi8, 256}), want);
  }
  // "det" at level 1: one pass with hi.
  EXPECT_EQ(rebuild({fenced(block, 128), lengths, "det", "per", 1, 3, kLo8, kHi8, 256}),
            reference_pass(block, kHi8, true));
  // "appx" at level 3: lo on 32, 64 and 128 values.
  {
    Vec want = first_values(block, 32);
    for (int pass = 0; pass < 3; ++pass) want = reference_pass(want, kLo8, true);
    ASSERT_EQ(want.size(), 256u);
    EXPECT_EQ(rebuild({fenced(block, 32), lengths, "appx", "per", 3, 3, kLo8, kHi8, 256}), want);
  }
}

TEST(BranchChains, SymmetricPassesReadOnlyWhatTheNextLevelNeeds) {
  const std::vector<int> lengths{38, 38, 69, 131, 256};
  const Vec block = noise(38, 4);
  Vec first = reference_pass(block, kLo8, false);
  ASSERT_EQ(first.size(), 70u);
  Vec second = reference_pass(first_values(first, 69), kLo8, false);
  ASSERT_EQ(second.size(), 132u);
  Vec third = reference_pass(first_values(second, 131), kLo8, false);
  ASSERT_EQ(third.size(), 256u);
  EXPECT_EQ(rebuild({fenced(block, 38), lengths, "appx", "sym", 3, 3, kLo8, kHi8, 256}), third);
}

TEST(BranchChains, FinalPassYieldingOneMoreThanTheSignal) {
  // An odd periodic signal: 255 values, whose last pass yields 256.
  const std::vector<int> lengths{32, 32, 64, 128, 255};
  const Vec block = noise(32, 5);
  Vec want = block;
  for (int pass = 0; pass < 3; ++pass) want = reference_pass(want, kLo8, true);
  ASSERT_EQ(want.size(), 256u);
  EXPECT_EQ(rebuild({fenced(block, 32), lengths, "appx", "per", 3, 3, kLo8, kHi8, 255}),
            first_values(want, 255));
}

TEST(BranchChains, PeriodicPassOnTheShortestLevelOneWrapReaches) {
  // 10 samples, 8 taps (h = 4), periodic: levels of 5, 3 and 2 values. The
  // level of 2 cannot be wrapped once into a valid index (the refusal table
  // has that row); 3 can.
  const std::vector<int> lengths{2, 2, 3, 5, 10};
  const Vec c = noise(5, 8);
  const Vec want =
      reference_pass(first_values(reference_pass(first_values(c, 3), kHi8, true), 5), kLo8, true);
  EXPECT_EQ(rebuild({fenced(c, 3), lengths, "det", "per", 2, 3, kLo8, kHi8, 10}), want);
}

// ---- the branches add up to the signal -----------------------------------

double relative_error(const Vec& want, const Vec& got) {
  double err = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    err = std::max(err, std::fabs(want[i] - got[i]));
    scale = std::max(scale, std::fabs(want[i]));
  }
  return err / scale;
}

// The decimated transform of x to J levels, then every branch (the
// approximation and the J detail levels) copied out and rebuilt on its own;
// returns the sum of the rebuilt branches.
Vec sum_of_branches(const wave_rec* w, const char* ext, const Vec& x, int J) {
  const int N = static_cast<int>(x.size());
  wt_rec* wt = wt_init(w, "dwt", N, J);
  setDWTExtension(wt, ext);
  dwt(wt, x.data());
  const int* len = wt->level_lengths;
  const Vec lo(w->rec_lo, w->rec_lo + w->filter_length);
  const Vec hi(w->rec_hi, w->rec_hi + w->filter_length);
  std::vector<int> lengths(len, len + J + 2);

  Vec sum(static_cast<std::size_t>(N), 0.0);
  auto add = [&](const Vec& block, const char* ctype, int level) {
    Vec share = rebuild({block, lengths, ctype, ext, level, J, lo, hi, N});
    for (int i = 0; i < N; ++i) sum[static_cast<std::size_t>(i)] += share[static_cast<std::size_t>(i)];
  };
  Vec block(static_cast<std::size_t>(len[0]));
  getDWTAppx(wt, block.data(), len[0]);
  add(fenced(block, len[0]), "appx", J);
  for (int level = 1; level <= J; ++level) {
    const int n = len[J + 1 - level];
    block.assign(static_cast<std::size_t>(n), 0.0);
    getDWTDetail(wt, block.data(), n, level);
    add(fenced(block, n), "det", level);
  }
  wt_free(wt);
  return sum;
}

// Deepest level whose periodic passes all reach valid indices with one wrap.
int deepest_periodic_level(int N, int lf) {
  int J = 0, n = N;
  while (J < wt_max_level("dwt", N) && (n + 1) / 2 >= lf / 2 - 1) {
    n = (n + 1) / 2;
    ++J;
  }
  return J;
}

TEST(BranchSum, BranchesOfADecompositionAddUpToTheSignal) {
  const char* const wavelets[] = {"haar", "db2", "db4", "sym5", "coif2", "bior3.5", "rbio2.4",
                                  "db10"};
  for (const char* name : wavelets) {
    wave_rec* w = wave_init(name);
    const int lf = w->filter_length;
    for (int N : {64, 67, 100, 129, 256, 1001}) {
      const Vec x = noise(N, static_cast<unsigned>(N) + 17u);
      for (const char* ext : {"per", "sym"}) {
        const int deepest = std::string(ext) == "per" ? deepest_periodic_level(N, lf)
                                                      : wt_max_level("dwt", N);
        // At least down to the level where a block still spans the filter.
        ASSERT_GE(deepest, static_cast<int>(std::floor(std::log2(N / (lf - 1.0)))));
        for (int J = 1; J <= deepest; ++J)
          EXPECT_LT(relative_error(x, sum_of_branches(w, ext, x, J)), 1e-10)
              << name << ' ' << ext << " N " << N << " J " << J;
      }
    }
    wave_free(w);
  }
}

TEST(BranchSum, SignalsShorterThanTheFilter) {
  // Symmetric blocks of a signal shorter than the filter are longer than the
  // signal itself; the rebuilt branches still add up to it.
  for (const char* name : {"db5", "coif2", "bior3.5"}) {
    wave_rec* w = wave_init(name);
    for (int N : {2, 3, 4, 5, 7}) {
      const Vec x = noise(N, static_cast<unsigned>(N));
      for (int J = 1; J <= wt_max_level("dwt", N); ++J)
        EXPECT_LT(relative_error(x, sum_of_branches(w, "sym", x, J)), 1e-10)
            << name << " N " << N << " J " << J;
    }
    wave_free(w);
  }
}

}  // namespace

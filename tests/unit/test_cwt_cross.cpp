// Two series: the cross-wavelet transform, its red-noise test, the wavelet
// coherence and phase and their Monte Carlo test, on the NINO3 pair of
// tools/reference/coherence_reference.py (NumPy and SciPy, written from the
// papers' formulas), and the false alarms of the 95% level on white noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <korvane/refusal.hpp>

#include "core/keywords.hpp"
#include "kernels/fft.hpp"
#include "transforms/continuous.hpp"
#include "transforms/cwt_cross.hpp"
#include "transforms/cwt_significance.hpp"

namespace {

using namespace korvane::detail;

constexpr const char* fn = "test";
constexpr int N = 504, J = 44;

std::vector<double> nino3() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat");
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

// The reference's pair: x = NINO3, y = x six samples later (circularly) / 2
// plus a sine of period 3 years.
struct Pair {
  Pair() : x(nino3()), y(x.size()), tx(CwtFamily::morlet, 6.0, N, 0.25, J), ty(CwtFamily::morlet, 6.0, N, 0.25, J) {
    for (int i = 0; i < N; ++i)
      y[static_cast<std::size_t>(i)] =
          0.5 * x[static_cast<std::size_t>((i - 6 + N) % N)] + std::sin(2.0 * std::numbers::pi * i * 0.25 / 3.0);
    for (Cwt* t : {&tx, &ty}) t->set_scales(0.25, 0.25, ScaleType::pow, 2);
    tx.forward(x.data());
    ty.forward(y.data());
  }
  std::vector<double> x, y;
  Cwt tx, ty;
};

TEST(ProductQuantile, PublishedValues) {
  // Torrence and Compo, section 6: Z_1(95%) = 2.182, Z_2(95%) = 3.999.
  EXPECT_NEAR(product_quantile(0.95, 2), 3.999, 1e-3);
  EXPECT_NEAR(product_quantile(0.95, 1), 2.182, 1e-3);
  // The reference's root of z K1(z) = 0.05.
  EXPECT_NEAR(product_quantile(0.95, 2), 3.99852231149, 1e-9);
}

TEST(CrossTransform, MatchesReference) {
  Pair p;
  std::vector<std::complex<double>> w(static_cast<std::size_t>(N * J));
  cross_transform(p.tx, p.ty, w);
  std::vector<double> level(J);
  const SeriesMoments mx = series_moments(p.x), my = series_moments(p.y);
  const double ax = estimate_lag1(mx), ay = estimate_lag1(my);
  EXPECT_NEAR(ax, 0.720288489991, 1e-11);
  EXPECT_NEAR(ay, 0.773465935842, 1e-11);
  cross_significance(p.tx, mx.variance, my.variance, ax, ay, 0.95, level);
  struct Row {
    int j, n;
    double modulus, angle, level;
  };
  // The reference takes the published Z_2 = 3.999, the library its root
  // 3.99852: the levels agree to 1.2e-4 relative.
  const Row rows[] = {{4, 100, 0.000120959942399, -1.53704804598, 0.174792697585},
                      {12, 251, 0.625925700994, -1.09416604365, 1.11734377061},
                      {20, 300, 0.0377594134012, 0.655235813826, 5.85708655795},
                      {30, 40, 0.211103124307, 0.278965613459, 8.28174191151}};
  for (const Row& r : rows) {
    const auto v = w[static_cast<std::size_t>(r.j * N + r.n)];
    EXPECT_NEAR(std::abs(v), r.modulus, 1e-9 * r.modulus) << r.j << " " << r.n;
    EXPECT_NEAR(std::arg(v), r.angle, 1e-8) << r.j << " " << r.n;
    EXPECT_NEAR(level[static_cast<std::size_t>(r.j)], r.level, 2e-4 * r.level) << r.j;
  }
}

TEST(Coherence, MatchesReference) {
  Pair p;
  std::vector<double> r2(static_cast<std::size_t>(N * J)), phase(r2.size());
  wavelet_coherence(p.tx, p.ty, r2, phase);
  struct Row {
    int j, n;
    double r2, phase;
  };
  // Rows 0 and 4 are smoothed directly, the others through FFTs.
  const Row rows[] = {{0, 0, 0.992698138556, -1.47767703649},  {4, 100, 0.0217523216545, 1.31139361432},
                      {12, 251, 0.157048393378, -1.36475394239}, {20, 300, 0.914430724536, 1.2838996375},
                      {30, 40, 0.973814137959, 0.228779388396},  {43, 503, 1, 0.157874445812},
                      {16, 250, 0.269599685403, 2.10078820246}};
  for (const Row& r : rows) {
    const auto at = static_cast<std::size_t>(r.j * N + r.n);
    EXPECT_NEAR(r2[at], r.r2, 1e-9) << r.j << " " << r.n;
    EXPECT_NEAR(phase[at], r.phase, 1e-8) << r.j << " " << r.n;
  }
  for (double v : r2) ASSERT_TRUE(v >= 0.0 && v <= 1.0);
}

TEST(Coherence, PhaseOfAQuarterPeriodLead) {
  // x leads y by a quarter period: the phase is +pi/2 at that period, and
  // the circular mean over the band says so.
  const int n = 1024;
  const double period = 16.0;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * i / period + std::numbers::pi / 2);
    y[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * i / period);
  }
  // Morlet 6, and morse 3,20 with its derived delta j0 and its own width in time.
  for (const auto& [family, parameter] : {std::pair{CwtFamily::morlet, 6.0}, std::pair{CwtFamily::morse, 20.0}}) {
    SCOPED_TRACE(static_cast<int>(family));
    Cwt tx(family, parameter, n, 1.0, 40), ty(family, parameter, n, 1.0, 40);
    tx.set_scales(2.0, 0.2, ScaleType::pow, 2);
    ty.set_scales(2.0, 0.2, ScaleType::pow, 2);
    tx.forward(x.data());
    ty.forward(y.data());
    std::vector<double> r2(static_cast<std::size_t>(n * 40)), phase(r2.size());
    wavelet_coherence(tx, ty, r2, phase);
    const CircularMean m = phase_mean(phase, tx.periods(), n, 14.0, 18.0, 200, 800, {});
    EXPECT_NEAR(m.angle, std::numbers::pi / 2, 1e-3);
    EXPECT_GT(m.resultant, 0.999);
    EXPECT_GT(m.count, 0u);
  }
}

// The Monte Carlo levels of the NINO3 pair's lag-1 coefficients: five runs
// of 300 pairs here and in the reference (seeds 1 to 5 of each generator).
// The means agree within three standard errors of their difference.
TEST(CoherenceMonteCarlo, WithinSamplingErrorOfReference) {
  Pair p;
  struct Row {
    int j;
    double mean, sd;  // the reference's mean level and one run's spread
  };
  const Row rows[] = {{0, 0.992503, 7.4e-05}, {8, 0.714189, 0.00285}, {16, 0.721282, 0.00416},
                      {24, 0.753849, 0.00985}, {32, 0.945319, 0.00918}};
  constexpr int runs = 5;
  std::vector<std::vector<double>> level(runs, std::vector<double>(J));
  for (int r = 0; r < runs; ++r)
    coherence_montecarlo(p.tx, 0.720288489991, 0.773465935842, 300, static_cast<std::uint64_t>(r + 1), 4, 0.95,
                         level[static_cast<std::size_t>(r)]);
  for (const Row& row : rows) {
    double mean = 0.0, sq = 0.0;
    for (const auto& l : level) mean += l[static_cast<std::size_t>(row.j)] / runs;
    for (const auto& l : level) sq += std::pow(l[static_cast<std::size_t>(row.j)] - mean, 2);
    const double sd = std::sqrt(sq / (runs - 1));
    const double error = std::sqrt((sd * sd + row.sd * row.sd) / runs);
    EXPECT_LE(std::abs(mean - row.mean), 3.0 * error + 1e-4) << "scale " << row.j << ": " << mean << " sd " << sd;
  }
}

TEST(CoherenceMonteCarlo, SameLevelsForEveryThreadCount) {
  Pair p;
  std::vector<double> one(J), many(J), cached(J);
  clear_coherence_levels();
  coherence_montecarlo(p.tx, 0.5, 0.2, 12, 7, 1, 0.95, one);
  clear_coherence_levels();
  coherence_montecarlo(p.tx, 0.5, 0.2, 12, 7, 5, 0.95, many);
  coherence_montecarlo(p.tx, 0.5, 0.2, 12, 7, 3, 0.95, cached);
  EXPECT_EQ(one, many);
  EXPECT_EQ(one, cached);
  std::vector<double> other(J);
  coherence_montecarlo(p.tx, 0.5, 0.2, 12, 8, 1, 0.95, other);
  EXPECT_NE(one, other);
}

TEST(CoherenceMonteCarlo, LeavesTheProcesssTransformsAsTheyWere) {
  // The test's FFT plans leave no trace in FFTW's planner: a transform made
  // after it gives the same bits as one made before.
  Pair p;
  const std::vector<std::complex<double>> before(p.tx.coefficients().begin(), p.tx.coefficients().end());
  std::vector<double> level(J);
  clear_coherence_levels();
  coherence_montecarlo(p.tx, 0.4, 0.4, 3, 2, 2, 0.95, level);
  Cwt again(CwtFamily::morlet, 6.0, N, 0.25, J);
  again.set_scales(0.25, 0.25, ScaleType::pow, 2);
  again.forward(p.x.data());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), again.coefficients().begin()));
}

TEST(CoherenceMonteCarlo, WhiteNoisePairAboveTheLevelOnFivePercent) {
  // A white-noise pair the Monte Carlo did not draw: its coherence exceeds
  // the 95% level on about 5% of the plane inside the cone of influence.
  // So for morse 3,20, whose smoothing widths come from its derived factors.
  const int n = 2048, scales = 40;
  for (const auto& [family, parameter] : {std::pair{CwtFamily::morlet, 6.0}, std::pair{CwtFamily::morse, 20.0}}) {
    SCOPED_TRACE(static_cast<int>(family));
    double above = 0, inside = 0;
    for (std::uint64_t trial = 0; trial < 4; ++trial) {
      std::vector<double> x(n), y(n);
      ar1_surrogate(99, trial, 0.0, 0.0, x, y);
      Cwt tx(family, parameter, n, 1.0, scales), ty(family, parameter, n, 1.0, scales);
      tx.set_scales(2.0, 0.2, ScaleType::pow, 2);
      ty.set_scales(2.0, 0.2, ScaleType::pow, 2);
      tx.forward(x.data());
      ty.forward(y.data());
      std::vector<double> r2(static_cast<std::size_t>(n * scales)), level(scales);
      wavelet_coherence(tx, ty, r2, {});
      coherence_montecarlo(tx, 0.0, 0.0, 100, 1, 4, 0.95, level);
      for (int j = 0; j < scales; ++j)
        for (int i = 0; i < n; ++i) {
          if (!(tx.periods()[static_cast<std::size_t>(j)] <= tx.coi()[static_cast<std::size_t>(i)])) continue;
          inside += 1;
          above += r2[static_cast<std::size_t>(j * n + i)] > level[static_cast<std::size_t>(j)];
        }
    }
    const double fraction = above / inside;
    EXPECT_GT(fraction, 0.03);
    EXPECT_LT(fraction, 0.08);
  }
}

TEST(CoherenceMonteCarlo, KeptLevelsBelongToTheirMorseGamma) {
  // Two morse pairs that differ only in gamma (beta, grid, lag-1 pair and
  // seed alike): the second must not get the first's kept levels.
  const int n = 256, scales = 16;
  std::vector<double> levels[2];
  const double gammas[2] = {3.0, 2.0};
  for (int k = 0; k < 2; ++k) {
    Cwt t(CwtFamily::morse, 20.0, n, 1.0, scales, gammas[k]);
    t.set_scales(2.0, 0.25, ScaleType::pow, 2);
    levels[k].resize(scales);
    coherence_montecarlo(t, 0.3, 0.3, 20, 7, 1, 0.95, levels[k]);
  }
  EXPECT_NE(levels[0], levels[1]);
}

TEST(CoherenceSmoother, SampledRowsAreTheFullRowsAtTheirSamples) {
  // The Monte Carlo test's rows, transformed back at every D-th sample only,
  // against the full rows of the data's smoothing.
  const int n = 2048, scales = 40;
  std::vector<double> x(n), y(n);
  ar1_surrogate(5, 0, 0.6, 0.2, x, y);
  Cwt tx(CwtFamily::morlet, 6.0, n, 1.0, scales), ty(CwtFamily::morlet, 6.0, n, 1.0, scales);
  tx.set_scales(2.0, 0.25, ScaleType::pow, 2);
  ty.set_scales(2.0, 0.25, ScaleType::pow, 2);
  tx.forward(x.data());
  ty.forward(y.data());
  CoherenceSmoother full(tx.wavelet(), n, 1.0, tx.scales(), 0.25, false);
  CoherenceSmoother sampled(tx.wavelet(), n, 1.0, tx.scales(), 0.25, true);
  auto a = full.workspace(), b = sampled.workspace();
  for (int j = 0; j < scales; ++j) {
    const auto* wx = tx.coefficients().data() + static_cast<std::size_t>(j) * n;
    const auto* wy = ty.coefficients().data() + static_cast<std::size_t>(j) * n;
    full.smooth_row(*a, j, wx, wy);
    sampled.smooth_row(*b, j, wx, wy);
  }
  std::vector<double> r2(static_cast<std::size_t>(n) * scales), row(n);
  full.finish(*a, r2, {});
  int largest = 1;
  for (int j = 0; j < scales; ++j) {
    const std::size_t count = sampled.finish_row(*b, j, row.data());
    const int D = sampled.sample_step(j);
    largest = std::max(largest, D);
    ASSERT_EQ(count, static_cast<std::size_t>((n + D - 1) / D));
    for (std::size_t m = 0; m < count; ++m)
      ASSERT_NEAR(row[m], r2[static_cast<std::size_t>(j) * n + m * static_cast<std::size_t>(D)], 1e-10) << j << " " << m;
  }
  EXPECT_GE(largest, 16);  // the longest scales are sampled
}

TEST(CrossRefusals, Texts) {
  Pair p;
  std::vector<double> out(J), r2(static_cast<std::size_t>(N * J));
  auto text = [](auto&& f) {
    try {
      f();
    } catch (const korvane::refusal& r) {
      return std::string(r.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(text([&] { coherence_montecarlo(p.tx, 0.5, 0.5, 0, 1, 1, 0.95, out); }),
            "the surrogate count must lie in 1 to 100000, got 0");
  EXPECT_EQ(text([&] { coherence_montecarlo(p.tx, 0.5, 0.5, 100001, 1, 1, 0.95, out); }),
            "the surrogate count must lie in 1 to 100000, got 100001");
  EXPECT_EQ(text([&] { coherence_montecarlo(p.tx, 1.0, 0.5, 10, 1, 1, 0.95, out); }),
            "the lag-1 autocorrelation must lie in [0, 1), got 1");
  Cwt shorter(CwtFamily::morlet, 6.0, N - 1, 0.25, J);
  EXPECT_EQ(text([&] { wavelet_coherence(p.tx, shorter, r2, {}); }), "the two transforms differ in length");
  Cwt lin(CwtFamily::morlet, 6.0, N, 0.25, J), lin2(CwtFamily::morlet, 6.0, N, 0.25, J);
  lin.set_scales(0.25, 0.25, ScaleType::lin, 2);
  lin2.set_scales(0.25, 0.25, ScaleType::lin, 2);
  EXPECT_EQ(text([&] { wavelet_coherence(lin, lin2, r2, {}); }),
            "the coherence needs \"pow\" scales, got \"lin\"");
  std::vector<double> phase(r2.size(), 0.0);
  EXPECT_EQ(text([&] { phase_mean(phase, p.tx.periods(), N, 1000.0, 2000.0, 0, N, {}); }),
            "no scale has its period in the band, got 1000:2000");
  EXPECT_EQ(text([&] { phase_mean(phase, p.tx.periods(), N, 1.0, 2.0, 10, 600, {}); }),
            "samples 10 to 600 are not a range within the 504 samples");
}

// The batched inverses give, batch by batch, the single inverse of the same
// input, and leave their input as it was.
TEST(BatchInverseFft, EachBatchIsTheSingleInverse) {
  struct Case {
    int n, count;
  };
  for (const Case c : {Case{16, 1}, Case{16, 256}, Case{1024, 8}, Case{4096, 2}}) {
    BatchInverseFft batch(c.n, c.count);
    ComplexFft single(c.n);
    const auto total = static_cast<std::size_t>(c.n) * static_cast<std::size_t>(c.count);
    std::vector<std::complex<double>> input(total);
    for (std::size_t i = 0; i < total; ++i) {
      const auto v = static_cast<double>(i);
      input[i] = {std::sin(0.37 * v + 0.1), std::cos(1.3 * v * static_cast<double>(i % 7))};
    }
    std::copy(input.begin(), input.end(), batch.input());
    batch.run();
    for (int r = 0; r < c.count; ++r) {
      const auto at = static_cast<std::size_t>(r) * static_cast<std::size_t>(c.n);
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), c.n, single.data());
      single.inverse();
      for (int t = 0; t < c.n; ++t) {
        const auto got = batch.output()[at + static_cast<std::size_t>(t)];
        ASSERT_NEAR(std::abs(got - single.data()[t]), 0.0, 1e-12 * c.n)
            << c.n << " x " << c.count << " at " << r << ", " << t;
      }
    }
    for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(batch.input()[i], input[i]) << c.n << " x " << c.count;
  }
}

// The shared plans (measured where the build recorded them, else estimated)
// compute the transforms of the estimated ones to rounding, on the
// caller's own arrays; a batch leaves its input as it was; and a second
// handle of the same problem gives the same bits.
TEST(SharedFft, SameTransformsAsTheEstimatedPlans) {
  struct Case {
    int n, count;
  };
  // 8 and 2^17 lie outside the build's record: estimated plans, the same
  // calls.
  for (const Case c : {Case{8, 1}, Case{16, 1}, Case{4096, 1}, Case{1 << 17, 1}, Case{16, 64}, Case{512, 8}}) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.count));
    const auto total = static_cast<std::size_t>(c.n) * static_cast<std::size_t>(c.count);
    BatchInverseFft arrays(c.n, c.count);  // 64-byte aligned arrays
    std::vector<std::complex<double>> input(total);
    for (std::size_t i = 0; i < total; ++i) {
      const auto v = static_cast<double>(i);
      input[i] = {std::sin(0.37 * v + 0.1), std::cos(1.3 * v * static_cast<double>(i % 7))};
    }
    const SharedInverseFft inverse(c.n, c.count);
    std::copy(input.begin(), input.end(), arrays.input());
    if (c.count == 1)
      inverse.run(arrays.input());
    else
      inverse.run(arrays.input(), arrays.output());
    const std::complex<double>* got = c.count == 1 ? arrays.input() : arrays.output();
    std::vector<std::complex<double>> first(got, got + total);
    ComplexFft single(c.n);
    for (int r = 0; r < c.count; ++r) {
      const auto at = static_cast<std::size_t>(r) * static_cast<std::size_t>(c.n);
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), c.n, single.data());
      single.inverse();
      for (int t = 0; t < c.n; ++t)
        ASSERT_NEAR(std::abs(got[at + static_cast<std::size_t>(t)] - single.data()[t]), 0.0, 1e-12 * c.n) << r << ", " << t;
    }
    if (c.count > 1) {
      for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(arrays.input()[i], input[i]);
      const SharedInverseFft again(c.n, c.count);
      again.run(arrays.input(), arrays.output());
      EXPECT_TRUE(std::equal(first.begin(), first.end(), arrays.output()));
      continue;
    }
    const SharedForwardFft forward(c.n);
    std::copy(input.begin(), input.end(), arrays.input());
    forward.run(arrays.input());
    std::copy(input.begin(), input.end(), single.data());
    single.forward();
    for (int t = 0; t < c.n; ++t)
      ASSERT_NEAR(std::abs(arrays.input()[t] - single.data()[t]), 0.0, 1e-12 * c.n) << t;
  }
}

}  // namespace

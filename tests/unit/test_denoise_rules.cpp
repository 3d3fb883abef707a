// The kernels and internal pieces of the denoising methods beyond the
// historic three: worked blocks of every rule, the normal tails against
// reference values, the empirical Bayes posterior median against a direct
// numerical integration of the posterior, the shape of every shrinkage map
// (odd, non-decreasing in the magnitude), the spectral maximal-overlap
// transform against its time-domain pyramid, and the exact divergence of
// the default method against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "denoise/level_rules.hpp"
#include "denoise/sure_select.hpp"
#include "kernels/block_shrink.hpp"
#include "kernels/empirical_bayes.hpp"
#include "kernels/normal_tails.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"
#include "transforms/level_spectra.hpp"

namespace {

using namespace korvane::detail;
using Vec = std::vector<double>;

constexpr double inf = std::numeric_limits<double>::infinity();

// ---- threshold formulas and block rules on worked blocks ----------------------

TEST(BayesThreshold, WorkedValuesAndTheEdges) {
  struct Case {
    double sigma, variance, threshold;
  };
  const Case cases[] = {
      {1.0, 5.0, 0.5},    // sigma_x = 2
      {2.0, 20.0, 1.0},   // sigma_x = 4, T = 4 / 4
      {0.5, 0.5, 0.25 / std::sqrt(0.25)},
      {0.0, 3.0, 0.0},    // no noise: keep everything
      {0.0, 0.0, 0.0},
      {1.0, 1.0, inf},    // no stronger than the noise: zero everything
      {1.0, 0.3, inf},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(bayes_threshold(c.sigma, c.variance), c.threshold) << c.sigma;
  EXPECT_TRUE(std::isnan(bayes_threshold(std::nan(""), 1.0)));
  EXPECT_TRUE(std::isnan(bayes_threshold(1.0, std::nan(""))));
}

TEST(BayesShrinkRule, ThresholdOfAWorkedLevel) {
  // haar, one periodic dwt level of 8 samples, known sigma 1: the details
  // (x[2k] - x[2k+1]) / sqrt 2 are 3, -1, 2, 0.5 (times sqrt 2 / sqrt 2).
  const double r = std::sqrt(2.0);
  const Vec d = {3.0, -1.0, 2.0, 0.5};
  const Vec a = {1.0, 2.0, -1.0, 0.0};
  Vec x(8);
  for (int k = 0; k < 4; ++k) {
    x[2 * k] = (a[k] + d[k]) / r;
    x[2 * k + 1] = (a[k] - d[k]) / r;
  }
  // mean square 14.25 / 4, sigma_x = sqrt(3.5625 - 1) = 1.6008, T = 0.62469.
  const double T = 1.0 / std::sqrt(14.25 / 4.0 - 1.0);
  ShrinkOptions o;
  o.ext = Extension::per;
  o.sigma = 1.0;
  Vec out(8);
  bayesshrink(x, 1, FilterBank(find_wavelet("haar")), o, out);
  for (int k = 0; k < 4; ++k) {
    const double shrunk = d[k] > 0 ? std::max(d[k] - T, 0.0) : std::min(d[k] + T, 0.0);
    EXPECT_NEAR(out[2 * k], (a[k] + shrunk) / r, 1e-14) << k;
    EXPECT_NEAR(out[2 * k + 1], (a[k] - shrunk) / r, 1e-14) << k;
  }
}

TEST(NeighCoeff, WorkedBlock) {
  // bound 10: S^2 = 1 + 9 + 0, 9 + 0 + 16, 0 + 16 + 1, 16 + 1 + 9 (circular).
  Vec block = {3.0, 0.0, 4.0, 1.0}, work(4);
  neigh_coeff(block, 1, 10.0, work);
  EXPECT_DOUBLE_EQ(block[0], 0.0);
  EXPECT_DOUBLE_EQ(block[1], 0.0);
  EXPECT_DOUBLE_EQ(block[2], 4.0 * (1.0 - 10.0 / 17.0));
  EXPECT_DOUBLE_EQ(block[3], 1.0 * (1.0 - 10.0 / 26.0));
  // Neighbours 2 apart on a chain of 6 (stride 2): 1 and 5 are neighbours of 3.
  Vec chain = {0.0, 1.0, 0.0, 2.0, 0.0, 3.0}, work6(6);
  neigh_coeff(chain, 2, 7.0, work6);
  EXPECT_DOUBLE_EQ(chain[3], 2.0 * (1.0 - 7.0 / 14.0));
  EXPECT_DOUBLE_EQ(chain[0], 0.0);
}

TEST(NeighBlock, WorkedBlocksWithAShortLastOne) {
  // L0 = 2, L1 = 1, bound 20 for the full length 4: blocks {0, 1}, {2, 3},
  // {4} extended circularly; the short block's bound scales by 3 / 4.
  Vec block = {1.0, 2.0, 3.0, 4.0, 5.0}, w1(5), w2(5);
  neigh_block(block, 1, 2, 1, 20.0, w1, w2);
  const double f0 = 1.0 - 20.0 / (25 + 1 + 4 + 9), f1 = 1.0 - 20.0 / (4 + 9 + 16 + 25), f2 = 1.0 - 15.0 / (16 + 25 + 1);
  const Vec expected = {1 * f0, 2 * f0, 3 * f1, 4 * f1, 5 * f2};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(block[i], expected[i]) << i;
}

TEST(NeighBlock, PhaseAveragedChainsAreShiftEquivariant) {
  std::mt19937 gen(5);
  std::normal_distribution<double> z(0.0, 1.0);
  Vec x(48), w1(48), w2(48);
  for (double& v : x) v = 2.0 * z(gen);
  Vec a = x, b(48);
  for (int i = 0; i < 48; ++i) b[(i + 1) % 48] = x[i];
  neigh_block(a, 4, 3, 1, 9.0, w1, w2);
  neigh_block(b, 4, 3, 1, 9.0, w1, w2);
  for (int i = 0; i < 48; ++i) EXPECT_NEAR(b[(i + 1) % 48], a[i], 1e-13) << i;
}

// ---- normal tails -----------------------------------------------------------------

TEST(NormalTails, MillsRatioAndLogCdfAgainstReferenceValues) {
  const std::pair<double, double> mills[] = {{-5.0, 672621.6367228791}, {0.0, 1.2533141373155001},
                                             {1.0, 0.6556795424187981}, {7.9, 0.1246444944850953},
                                             {8.1, 0.12165521307644825}, {20.0, 0.04987592598183526},
                                             {50.0, 0.019992009580854214}};
  for (const auto& [t, m] : mills) {
    // The references lose about 1e-14 of their own beyond t = 8.
    EXPECT_NEAR(mills_ratio(t), m, 1e-13 * m) << t;
    EXPECT_NEAR(log_mills_ratio(t), std::log(m), 1e-13) << t;
    EXPECT_NEAR(one_minus_t_mills(t), 1.0 - t * m, 1e-12 * std::max(1.0, std::fabs(t * m))) << t;
  }
  // Far out, 1 - t M(t) ~ 1 / t^2 - 3 / t^4 keeps its digits.
  EXPECT_NEAR(one_minus_t_mills(1e4), 1e-8 - 3e-16, 1e-22);
  const std::pair<double, double> log_cdf[] = {{-40.0, -804.6084420137539}, {-8.0, -35.01343715991456},
                                               {-1.0, -1.841021645009264}, {0.5, -0.3689464152886563},
                                               {6.0, -9.865876455243719e-10}};
  for (const auto& [z, v] : log_cdf) EXPECT_NEAR(log_normal_cdf(z), v, 1e-14 * std::fabs(v)) << z;
}

TEST(NormalTails, QuantileAgainstReferenceValues) {
  const std::pair<double, double> q[] = {{1e-300, -37.0470962993612}, {1e-10, -6.361340902404056},
                                         {0.02, -2.053748910631823},  {0.3, -0.5244005127080409},
                                         {0.5, 0.0},                  {0.975, 1.959963984540054},
                                         {1 - 1e-12, 7.0344869100478356}};
  for (const auto& [p, v] : q) EXPECT_NEAR(normal_quantile(p), v, 4e-15 * std::max(1.0, std::fabs(v))) << p;
  EXPECT_EQ(normal_quantile(0.0), -inf);
  EXPECT_EQ(normal_quantile(1.0), inf);
  EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
}

// ---- empirical Bayes -----------------------------------------------------------------

// The posterior median of theta given x by direct integration of the
// posterior (1 - w) phi(x) delta_0 + w gamma(theta) phi(x - theta) on a fine
// grid, the prior density written out from its definition.
double integrated_median(double x, double w, Prior prior, double a) {
  auto gamma = [&](double u) {
    const double m = std::fabs(u);
    if (prior == Prior::laplace) return 0.5 * a * std::exp(-a * m);
    // quasi-Cauchy: (1 - |u| Phi~(|u|) / phi(u)) / sqrt(2 pi), Phi~ from erfc.
    const double tail = 0.5 * std::erfc(m / std::sqrt(2.0));
    const double ratio = m < 30 ? tail / std::exp(-0.5 * m * m) * std::sqrt(2 * M_PI) : 1.0 / m - 1.0 / (m * m * m);
    return (1.0 - m * ratio) / std::sqrt(2.0 * M_PI);
  };
  // phi(x - theta) leaves nothing beyond 12 of x.
  const double h = 1e-4, lo = std::min(x, 0.0) - 12.0, hi = std::max(x, 0.0) + 12.0;
  const int n = static_cast<int>((hi - lo) / h);
  std::vector<double> mass(static_cast<std::size_t>(n));
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    const double u = lo + (i + 0.5) * h;
    mass[static_cast<std::size_t>(i)] = w * gamma(u) * std::exp(-0.5 * (x - u) * (x - u)) * h;
    total += mass[static_cast<std::size_t>(i)];
  }
  const double atom = (1.0 - w) * std::exp(-0.5 * x * x);
  total += atom;
  double below = 0.0;
  bool passed_zero = false;
  for (int i = 0; i < n; ++i) {
    const double u = lo + i * h;  // left edge of the cell
    if (!passed_zero && u + h > 0.0) {
      passed_zero = true;
      if (below + atom >= 0.5 * total && below < 0.5 * total) return 0.0;
      below += atom;
    }
    const double m = mass[static_cast<std::size_t>(i)];
    if (below + m >= 0.5 * total) return u + h * (0.5 * total - below) / m;
    below += m;
  }
  return std::nan("");
}

TEST(EmpiricalBayes, PosteriorMedianEqualsTheIntegratedPosterior) {
  struct Case {
    Prior prior;
    double w, a;
  };
  const Case cases[] = {{Prior::laplace, 0.5, 0.5}, {Prior::laplace, 0.05, 0.3}, {Prior::laplace, 0.01, 2.0},
                        {Prior::laplace, 0.9, 3.0}, {Prior::laplace, 0.2, 0.04}, {Prior::cauchy, 0.5, 0.0},
                        {Prior::cauchy, 0.05, 0.0}, {Prior::cauchy, 0.01, 0.0}, {Prior::cauchy, 0.95, 0.0}};
  for (const Case& c : cases)
    for (const double x : {-7.5, -2.2, -0.4, 0.0, 0.9, 1.8, 2.6, 3.1, 3.7, 4.5, 6.0, 9.0, 14.0}) {
      const double m = posterior_median(x, c.w, c.prior, c.a);
      EXPECT_NEAR(m, integrated_median(x, c.w, c.prior, c.a), 1e-6)
          << "prior " << static_cast<int>(c.prior) << " w " << c.w << " a " << c.a << " x " << x;
    }
}

TEST(EmpiricalBayes, ThresholdIsWhereTheMedianLeavesZero) {
  for (const Prior prior : {Prior::laplace, Prior::cauchy})
    for (const double a : {0.3, 1.0, 2.5})
      for (const double w : {0.9, 0.3, 0.05, 1e-3, 1e-6}) {
        const double t = threshold_for_weight(w, prior, a);
        EXPECT_NEAR(weight_for_threshold(t, prior, a), w, 1e-10 * w) << w;
        EXPECT_EQ(posterior_median(t * (1 - 1e-9), w, prior, a), 0.0) << w;
        EXPECT_GT(posterior_median(t * (1 + 1e-6), w, prior, a), 0.0) << w;
      }
  // Weight 1 has no zero region.
  EXPECT_EQ(threshold_for_weight(1.0, Prior::laplace, 0.5), 0.0);
}

TEST(EmpiricalBayes, LargeAndNonFiniteObservations) {
  // Far out the Laplace median is x - a and the quasi-Cauchy one x, to rounding.
  EXPECT_NEAR(posterior_median(60.0, 0.1, Prior::laplace, 0.5), 59.5, 1e-12);
  EXPECT_NEAR(posterior_median(-1e120, 0.1, Prior::laplace, 0.5), -1e120, 1e104);
  EXPECT_NEAR(posterior_median(60.0, 0.1, Prior::cauchy, 0.0), 60.0 - 2.0 / 60.0, 2e-3);
  EXPECT_EQ(posterior_median(inf, 0.1, Prior::cauchy, 0.0), inf);
  EXPECT_EQ(posterior_median(-inf, 0.1, Prior::laplace, 0.5), -inf);
  EXPECT_TRUE(std::isnan(posterior_median(std::nan(""), 0.1, Prior::laplace, 0.5)));
  // A noise level so small that v / s overflows: the block keeps v - s a.
  Vec block = {3.0, -2.0, 0.0};
  apply_posterior_median(block, 1e-310, {0.2, 0.5}, Prior::laplace);
  EXPECT_EQ(block, (Vec{3.0, -2.0, 0.0}));
  block = {1e-200, -1e-200};
  apply_posterior_median(block, 1e-305, {0.2, 0.5}, Prior::laplace);
  EXPECT_DOUBLE_EQ(block[0], 1e-200 - 0.5e-305);
  EXPECT_DOUBLE_EQ(block[1], -1e-200 + 0.5e-305);
}

TEST(EmpiricalBayes, MarginalRatioExcessMatchesItsLogarithm) {
  for (const Prior prior : {Prior::laplace, Prior::cauchy})
    for (const double x : {0.0, 0.05, 0.5, 2.0, 6.0, 12.0, 29.0}) {
      const double b = marginal_ratio_excess(x, prior, 0.7);
      EXPECT_NEAR(std::log1p(b), log_marginal_ratio(x, prior, 0.7), 1e-12 * std::max(1.0, std::fabs(std::log1p(b))))
          << x;
    }
  EXPECT_EQ(marginal_ratio_excess(31.0, Prior::laplace, 0.7), inf);
}

TEST(EmpiricalBayes, WeightMaximisesTheMarginalLikelihood) {
  std::mt19937 gen(3);
  std::normal_distribution<double> z(0.0, 1.0);
  Vec b(500);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double x = (i % 10 == 0 ? 4.0 : 0.0) + z(gen);
    b[i] = marginal_ratio_excess(x, Prior::laplace, 0.5);
  }
  auto likelihood = [&](double w) {
    double s = 0.0;
    for (const double v : b) s += std::log1p(w * v);
    return s;
  };
  const double w = marginal_ml_weight(b, 1e-4);
  EXPECT_GT(w, 1e-4);
  EXPECT_LT(w, 1.0);
  EXPECT_GE(likelihood(w), likelihood(w * 1.01));
  EXPECT_GE(likelihood(w), likelihood(w / 1.01));
  // Pure zeros favour no signal: the bound; huge values all signal: 1.
  EXPECT_EQ(marginal_ml_weight(Vec(50, marginal_ratio_excess(0.0, Prior::laplace, 0.5)), 0.02), 0.02);
  EXPECT_EQ(marginal_ml_weight(Vec(50, inf), 0.02), 1.0);
}

TEST(EmpiricalBayes, FitRecoversThePriorOfSimulatedCoefficients) {
  // theta from (1 - w) delta_0 + w Laplace(a), x = theta + N(0, 1).
  std::mt19937 gen(11);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::exponential_distribution<double> e(0.4);
  Vec x(40000), work(x.size());
  for (double& v : x) v = (u(gen) < 0.15 ? (u(gen) < 0.5 ? -1.0 : 1.0) * e(gen) : 0.0) + z(gen);
  const PriorFit fit = fit_prior(x, Prior::laplace, 0.0, work);
  EXPECT_NEAR(fit.w, 0.15, 0.02);
  EXPECT_NEAR(fit.a, 0.4, 0.06);
  // A fixed scale is kept.
  EXPECT_EQ(fit_prior(x, Prior::laplace, 0.9, work).a, 0.9);
}

// Every scalar shrinkage map of the rules is odd and non-decreasing.
TEST(ShrinkageMaps, OddAndNonDecreasing) {
  std::vector<std::pair<const char*, std::function<double(double)>>> maps = {
      {"soft", [](double x) { Vec v{x}; apply_threshold(v, 1.5, Rule::soft); return v[0]; }},
      {"hard", [](double x) { Vec v{x}; apply_threshold(v, 1.5, Rule::hard); return v[0]; }},
      {"laplace median", [](double x) { return posterior_median(x, 0.1, Prior::laplace, 0.6); }},
      {"cauchy median", [](double x) { return posterior_median(x, 0.1, Prior::cauchy, 0.0); }},
      {"neighcoeff centre",
       [](double x) {
         Vec v{0.8, x, -0.5}, w(3);
         neigh_coeff(v, 1, 4.0, w);
         return v[1];
       }},
  };
  for (const auto& [name, f] : maps) {
    double previous = f(-12.0);
    for (double x = -12.0; x <= 12.0; x += 0.01) {
      const double v = f(x);
      EXPECT_GE(v, previous - 1e-12) << name << " at " << x;
      EXPECT_EQ(f(-x), -v) << name << " at " << x;
      previous = v;
    }
  }
}

// ---- the spectral maximal-overlap transform ------------------------------------------

// The pyramid W_j[t] = sum_l h[l] v_(j-1)[(t - 2^(j-1) l) mod N] written out.
void pyramid(const Vec& x, const FilterBank& fb, int J, std::vector<Vec>& W, Vec& V) {
  const int N = static_cast<int>(x.size()), L = fb.length();
  Vec v = x;
  W.assign(static_cast<std::size_t>(J), Vec(x.size()));
  for (int j = 1; j <= J; ++j) {
    Vec next(x.size(), 0.0);
    const long long D = 1LL << (j - 1);
    for (int t = 0; t < N; ++t)
      for (int l = 0; l < L; ++l) {
        const auto i = static_cast<std::size_t>((((t - D * l) % N) + N) % N);
        W[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(t)] += fb.dec_hi[static_cast<std::size_t>(l)] / std::sqrt(2.0) * v[i];
        next[static_cast<std::size_t>(t)] += fb.dec_lo[static_cast<std::size_t>(l)] / std::sqrt(2.0) * v[i];
      }
    v = next;
  }
  V = v;
}

TEST(LevelSpectra, EqualsThePyramidAndRebuildsTheSignal) {
  std::mt19937 gen(2);
  std::normal_distribution<double> z(0.0, 1.0);
  // 48 samples, 4 levels: sym8's level-4 filter (226 taps) wraps.
  for (const char* name : {"haar", "db2", "sym8"}) {
    const int N = 48, J = 4;
    Vec x(N);
    for (double& v : x) v = z(gen);
    const FilterBank fb(find_wavelet(name));
    RealFft fft(N);
    const LevelSpectra s(fb, J, fft);
    std::vector<Vec> W;
    Vec V;
    pyramid(x, fb, J, W, V);
    Spectrum X(static_cast<std::size_t>(s.bins())), E(X.size()), back(X.size());
    half_spectrum(x, fft, X);
    Vec out(N);
    for (int j = 1; j <= J; ++j) {
      for (int k = 0; k < s.bins(); ++k) E[k] = X[k] * s.detail(j)[k];
      real_signal(E, fft, out);
      for (int t = 0; t < N; ++t) EXPECT_NEAR(out[t], W[j - 1][t], 1e-13) << name << " level " << j;
      for (int k = 0; k < s.bins(); ++k) back[k] += std::conj(s.detail(j)[k]) * E[k];
    }
    for (int k = 0; k < s.bins(); ++k) E[k] = X[k] * s.scaling()[k];
    real_signal(E, fft, out);
    for (int t = 0; t < N; ++t) EXPECT_NEAR(out[t], V[t], 1e-13) << name;
    for (int k = 0; k < s.bins(); ++k) back[k] += std::conj(s.scaling()[k]) * E[k];
    // Within the filters' own reconstruction defect (about 1e-11 for sym8).
    real_signal(back, fft, out);
    for (int t = 0; t < N; ++t) EXPECT_NEAR(out[t], x[t], 1e-11) << name;
    // 16 divides 48: the squared norms are 2^-j and 2^-J (to the filters' digits).
    for (int j = 1; j <= J; ++j) EXPECT_NEAR(s.detail_energy(j), std::pow(2.0, -j), 1e-12);
    EXPECT_NEAR(s.scaling_energy(), std::pow(2.0, -J), 1e-12);
  }
}

TEST(LevelSpectra, FinestLevelHoldsThePeriodicDwtDetails) {
  // d[k] = sum_i dec_hi[i] x[(2k + 1 - i) mod N] = sqrt 2 W_1[2k + 1].
  const int N = 32;
  Vec x(N);
  for (int i = 0; i < N; ++i) x[i] = std::sin(0.7 * i) + 0.1 * i;
  const FilterBank fb(find_wavelet("sym4"));
  RealFft fft(N);
  const LevelSpectra s(fb, 1, fft);
  Spectrum X(static_cast<std::size_t>(s.bins()));
  half_spectrum(x, fft, X);
  for (int k = 0; k < s.bins(); ++k) X[k] *= s.detail(1)[k];
  Vec W(N);
  real_signal(X, fft, W);
  for (int k = 0; k < N / 2; ++k) {
    double d = 0.0;
    for (int i = 0; i < fb.length(); ++i) d += fb.dec_hi[i] * x[((2 * k + 1 - i) % N + N) % N];
    EXPECT_NEAR(d, std::sqrt(2.0) * W[2 * k + 1], 1e-13) << k;
  }
}

// ---- the default method ------------------------------------------------------------------

TEST(SureSelect, CandidatesOfTheLevelRule) {
  const auto c = select_candidates(2048, std::nullopt);
  ASSERT_EQ(c.size(), 6u);
  const int levels[] = {8, 8, 8, 7, 7, 6};  // min(8, log2(2048 / (L - 1)))
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].wavelet, select_wavelets()[i]);
    EXPECT_EQ(c[i].levels, levels[i]);
  }
  // 20 samples: auto gives 1 level; sym6, sym8 and sym12 have no level at all.
  const auto s = select_candidates(20, std::nullopt);
  ASSERT_EQ(s.size(), 3u);
  for (const auto& e : s) EXPECT_EQ(e.levels, 1);
  EXPECT_EQ(select_candidates(2048, 10)[0].levels, 10);
  EXPECT_EQ(select_candidates(2048, 10)[5].levels, 6);
}

TEST(SureSelect, RiskUsesTheExactDivergence) {
  // SURE = ||est - y||^2 / N - sigma^2 + 2 sigma^2 div / N: the divergence it
  // implies equals the trace of the estimate's Jacobian by central
  // differences, for the pilot and the two-stage estimate of two wavelets
  // (sym4's level-3 filter, 50 taps, wraps on 32 samples).
  const int N = 32;
  const double sigma = 0.8;
  std::mt19937 gen(9);
  std::normal_distribution<double> z(0.0, sigma);
  Vec y(N);
  for (int i = 0; i < N; ++i) y[i] = (i < 12 ? 4.0 : -2.0) + std::sin(0.4 * i) + z(gen);
  for (const auto stage : {SureSelect::Stages::pilot, SureSelect::Stages::two_stage}) {
    for (const char* w : {"haar", "sym4"}) {
      SureSelect engine(N, {{w, 3}}, stage);
      Vec out(N), up(N), down(N);
      const SelectChoice c = engine.run(y, sigma, out);
      double ss = 0.0;
      for (int i = 0; i < N; ++i) ss += (out[i] - y[i]) * (out[i] - y[i]);
      const double implied = (c.sure - ss / N + sigma * sigma) * N / (2 * sigma * sigma);
      double trace = 0.0;
      const double eps = 1e-5;
      for (int i = 0; i < N; ++i) {
        Vec yp = y, ym = y;
        yp[i] += eps;
        ym[i] -= eps;
        engine.run(yp, sigma, up);
        engine.run(ym, sigma, down);
        trace += (up[i] - down[i]) / (2 * eps);
      }
      EXPECT_EQ(c.two_stage, stage == SureSelect::Stages::two_stage);
      EXPECT_NEAR(implied, trace, 1e-7 * N) << w << (c.two_stage ? " two-stage" : " pilot");
    }
  }
}

TEST(SureSelect, NoNoiseGivesTheSignalBack) {
  Vec y(100), out(100);
  for (int i = 0; i < 100; ++i) y[i] = 0.5 * i;
  SureSelect engine(100, select_candidates(100, std::nullopt));
  engine.run(y, 0.0, out);
  EXPECT_EQ(out, y);
  // A constant has no finest detail beyond the filter table's rounding
  // (its dec_hi sums to about 1e-12): the estimate is the constant.
  const Vec flat(100, 2.5);
  const SelectChoice c = engine.run(flat, std::nullopt, out);
  EXPECT_LT(c.sigma, 1e-10);
  for (const double v : out) EXPECT_NEAR(v, 2.5, 1e-12);
  // Noise 2^-480 below the largest sample and further is no noise at all.
  Vec steep(100);
  for (int i = 0; i < 100; ++i) steep[i] = i < 50 ? 1e250 : -3e249;
  engine.run(steep, 1e100, out);
  EXPECT_EQ(out, steep);
}

TEST(SureSelect, ScaleEquivariantToTheBit) {
  // Powers of two scale every step exactly, down to subnormal signals.
  Vec y(256);
  std::mt19937 gen(4);
  std::normal_distribution<double> z(0.0, 1.0);
  for (int i = 0; i < 256; ++i) y[i] = (i % 64 < 20 ? 3.0 : 0.0) + z(gen);
  SureSelect engine(256, select_candidates(256, std::nullopt));
  Vec out(256), scaled(256), back(256);
  const SelectChoice c = engine.run(y, std::nullopt, out);
  for (const int e : {-1060, -300, 200, 700}) {
    for (int i = 0; i < 256; ++i) scaled[i] = std::ldexp(y[i], e);
    const SelectChoice s = engine.run(scaled, std::nullopt, back);
    EXPECT_EQ(s.candidate, c.candidate) << e;
    EXPECT_EQ(s.two_stage, c.two_stage) << e;
    // Below 2^-1022 the samples themselves lose digits.
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(std::ldexp(back[i], -e), out[i], e < -1000 ? 1e-2 : 0.0) << e;
  }
}

}  // namespace

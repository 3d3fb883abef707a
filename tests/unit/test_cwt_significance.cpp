// The significance tests of the continuous transform: the NINO3 example
// against an independent implementation of the method, the 5% false alarms
// of the 95% level on noise of known spectrum, the degrees of freedom of the
// formulas. (Their refusals are rows of tests/refusals/test_refusals.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/keywords.hpp"
#include "transforms/continuous.hpp"
#include "transforms/continuous_significance.hpp"
#include "transforms/cwt_significance.hpp"
#include "wavelets/cwt_wavelets.hpp"

namespace {

using namespace korvane::detail;

constexpr const char* fn = "test";

std::vector<double> nino3() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat");
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

// Agreement with the reference values: they are printed to 10 digits and
// agree to 4e-10 relative; 1e-5 still tells apart the variance with divisor
// N from the one with N - 1 that the method uses (a factor 1 + 2e-3).
constexpr double close = 1e-5;

void expect_close(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, close * std::abs(want)) << what;
}

// ---- NINO3: Morlet 6, dt 0.25, s0 0.25, dj 0.25, 44 scales, lag-1 0.72 ---------
//
// The values pinned here are the output of
// tools/reference/cwt_significance_reference.py (NumPy and SciPy, written from
// the formulas of the method: its own transform, eqs. 16, 18, 22-28, Table 2).

class Nino3 : public ::testing::Test {
 protected:
  Nino3() : x(nino3()), t(CwtFamily::morlet, 6.0, 504, 0.25, 44) {
    t.set_scales(0.25, 0.25, ScaleType::pow, 2);
    t.forward(x.data());
    m = series_moments(x);
  }

  std::vector<double> x;
  Cwt t;
  SeriesMoments m;
};

TEST_F(Nino3, VarianceAndLag1) {
  ASSERT_EQ(x.size(), 504u);
  expect_close(m.variance, 0.5392375742, "variance");
  // The method's estimate gives the lag-1 autocorrelation it quotes, 0.72.
  expect_close(transform_lag1(m), 0.72028849, "lag-1");
}

TEST_F(Nino3, RedNoiseSpectrumAndLocalLevels) {
  struct Point {
    int j;
    double background, level;
  };
  const Point points[] = {{0, 4.484811027, 7.244814878},  {8, 0.3330386862, 0.5379944916},
                          {12, 1.014087167, 1.638167974}, {20, 4.616004172, 7.456745781},
                          {30, 6.079828298, 9.821423967}, {43, 6.142153562, 9.922104909}};
  std::vector<double> background(44), level(44);
  transform_background(t, m, 0.72, background);
  transform_significance(t, m, 0.72, 0.95, level);
  for (const auto& p : points) {
    expect_close(background[p.j], p.background, "background j=" + std::to_string(p.j));
    expect_close(level[p.j], p.level, "level j=" + std::to_string(p.j));
  }
}

TEST_F(Nino3, GlobalSpectrumEveryTimeAndOutsideTheCone) {
  struct Point {
    int j;
    double power, dof, signif;           // every time
    int count;                           // outside the cone of influence
    double power_out, dof_out, signif_out;
  };
  const Point points[] = {
      {0, 1.339733305e-06, 434.4873618, 2.694442173, 500, 1.344734456e-06, 431.0391227, 2.695568361},
      {8, 0.1766843678, 108.6391008, 0.2214564202, 492, 0.178429466, 106.0533429, 0.2219845847},
      {12, 0.7846653631, 54.34715775, 0.7300437044, 480, 0.8213202051, 51.76279016, 0.7348102961},
      {20, 1.368353849, 13.72409732, 4.229714123, 412, 1.210756521, 11.27789266, 4.42567767},
      {30, 1.00843177, 3.124254147, 8.425375791, 0, NAN, NAN, NAN},
  };
  std::vector<double> power(44), signif(44), dof(44);
  for (bool outside : {false, true}) {
    transform_global_spectrum(t, m, 0.72, 0.95, outside ? GlobalCount::outside_coi : GlobalCount::samples, power,
                              signif, dof);
    for (const auto& p : points) {
      const std::string at = (outside ? "outside j=" : "all j=") + std::to_string(p.j);
      if (!outside) {
        expect_close(power[p.j], p.power, at);
        expect_close(dof[p.j], p.dof, at);
        expect_close(signif[p.j], p.signif, at);
      } else if (p.count == 0) {
        EXPECT_TRUE(std::isnan(power[p.j]) && std::isnan(dof[p.j]) && std::isnan(signif[p.j])) << at;
      } else {
        expect_close(power[p.j], p.power_out, at);
        expect_close(dof[p.j], p.dof_out, at);
        expect_close(signif[p.j], p.signif_out, at);
      }
    }
  }
  // The numbers of samples averaged outside the cone.
  std::vector<int> counts(44);
  global_spectrum(t.coefficients(), 504, t.periods(), t.coi(), true, power, counts);
  for (const auto& p : points) EXPECT_EQ(counts[p.j], p.count) << p.j;
}

TEST_F(Nino3, ScaleAverageOverTwoToEightYears) {
  std::vector<double> avg(504);
  const auto r = transform_scale_average(t, m, 2.0, 8.0, 0.72, 0.95, avg);
  EXPECT_EQ(r.band.first, 12u);  // period 2.066
  EXPECT_EQ(r.band.last, 19u);   // period 6.95; 8.26 is outside
  const double at[][2] = {{0, 0.05781108036}, {100, 0.242545291}, {251, 0.1078625083}, {400, 0.667170148},
                          {503, 0.02360601487}};
  for (const auto& p : at) expect_close(avg[static_cast<int>(p[0])], p[1], "n=" + std::to_string(p[0]));
  expect_close(r.test.dof, 6.440646039, "dof");
  expect_close(r.test.signif, 0.4396666859, "signif");
}

// The same scales as powers of 4 (s0 4^(j dj / 2)): the spacing in octaves is dj log2 4.
TEST_F(Nino3, PowersOtherThanTwoAreSpacedInOctaves) {
  Cwt t4(CwtFamily::morlet, 6.0, 504, 0.25, 44);
  t4.set_scales(0.25, 0.125, ScaleType::pow, 4);
  t4.forward(x.data());
  std::vector<double> a2(504), a4(504);
  const auto r2 = transform_scale_average(t, m, 2.0, 8.0, 0.72, 0.95, a2);
  const auto r4 = transform_scale_average(t4, m, 2.0, 8.0, 0.72, 0.95, a4);
  EXPECT_EQ(r4.band.first, r2.band.first);
  EXPECT_EQ(r4.band.last, r2.band.last);
  EXPECT_NEAR(r4.test.dof, r2.test.dof, 1e-12);
  EXPECT_NEAR(r4.test.signif, r2.test.signif, 1e-12);
  for (int n = 0; n < 504; n += 50) EXPECT_NEAR(a4[n], a2[n], 1e-12 * a2[n]) << n;
}

// ---- degrees of freedom and quantiles by hand ------------------------------------

TEST(CwtSignificance, ChiSquareQuantilesInClosedForm) {
  // chi2 with 2 dof is exponential with mean 2; with 1 dof the square of a normal.
  EXPECT_NEAR(chi_square_quantile(0.95, 2), -2 * std::log(0.05), 1e-12);
  EXPECT_NEAR(chi_square_quantile(0.99, 2), -2 * std::log(0.01), 1e-12);
  EXPECT_NEAR(chi_square_quantile(0.95, 1), 1.959963984540054 * 1.959963984540054, 1e-12);
  // White noise: the 95% level of a complex wavelet's power is -ln(0.05) times the variance.
  const double white[] = {1.0, 1.0};
  double level[2];
  local_significance(white, 2.5, 2, 0.95, level);
  EXPECT_NEAR(level[0], 2.5 * -std::log(0.05), 1e-12);
  local_significance(white, 2.5, 1, 0.95, level);
  EXPECT_NEAR(level[1], 2.5 * 1.959963984540054 * 1.959963984540054, 1e-12);
  EXPECT_EQ(power_dof(make_cwt_wavelet(CwtFamily::morlet, 6)), 2);
  EXPECT_EQ(power_dof(make_cwt_wavelet(CwtFamily::paul, 4)), 2);
  EXPECT_EQ(power_dof(make_cwt_wavelet(CwtFamily::dog, 2)), 1);
}

// eq. 23, dof = d sqrt(1 + r^2) with r = n_a dt / (gamma s): scales chosen so
// that r is 3/4, 4/3 and 12/5, where the root is 5/4, 5/3 and 13/5.
TEST(CwtSignificance, GlobalDegreesOfFreedom) {
  struct Case {
    CwtFamily family;
    double parameter, gamma;
    int d;
  };
  const Case cases[] = {{CwtFamily::morlet, 6, 2.32, 2}, {CwtFamily::paul, 4, 1.17, 2},
                        {CwtFamily::dog, 2, 1.43, 1},    {CwtFamily::dog, 6, 1.37, 1}};
  const double r[] = {0.75, 4.0 / 3.0, 2.4}, root[] = {1.25, 5.0 / 3.0, 2.6};
  const int counts[] = {30, 100, 12};
  const double dt = 0.5;
  for (const auto& c : cases) {
    const CwtWavelet w = make_cwt_wavelet(c.family, c.parameter);
    std::vector<double> s(3), background(3, 1.0), signif(3), dof(3);
    for (int j = 0; j < 3; ++j) s[j] = counts[j] * dt / (c.gamma * r[j]);
    global_significance(w, background, s, counts, dt, 1.0, 0.95, signif, dof);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(dof[j], c.d * root[j], 1e-12) << c.parameter << " j=" << j;
      EXPECT_NEAR(signif[j], chi_square_quantile(0.95, c.d * root[j]) / (c.d * root[j]), 1e-12);
    }
  }
}

// eq. 28 on the NINO3 band: 8 scales 2 * 2^(k/4), k = 0 .. 7, dj = 0.25:
// S_avg = 1 / sum 2^(-k/4) / 2 = 2 (1 - 2^(-1/4)) / (3/4), S_mid = 2 * 2^(7/8),
// and sqrt(1 + (8 * 0.25 / 0.6)^2) = sqrt(109) / 3.
TEST(CwtSignificance, ScaleAverageDegreesOfFreedom) {
  std::vector<double> s(8), background(8, 1.0);
  for (int k = 0; k < 8; ++k) s[k] = 2 * std::pow(2.0, k / 4.0);
  const double s_avg = 2 * (1 - std::pow(2.0, -0.25)) / 0.75, s_mid = 2 * std::pow(2.0, 7.0 / 8.0);
  const double dof = 2 * 8 * s_avg / s_mid * std::sqrt(109.0) / 3;  // 6.4406
  const auto t = scale_average_significance(make_cwt_wavelet(CwtFamily::morlet, 6), background, s, {0, 7}, 0.25,
                                            0.25, 0.776, 1.0, 0.95);
  EXPECT_NEAR(t.dof, dof, 1e-12);
  // White background: P = 1, level = dj dt / (C_delta S_avg) chi2 / dof.
  EXPECT_NEAR(t.signif, 0.25 * 0.25 / (0.776 * s_avg) * chi_square_quantile(0.95, dof) / dof, 1e-12);
  // Paul 4 (delta j0 1.5) on the two octaves 1 and 2: S_avg = 2/3, S_mid = sqrt(2),
  // sqrt(1 + (2 / 1.5)^2) = 5/3.
  const double s2[] = {1.0, 2.0}, b2[] = {1.0, 1.0};
  const auto p = scale_average_significance(make_cwt_wavelet(CwtFamily::paul, 4), b2, s2, {0, 1}, 1.0, 1.0, 1.132,
                                            1.0, 0.95);
  EXPECT_NEAR(p.dof, 2 * 2 * (2.0 / 3.0) / std::sqrt(2.0) * 5.0 / 3.0, 1e-12);
}

// ---- noise of known spectrum: 5% of the plane above the 95% level ------------------

// The fraction of the power values that exceed the local 95% level, well
// away from the ends (where the cone of influence is at least twice the
// period) and at scales whose wavelet lies below the Nyquist frequency, per
// series, over independent series of an AR(1) process with lag-1 a and
// innovations of standard deviation sigma. The spread of the per-series
// fractions gives the standard error, whatever the correlation of the power
// values within a series.
struct FalseAlarms {
  double mean, standard_error;
};

FalseAlarms false_alarms(CwtFamily family, double parameter, double a, int series, std::uint64_t seed) {
  const int N = 4096, J = 17;
  const double dt = 1.0, sigma = 1.5;
  const double variance = sigma * sigma / (1 - a * a);  // of the process
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, sigma);
  Cwt t(family, parameter, N, dt, J);
  t.set_scales(4.0, 0.25, ScaleType::pow, 2);  // scales 4 .. 64
  std::vector<double> background(J), level(J), x(N);
  background_spectrum(a, dt, t.periods(), background);
  local_significance(background, variance, power_dof(t.wavelet()), 0.95, level);
  double sum = 0, sum2 = 0;
  for (int k = 0; k < series; ++k) {
    // Started from the stationary distribution.
    double v = normal(rng) / std::sqrt(1 - a * a);
    for (int i = 0; i < N; ++i) {
      x[i] = v;
      v = a * v + normal(rng);
    }
    t.forward(x.data());
    long above = 0, total = 0;
    for (int j = 0; j < J; ++j)
      for (int n = 0; n < N; ++n) {
        if (2 * t.periods()[j] > t.coi()[n]) continue;
        above += std::norm(t.coefficients()[static_cast<std::size_t>(j) * N + n]) > level[j];
        ++total;
      }
    const double f = static_cast<double>(above) / static_cast<double>(total);
    sum += f;
    sum2 += f * f;
  }
  const double mean = sum / series;
  return {mean, std::sqrt((sum2 / series - mean * mean) / (series - 1))};
}

TEST(CwtSignificance, WhiteNoiseExceedsTheLevelFivePercentOfTheTime) {
  for (const auto& [family, parameter] : {std::pair{CwtFamily::morlet, 6.0}, {CwtFamily::paul, 4.0},
                                          {CwtFamily::dog, 2.0}, {CwtFamily::dog, 6.0}}) {
    const auto f = false_alarms(family, parameter, 0.0, 40, 20260612);
    EXPECT_LT(f.standard_error, 0.002) << name_of(family) << " " << parameter;
    EXPECT_NEAR(f.mean, 0.05, 3 * f.standard_error) << name_of(family) << " " << parameter;
  }
}

TEST(CwtSignificance, RedNoiseExceedsTheLevelFivePercentOfTheTime) {
  const auto f = false_alarms(CwtFamily::morlet, 6.0, 0.72, 40, 20260613);
  EXPECT_LT(f.standard_error, 0.002);
  EXPECT_NEAR(f.mean, 0.05, 3 * f.standard_error);
}

TEST(CwtSignificance, Lag1EstimateOfAnAr1Series) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(200000);
  double v = 0;
  for (auto& e : x) e = v = 0.5 * v + normal(rng);
  EXPECT_NEAR(estimate_lag1(series_moments(x)), 0.5, 0.01);  // r1 = 0.5, r2 = 0.25
  // Alternating: r1 < 0 and r2 > 0 gives (r1 + sqrt r2) / 2 close to 0;
  // r1 < 0 with r2 <= 0 is white.
  const std::vector<double> alternating = {1, -1, 1, -1, 1, -1, 1, -1};
  EXPECT_NEAR(estimate_lag1(series_moments(alternating)), 0.0, 0.1);
  const std::vector<double> blue = {1, -1, 0, 1, -1, 0, 1, -1, 0};
  EXPECT_EQ(estimate_lag1(series_moments(blue)), 0.0);
}

}  // namespace

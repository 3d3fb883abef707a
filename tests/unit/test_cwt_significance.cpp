// The significance tests of the continuous transform: the NINO3 example
// against an independent implementation of the method, the 5% false alarms
// of the 95% level on noise of known spectrum, the degrees of freedom of the
// formulas, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "transforms/cwt_significance.hpp"
#include "wavelets/cwt_wavelets.hpp"
#include <korvane/korvane.h>

namespace {

using namespace korvane::detail;

std::vector<double> nino3() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat");
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

double variance_n1(const std::vector<double>& x) {
  double m = 0, s = 0;
  for (double v : x) m += v;
  m /= static_cast<double>(x.size());
  for (double v : x) s += (v - m) * (v - m);
  return s / static_cast<double>(x.size() - 1);
}

std::span<const double> coefficients(const cwt_rec* c) {
  return {c->coefficients, 2 * static_cast<std::size_t>(c->scale_count) * c->signal_length};
}
std::span<const double> scales(const cwt_rec* c) { return {c->scales, static_cast<std::size_t>(c->scale_count)}; }
std::span<const double> periods(const cwt_rec* c) { return {c->periods, static_cast<std::size_t>(c->scale_count)}; }
std::span<const double> coi(const cwt_rec* c) { return {c->coi, static_cast<std::size_t>(c->signal_length)}; }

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
  void SetUp() override {
    x = nino3();
    ASSERT_EQ(x.size(), 504u);
    c = cwt_init("morlet", 6.0, 504, 0.25, 44);
    setCWTScales(c, 0.25, 0.25, "pow", 2);
    cwt(c, x.data());
    variance = variance_n1(x);
    background.resize(44);
    background_spectrum(0.72, 0.25, periods(c), background);
  }
  void TearDown() override { cwt_free(c); }

  std::vector<double> x;
  cwt_rec* c = nullptr;
  double variance = 0;
  std::vector<double> background;
  const CwtWavelet morlet = make_cwt_wavelet(CwtFamily::morlet, 6.0);
};

TEST_F(Nino3, VarianceAndLag1) {
  expect_close(variance, 0.5392375742, "variance");
  // The method's estimate gives the lag-1 autocorrelation it quotes, 0.72.
  expect_close(estimate_lag1(x), 0.72028849, "lag-1");
}

TEST_F(Nino3, RedNoiseSpectrumAndLocalLevels) {
  struct Point {
    int j;
    double background, level;
  };
  const Point points[] = {{0, 4.484811027, 7.244814878},  {8, 0.3330386862, 0.5379944916},
                          {12, 1.014087167, 1.638167974}, {20, 4.616004172, 7.456745781},
                          {30, 6.079828298, 9.821423967}, {43, 6.142153562, 9.922104909}};
  std::vector<double> level(44);
  local_significance(background, variance, power_dof(morlet), 0.95, level);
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
  std::vector<int> counts(44);
  for (bool outside : {false, true}) {
    global_spectrum(coefficients(c), 504, periods(c), coi(c), outside, power, counts);
    global_significance(morlet, background, scales(c), counts, 0.25, variance, 0.95, signif, dof);
    for (const auto& p : points) {
      const std::string at = (outside ? "outside j=" : "all j=") + std::to_string(p.j);
      if (!outside) {
        EXPECT_EQ(counts[p.j], 504) << at;
        expect_close(power[p.j], p.power, at);
        expect_close(dof[p.j], p.dof, at);
        expect_close(signif[p.j], p.signif, at);
      } else if (p.count == 0) {
        EXPECT_EQ(counts[p.j], 0) << at;
        EXPECT_TRUE(std::isnan(power[p.j]) && std::isnan(dof[p.j]) && std::isnan(signif[p.j])) << at;
      } else {
        EXPECT_EQ(counts[p.j], p.count) << at;
        expect_close(power[p.j], p.power_out, at);
        expect_close(dof[p.j], p.dof_out, at);
        expect_close(signif[p.j], p.signif_out, at);
      }
    }
  }
}

TEST_F(Nino3, ScaleAverageOverTwoToEightYears) {
  const ScaleBand band = scale_band(periods(c), 2.0, 8.0);
  EXPECT_EQ(band.first, 12u);  // period 2.066
  EXPECT_EQ(band.last, 19u);   // period 6.95; 8.26 is outside
  std::vector<double> avg(504);
  scale_average(coefficients(c), 504, scales(c), band, 0.25, 0.25, c->cdelta, avg);
  const double at[][2] = {{0, 0.05781108036}, {100, 0.242545291}, {251, 0.1078625083}, {400, 0.667170148},
                          {503, 0.02360601487}};
  for (const auto& p : at) expect_close(avg[static_cast<int>(p[0])], p[1], "n=" + std::to_string(p[0]));
  const auto test = scale_average_significance(morlet, background, scales(c), band, 0.25, 0.25, c->cdelta,
                                               variance, 0.95);
  expect_close(test.dof, 6.440646039, "dof");
  expect_close(test.signif, 0.4396666859, "signif");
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

FalseAlarms false_alarms(const char* wavelet, double parameter, double a, int series, std::uint64_t seed) {
  const int N = 4096, J = 17;
  const double dt = 1.0, sigma = 1.5;
  const double variance = sigma * sigma / (1 - a * a);  // of the process
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, sigma);
  cwt_rec* c = cwt_init(wavelet, parameter, N, dt, J);
  setCWTScales(c, 4.0, 0.25, "pow", 2);  // scales 4 .. 64
  const CwtWavelet w = make_cwt_wavelet(std::string(wavelet) == "morlet" ? CwtFamily::morlet
                                        : std::string(wavelet) == "paul" ? CwtFamily::paul
                                                                           : CwtFamily::dog,
                                        parameter);
  std::vector<double> background(J), level(J), x(N);
  background_spectrum(a, dt, periods(c), background);
  local_significance(background, variance, power_dof(w), 0.95, level);
  double sum = 0, sum2 = 0;
  for (int k = 0; k < series; ++k) {
    // Started from the stationary distribution.
    double v = normal(rng) / std::sqrt(1 - a * a);
    for (int i = 0; i < N; ++i) {
      x[i] = v;
      v = a * v + normal(rng);
    }
    cwt(c, x.data());
    long above = 0, total = 0;
    for (int j = 0; j < J; ++j)
      for (int n = 0; n < N; ++n) {
        if (2 * c->periods[j] > c->coi[n]) continue;
        const double* p = c->coefficients + 2 * (static_cast<std::size_t>(j) * N + n);
        above += p[0] * p[0] + p[1] * p[1] > level[j];
        ++total;
      }
    const double f = static_cast<double>(above) / static_cast<double>(total);
    sum += f;
    sum2 += f * f;
  }
  cwt_free(c);
  const double mean = sum / series;
  return {mean, std::sqrt((sum2 / series - mean * mean) / (series - 1))};
}

TEST(CwtSignificance, WhiteNoiseExceedsTheLevelFivePercentOfTheTime) {
  for (const auto& [name, parameter] : {std::pair{"morlet", 6.0}, {"paul", 4.0}, {"dog", 2.0}, {"dog", 6.0}}) {
    const auto f = false_alarms(name, parameter, 0.0, 40, 20260612);
    EXPECT_LT(f.standard_error, 0.002) << name << " " << parameter;
    EXPECT_NEAR(f.mean, 0.05, 3 * f.standard_error) << name << " " << parameter;
  }
}

TEST(CwtSignificance, RedNoiseExceedsTheLevelFivePercentOfTheTime) {
  const auto f = false_alarms("morlet", 6.0, 0.72, 40, 20260613);
  EXPECT_LT(f.standard_error, 0.002);
  EXPECT_NEAR(f.mean, 0.05, 3 * f.standard_error);
}

TEST(CwtSignificance, Lag1EstimateOfAnAr1Series) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(200000);
  double v = 0;
  for (auto& e : x) e = v = 0.5 * v + normal(rng);
  EXPECT_NEAR(estimate_lag1(x), 0.5, 0.01);  // r1 = 0.5, r2 = 0.25
  // Alternating: r1 < 0 and r2 > 0 gives (r1 + sqrt r2) / 2 close to 0;
  // r1 < 0 with r2 <= 0 is white.
  const std::vector<double> alternating = {1, -1, 1, -1, 1, -1, 1, -1};
  EXPECT_NEAR(estimate_lag1(alternating), 0.0, 0.1);
  const std::vector<double> blue = {1, -1, 0, 1, -1, 0, 1, -1, 0};
  EXPECT_EQ(estimate_lag1(blue), 0.0);
}

// ---- refusals ----------------------------------------------------------------

TEST(CwtSignificance, Refusals) {
  const CwtWavelet morlet6 = make_cwt_wavelet(CwtFamily::morlet, 6), morlet8 = make_cwt_wavelet(CwtFamily::morlet, 8),
                   dog3 = make_cwt_wavelet(CwtFamily::dog, 3);
  std::vector<double> one(1, 1.0), out(4), dof(4);
  const std::vector<double> p = {1.0, 2.0, 4.0};
  const int counts[] = {10};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { local_significance(one, 1, 2, 1.5, out); },
       "cwt_significance: the significance level must lie between 0 and 1, got 1.5"},
      {[&] { local_significance(one, 1, 2, 1.0, out); },
       "cwt_significance: the significance level must lie between 0 and 1, got 1"},
      {[&] { local_significance(one, 1, 2, 0.0, out); },
       "cwt_significance: the significance level must lie between 0 and 1, got 0"},
      {[&] { local_significance(one, 1, 2, NAN, out); },
       "cwt_significance: the significance level must lie between 0 and 1, got nan"},
      {[&] { background_spectrum(1.0, 1, p, out); },
       "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got 1"},
      {[&] { background_spectrum(-0.2, 1, p, out); },
       "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got -0.2"},
      {[&] { estimate_lag1(std::vector<double>{1, 2}); },
       "cwt_significance: the lag-1 autocorrelation needs at least 3 samples, got 2"},
      {[&] { estimate_lag1(std::vector<double>(10, 3.0)); },
       "cwt_significance: the lag-1 autocorrelation of a constant series is undefined"},
      {[&] { global_significance(morlet6, one, one, counts, 1, 1, -0.5, out, dof); },
       "cwt_global_spectrum: the significance level must lie between 0 and 1, got -0.5"},
      {[&] { global_significance(morlet8, one, one, counts, 1, 1, 0.95, out, dof); },
       "cwt_global_spectrum: no decorrelation factors for the morlet wavelet with parameter 8 "
       "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)"},
      {[&] { scale_average_significance(dog3, one, one, {0, 0}, 1, 1, 1, 1, 0.95); },
       "cwt_scale_average: no decorrelation factors for the dog wavelet with parameter 3 "
       "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)"},
      {[&] { scale_average_significance(morlet6, one, one, {0, 0}, 1, 1, 1, 1, 2); },
       "cwt_scale_average: the significance level must lie between 0 and 1, got 2"},
      {[&] { scale_band(p, 8, 2); }, "cwt_scale_average: the band must be two positive periods, the shorter first, got 8:2"},
      {[&] { scale_band(p, 0, 2); }, "cwt_scale_average: the band must be two positive periods, the shorter first, got 0:2"},
      {[&] { scale_band(p, 2.5, 3.5); }, "cwt_scale_average: no scale has its period in the band, got 2.5:3.5"},
      {[&] { scale_average(one, 1, one, {0, 0}, 1, 1, 0.0, out); },
       "cwt_scale_average: the wavelet has no reconstruction factor, got C_delta 0"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "not refused: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace

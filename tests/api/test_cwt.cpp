// The continuous transform against the mathematics of the method: the
// Fourier periods (a sinusoid peaks at its own period), the normalisation
// (white noise has power sigma^2 at every scale), the time-domain definition,
// the cone of influence, the reconstruction factors, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

using cplx = std::complex<double>;
constexpr double pi = std::numbers::pi;

cplx coefficient(const cwt_rec* c, int j, int n) {
  const double* p = c->coefficients + 2 * (static_cast<std::size_t>(j) * c->signal_length + n);
  return {p[0], p[1]};
}

struct Wavelet {
  const char* name;
  double parameter;
};

// psi_0(0) from the closed forms of the wavelets (paul: its modulus).
double psi0_of(const Wavelet& w) {
  const std::string n = w.name;
  const double m = w.parameter;
  if (n == "morlet") return std::pow(pi, -0.25);
  if (n == "paul") return std::pow(2.0, m) * std::tgamma(m + 1) / std::sqrt(pi * std::tgamma(2 * m + 1));
  // dog, even m: (-1)^(m+1) d^m/dx^m exp(-x^2/2) at 0 = -He_m(0), He_2(0) = -1, He_4(0) = 3, He_6(0) = -15
  const double he = m == 2 ? -1 : m == 4 ? 3 : -15;
  return -he / std::sqrt(std::tgamma(m + 0.5));
}

std::vector<double> nino3() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat");
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

// ---- the wavelets' constants ---------------------------------------------------

TEST(CwtWavelets, FactorsAndDefaults) {
  struct Case {
    const char* name;
    double given, used, fourier, efolding, psi0;
  };
  const double paul4_psi0 = 16.0 * 24.0 / std::sqrt(pi * 40320.0);  // 2^4 4! / sqrt(pi 8!)
  const Case cases[] = {
      {"morlet", 6, 6, 4 * pi / (6 + std::sqrt(38.0)), std::sqrt(2.0), std::pow(pi, -0.25)},
      {"morlet", 0, 6, 4 * pi / (6 + std::sqrt(38.0)), std::sqrt(2.0), std::pow(pi, -0.25)},
      {"morlet", 10, 10, 4 * pi / (10 + std::sqrt(102.0)), std::sqrt(2.0), std::pow(pi, -0.25)},
      {"paul", -1, 4, 4 * pi / 9, 1 / std::sqrt(2.0), paul4_psi0},
      {"paul", 4, 4, 4 * pi / 9, 1 / std::sqrt(2.0), paul4_psi0},
      {"paul", 1, 1, 4 * pi / 3, 1 / std::sqrt(2.0), 2 / std::sqrt(2 * pi)},
      {"dog", 0, 2, 2 * pi / std::sqrt(2.5), std::sqrt(2.0), 1 / std::sqrt(std::tgamma(2.5))},
      {"dog", 6, 6, 2 * pi / std::sqrt(6.5), std::sqrt(2.0), 15 / std::sqrt(std::tgamma(6.5))},
      {"dog", 4, 4, 2 * pi / std::sqrt(4.5), std::sqrt(2.0), -3 / std::sqrt(std::tgamma(4.5))},
      {"dog", 3, 3, 2 * pi / std::sqrt(3.5), std::sqrt(2.0), 0.0},
  };
  for (const auto& c : cases) {
    cwt_rec* r = cwt_init(c.name, c.given, 64, 1.0, 4);
    EXPECT_STREQ(r->wavelet, c.name);
    EXPECT_EQ(r->parameter, c.used) << c.name << " " << c.given;
    EXPECT_NEAR(r->fourier_factor, c.fourier, 1e-14) << c.name;
    EXPECT_NEAR(r->efolding_factor, c.efolding, 1e-14) << c.name;
    EXPECT_NEAR(r->psi0, c.psi0, 1e-9) << c.name << " " << c.given;
    cwt_free(r);
  }
  // The published factor of the morlet wavelet: period = 1.033 s.
  cwt_rec* r = cwt_init("morlet", 6, 8, 1.0, 1);
  EXPECT_NEAR(r->fourier_factor, 1.033, 5e-4);
  cwt_free(r);
}

TEST(CwtRecord, PaddedLengthScalesAndPeriods) {
  const int lengths[][2] = {{504, 1024}, {1, 2}, {2, 4}, {3, 8}, {1024, 2048}, {1448, 2048}, {1449, 4096}};
  for (const auto& l : lengths) {
    cwt_rec* r = cwt_init("morlet", 6, l[0], 1.0, 2);
    EXPECT_EQ(r->padded_length, l[1]) << l[0];
    cwt_free(r);
  }
  cwt_rec* r = cwt_init("paul", 4, 100, 0.5, 6);
  // Defaults until setCWTScales: pow, s0 = 2 dt, dj = 0.25, power 2.
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(r->scales[j], 1.0 * std::pow(2.0, 0.25 * j));
  setCWTScales(r, 0.3, 0.5, "pow", 3);
  for (int j = 0; j < 6; ++j) {
    EXPECT_DOUBLE_EQ(r->scales[j], 0.3 * std::pow(3.0, 0.5 * j));
    EXPECT_DOUBLE_EQ(r->periods[j], r->scales[j] * 4 * pi / 9);
  }
  setCWTScales(r, 2.0, 0.75, "lin", 0);
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(r->scales[j], 2.0 + 0.75 * j);
  EXPECT_STREQ(r->type, "lin");
  cwt_free(r);
}

// ---- the transform -----------------------------------------------------------------

// A sinusoid of period P has its largest time-averaged power at the scale
// whose Fourier period is nearest P.
TEST(CwtTransform, SinusoidPeaksAtItsPeriod) {
  const int N = 2048;
  const double dt = 1.0;
  struct Scales {
    double s0, dj;
    const char* type;
    int power, J;
  };
  const Scales sets[] = {{2.0, 0.125, "pow", 2, 64}, {2.0, 0.5, "lin", 0, 120}};
  for (const Wavelet w : {Wavelet{"morlet", 6}, Wavelet{"paul", 4}, Wavelet{"dog", 2}, Wavelet{"dog", 6}}) {
    for (const auto& set : sets) {
      cwt_rec* c = cwt_init(w.name, w.parameter, N, dt, set.J);
      setCWTScales(c, set.s0, set.dj, set.type, set.power);
      for (int target : {8, 20, 40, 54}) {
        // Between two periods, a third of the way from the lower one.
        const double P = c->periods[target] + (c->periods[target + 1] - c->periods[target]) / 3;
        std::vector<double> x(N);
        for (int i = 0; i < N; ++i) x[i] = 2.0 * std::sin(2 * pi * i * dt / P + 0.3);
        cwt(c, x.data());
        int best = -1;
        double best_power = -1;
        for (int j = 0; j < c->scale_count; ++j) {
          double p = 0;
          for (int n = N / 4; n < 3 * N / 4; ++n) p += std::norm(coefficient(c, j, n));
          if (p > best_power) best_power = p, best = j;
        }
        EXPECT_EQ(best, target) << w.name << " " << w.parameter << " " << set.type << " P=" << P;
      }
      cwt_free(c);
    }
  }
}

// White noise of variance s^2 has expected power s^2 at every scale.
TEST(CwtTransform, WhiteNoisePowerIsItsVariance) {
  const int N = 1 << 16, J = 9;
  const double sigma = 1.5, var = sigma * sigma;
  std::mt19937_64 rng(20260611);
  std::normal_distribution<double> normal(0.0, sigma);
  std::vector<double> x(N);
  for (auto& v : x) v = normal(rng);
  for (const Wavelet w : {Wavelet{"morlet", 6}, Wavelet{"paul", 4}, Wavelet{"dog", 2}, Wavelet{"dog", 6}}) {
    cwt_rec* c = cwt_init(w.name, w.parameter, N, 1.0, J);
    setCWTScales(c, 4.0, 0.5, "pow", 2);  // scales 4 .. 64
    cwt(c, x.data());
    for (int j = 0; j < J; ++j) {
      // Outside the cone of influence, in 20 batches for the sampling error.
      std::vector<double> power;
      for (int n = 0; n < N; ++n)
        if (c->coi[n] >= 2 * c->periods[j]) power.push_back(std::norm(coefficient(c, j, n)));
      const int batches = 20;
      const std::size_t len = power.size() / batches;
      double sum = 0, sum2 = 0;
      for (int b = 0; b < batches; ++b) {
        double m = 0;
        for (std::size_t i = 0; i < len; ++i) m += power[b * len + i];
        m /= static_cast<double>(len);
        sum += m;
        sum2 += m * m;
      }
      const double mean = sum / batches;
      const double se = std::sqrt((sum2 / batches - mean * mean) / (batches - 1));
      EXPECT_LT(se, 0.08 * var) << w.name << " scale " << c->scales[j];
      EXPECT_NEAR(mean, var, 4 * se) << w.name << " " << w.parameter << " scale " << c->scales[j];
    }
    cwt_free(c);
  }
}

// Away from the ends, the transform equals the time-domain definition
// W_n(s) = sqrt(dt / s) sum_n' x'_n' conj(psi_0((n' - n) dt / s)) of the
// mean-removed series.
TEST(CwtTransform, MatchesTheTimeDomainDefinition) {
  const int N = 4096;
  const double dt = 0.5;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> x(N);
  for (auto& v : x) v = u(rng) + 3.0;
  double mean = 0;
  for (double v : x) mean += v;
  mean /= N;
  struct Case {
    Wavelet w;
    std::function<cplx(double)> psi;
    double tolerance;
  };
  const double g25 = std::sqrt(std::tgamma(2.5));
  const Case cases[] = {
      // The time-domain morlet wavelet has a tail of relative size exp(-omega0^2 / 2)
      // at negative frequencies, which the transform leaves out.
      {{"morlet", 6}, [](double t) { return std::pow(pi, -0.25) * std::exp(cplx(0, 6 * t)) * std::exp(-t * t / 2); },
       1e-7},
      {{"dog", 2}, [g25](double t) { return cplx((1 - t * t) * std::exp(-t * t / 2) / g25, 0); }, 1e-12},
      // The inverse Fourier transform of -i^3 u^3 exp(-u^2 / 2) / sqrt(Gamma(3.5)).
      {{"dog", 3}, [](double t) { return cplx((t * t * t - 3 * t) * std::exp(-t * t / 2) / std::sqrt(std::tgamma(3.5)), 0); },
       1e-12},
      // 2^m m! / sqrt(pi (2m)!) (1 - i t)^-(m+1): slow decay, so a looser bound.
      {{"paul", 4}, [](double t) { return 16.0 * 24.0 / std::sqrt(pi * 40320.0) * std::pow(cplx(1, -t), -5.0); },
       1e-8},
  };
  for (const auto& c : cases) {
    cwt_rec* r = cwt_init(c.w.name, c.w.parameter, N, dt, 3);
    setCWTScales(r, 8.0, 1.0, "pow", 2);  // 8, 16, 32
    cwt(r, x.data());
    for (int j = 0; j < 3; ++j) {
      const double s = r->scales[j];
      for (int n : {N / 2 - 301, N / 2, N / 2 + 77}) {
        cplx direct = 0;
        for (int k = 0; k < N; ++k) direct += (x[k] - mean) * std::conj(c.psi((k - n) * dt / s));
        direct *= std::sqrt(dt / s);
        EXPECT_LT(std::abs(coefficient(r, j, n) - direct), c.tolerance * (1 + std::abs(direct)))
            << c.w.name << " s=" << s << " n=" << n;
      }
    }
    cwt_free(r);
  }
}

// At the edge of the cone of influence the power of an impulse at the end of
// the series has fallen to e^-2 of its value at the impulse.
TEST(CwtTransform, ConeOfInfluenceIsTheEFoldingTimeFromTheEnd) {
  const int N = 2048;
  const double dt = 0.25;
  for (const Wavelet w : {Wavelet{"morlet", 6}, Wavelet{"paul", 4}, Wavelet{"dog", 2}}) {
    cwt_rec* c = cwt_init(w.name, w.parameter, N, dt, 2);
    setCWTScales(c, 16.0, 1.0, "pow", 2);  // 64 and 128 samples
    EXPECT_EQ(c->coi[0], 0.0);
    EXPECT_EQ(c->coi[N - 1], 0.0);
    for (int n = 0; n < N; ++n) ASSERT_EQ(c->coi[n], c->coi[N - 1 - n]) << n;
    // An impulse at the first sample, balanced by one far away so that the
    // mean is 0.
    std::vector<double> x(N, 0.0);
    x[0] = 1.0;
    x[N / 2] = -1.0;
    cwt(c, x.data());
    for (int j = 0; j < 2; ++j) {
      int n = 0;
      while (c->coi[n] < c->periods[j]) ++n;
      // e^-2 lies between the power ratios of the samples either side of the
      // edge (paul's power falls to 1.5^-5 = e^-2.03 at its e-folding time).
      const double at0 = std::norm(coefficient(c, j, 0));
      const double a = std::norm(coefficient(c, j, n - 1)) / at0, b = std::norm(coefficient(c, j, n)) / at0;
      EXPECT_LE(std::min(a, b) * 0.97, std::exp(-2.0)) << w.name << " scale " << c->scales[j];
      EXPECT_GE(std::max(a, b) * 1.03, std::exp(-2.0)) << w.name << " scale " << c->scales[j];
    }
    cwt_free(c);
  }
}

// ---- the reconstruction ------------------------------------------------------------

TEST(CwtInverse, Nino3IsRebuiltClosely) {
  const auto x = nino3();
  ASSERT_EQ(x.size(), 504u);
  cwt_rec* c = cwt_init("morlet", 6.0, 504, 0.25, 44);
  setCWTScales(c, 0.25, 0.25, "pow", 2);
  cwt(c, x.data());
  std::vector<double> y(504);
  icwt(c, y.data());
  double e = 0, s = 0, m = 0;
  for (int i = 0; i < 504; ++i) {
    e += (y[i] - x[i]) * (y[i] - x[i]);
    s += x[i] * x[i];
    m += y[i];
  }
  EXPECT_LT(std::sqrt(e / s), 0.005);  // 0.00315
  EXPECT_NEAR(m / 504, c->signal_mean, 1e-6);
  cwt_free(c);
}

// An impulse transformed over the whole range of scales and summed as the
// inverse does gives back C_delta: the published value for the standard
// parameters, the record's computed one for the others.
TEST(CwtInverse, ImpulseGivesBackCDelta) {
  const int N = 4096, n0 = 2048, J = 8 * 18;
  const double dj = 0.125;
  struct Case {
    Wavelet w;
    double published;  // 0: computed by the library
    double tolerance;
  };
  const Case cases[] = {
      {{"morlet", 6}, 0.776, 0.025}, {{"paul", 4}, 1.132, 0.025}, {{"dog", 2}, 3.541, 0.025},
      {{"dog", 6}, 1.966, 0.025},    {{"morlet", 8}, 0, 0.001},    {{"paul", 6}, 0, 0.001},
      {{"dog", 4}, 0, 0.001},
  };
  std::vector<double> x(N, 0.0);
  x[n0] = 1.0;
  for (const auto& c : cases) {
    cwt_rec* r = cwt_init(c.w.name, c.w.parameter, N, 1.0, J);
    if (c.published != 0) {
      EXPECT_EQ(r->cdelta, c.published) << c.w.name;
    }
    setCWTScales(r, 1.0 / 16, dj, "pow", 2);  // 1/16 .. 2^14
    cwt(r, x.data());
    double sum = 0;
    for (int j = 0; j < J; ++j) sum += coefficient(r, j, n0).real() / std::sqrt(r->scales[j]);
    const double measured = dj * sum / psi0_of(c.w);
    EXPECT_NEAR(measured / r->cdelta, 1.0, c.tolerance) << c.w.name << " " << c.w.parameter;
    // And the inverse rebuilds the impulse.
    std::vector<double> y(N);
    icwt(r, y.data());
    EXPECT_NEAR(y[n0], 1.0, c.tolerance) << c.w.name << " " << c.w.parameter;
    cwt_free(r);
  }
}

TEST(CwtInverse, LinearAndOtherPowerScalesAreWeightedByTheirSpacing) {
  const auto x = nino3();
  struct Case {
    double s0, dj;
    const char* type;
    int power, J;
  };
  // Each set covers the scales 0.25 to about 430, as in the demonstration.
  const Case cases[] = {{0.25, 0.25, "pow", 2, 44}, {0.25, 0.16, "pow", 3, 44}, {0.25, 0.05, "lin", 0, 8600}};
  for (const auto& c : cases) {
    cwt_rec* r = cwt_init("morlet", 6.0, 504, 0.25, c.J);
    setCWTScales(r, c.s0, c.dj, c.type, c.power);
    cwt(r, x.data());
    std::vector<double> y(504);
    icwt(r, y.data());
    double e = 0, s = 0;
    for (int i = 0; i < 504; ++i) e += (y[i] - x[i]) * (y[i] - x[i]), s += x[i] * x[i];
    EXPECT_LT(std::sqrt(e / s), 0.005) << c.type << " " << c.power;
    cwt_free(r);
  }
}

// ---- summary and refusals -----------------------------------------------------------

// A record made with more scales than its default scales (2 dt by 0.25)
// fit: it holds no rows, says so, refuses to transform, and works once
// setCWTScales gives scales that fit.
TEST(CwtRecord, TooManyDefaultScalesWaitForScalesThatFit) {
  auto o = korvane_test::run_in_child([] {
    cwt_rec* c = cwt_init("morlet", 6, 64, 1.0, 200);
    cwt_summary(c);
    setCWTScales(c, 2.0, 1.0 / 32, "pow", 2);
    std::vector<double> x(64);
    for (int i = 0; i < 64; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.3 * i);
    cwt(c, x.data());
    std::printf("largest scale %g, last row value finite %d\n", c->scales[199],
                std::isfinite(c->coefficients[2 * (199 * 64 + 10)]) ? 1 : 0);
    cwt_free(c);
  });
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("Scale range      none: the scales do not fit the series"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("largest scale 148.957, last row value finite 1"), std::string::npos) << o.output;

  korvane::cwt t(korvane::cwt_family::morlet, 6, 64, 1.0, 200);
  EXPECT_TRUE(t.scales().empty());
  EXPECT_TRUE(t.coefficients().empty());
  EXPECT_THROW(t.row(0), korvane::refusal);
  t.set_scales(2.0, 1.0 / 32, korvane::scale_type::pow);
  EXPECT_EQ(t.scales().size(), 200u);
  EXPECT_EQ(t.coefficients().size(), 200u * 64u);
}

TEST(CwtRecord, SummaryNamesTheSettings) {
  auto o = korvane_test::run_in_child([] {
    cwt_rec* c = cwt_init("dog", 4, 504, 0.25, 44);
    setCWTScales(c, 0.25, 0.25, "pow", 2);
    cwt_summary(c);
    cwt_free(c);
    cwt_free(nullptr);
  });
  EXPECT_EQ(o.status, 0);
  for (const char* part : {"dog (parameter 4)", "504", "1024", "dt 0.25", "44, pow", "from an impulse"})
    EXPECT_NE(o.output.find(part), std::string::npos) << part << "\n" << o.output;
}

}  // namespace

// The default scale count: Torrence and Compo's count (every scale up to N dt)
// where the periods stay near the scales (morlet 6, paul 4: their published
// counts, which the single-series analysis uses), and otherwise no scale whose
// period lies beyond sqrt(2) N dt; in both cases the next scale would break
// one of the two bounds.
TEST(CwtDefaults, ScaleCountStopsWhereTheSeriesShowsNoPeriod) {
  using korvane::cwt;
  using korvane::cwt_family;
  struct Case {
    cwt_family family;
    double parameter, gamma;
    int N;
    double dt, s0, dj;
    double expected;  // 0: only the bounds are checked
  };
  const Case cases[] = {
      // NINO3's grid (504 quarters, s0 = 6 months): 32 scales up to 107.6 years.
      {cwt_family::morlet, 6, 3, 504, 0.25, 0.5, 0.25, 32},
      {cwt_family::paul, 4, 3, 504, 0.25, 0.5, 0.25, 32},
      {cwt_family::morlet, 6, 3, 1000, 1, 2, 0.01, std::floor(std::log2(500.0) / 0.01) + 1},
      {cwt_family::paul, 4, 3, 4096, 1, 2, 0.125, 89},
      {cwt_family::dog, 2, 3, 504, 0.25, 0.5, 0.25, 26},
      {cwt_family::dog, 6, 3, 504, 0.25, 0.5, 0.25, 29},
      {cwt_family::morse, 20, 3, 504, 0.25, 0.5, 0.25, 27},
      {cwt_family::morse, 3, 3, 504, 0.25, 0.5, 0.25, 24},
      {cwt_family::morse, 60, 9, 1000, 1, 2, 0.1, 0},
      {cwt_family::dog, 2, 3, 77, 0.1, 0.2, 0.3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(korvane::to_string(c.family)) + " " + std::to_string(c.parameter) + ", N " +
                 std::to_string(c.N) + ", dj " + std::to_string(c.dj));
    const double count = cwt::default_scale_count(c.family, c.parameter, c.N, c.dt, c.s0, c.dj,
                                                  korvane::scale_type::pow, 2, c.gamma);
    if (c.expected > 0) {
      EXPECT_EQ(count, c.expected);
    }
    // A C caller gets the same count.
    EXPECT_EQ(cwt_default_scale_count(korvane::to_string(c.family), c.parameter, c.gamma, c.N, c.dt, c.s0, c.dj, "pow", 2),
              count);
    cwt t(c.family, c.parameter, c.N, c.dt, static_cast<int>(count));
    if (c.family == cwt_family::morse) t.set_morse_gamma(c.gamma);
    t.set_scales(c.s0, c.dj, korvane::scale_type::pow, 2);
    const double span = c.N * c.dt, factor = t.fourier_factor();
    EXPECT_LE(t.scales().back(), span * (1 + 1e-12));
    EXPECT_LE(t.periods().back(), std::numbers::sqrt2 * span * (1 + 1e-12));
    const double next = t.scales().back() * std::exp2(c.dj);
    EXPECT_TRUE(next > span || next * factor > std::numbers::sqrt2 * span) << next;
  }
  // A series shorter than its smallest scale still gets one.
  EXPECT_EQ(cwt::default_scale_count(cwt_family::morse, 20, 3, 1.0, 8.0, 0.25), 1.0);
  // "lin" scales by the same bounds: s0 + j dj up to 128 / 3.34 for morse.
  const double lin = cwt::default_scale_count(cwt_family::morse, 20, 128, 1.0, 2.0, 1.0, korvane::scale_type::lin);
  EXPECT_EQ(lin, std::floor(std::numbers::sqrt2 * 128 / korvane::cwt(cwt_family::morse, 20, 128, 1.0, 1).fourier_factor() - 2.0) + 1);
  EXPECT_EQ(cwt_default_scale_count("morse", 20, 3, 128, 1.0, 2.0, 1.0, "lin", 0), lin);
  EXPECT_EQ(cwt_default_scale_count("morse", 20, 3, 3, 1.0, 8.0, 0.25, "pow", 2), 1.0);
}

// The synchrosqueezing record: what the C++ interface computes, bit for bit;
// a band of it rebuilds one tone of two; it outlives the cwt_rec it copied;
// and setCWTScales or setCWTMorseGamma made before sst_init are what it uses.
TEST(SstRecord, SqueezesAsTheTransformAndRebuildsABand) {
  constexpr int N = 1024, J = 96;
  const double f_low = 0.03, f_high = 0.11;
  std::vector<double> x(N), high(N);
  for (int i = 0; i < N; ++i) {
    high[i] = 0.7 * std::cos(2 * pi * f_high * i + 0.4);
    x[i] = 2.0 + std::cos(2 * pi * f_low * i) + high[i];
  }
  struct Case {
    const char* wavelet;
    double parameter, gamma;
    double band_error;  // relative RMS of the rebuilt tone inside the series' middle half
  };
  for (const Case& c : {Case{"morse", 20, 3, 1e-3}, Case{"morse", 40, 2, 1e-3}, Case{"morlet", 6, 0, 2e-2}}) {
    SCOPED_TRACE(std::string(c.wavelet) + " " + std::to_string(c.parameter));
    cwt_rec* w = cwt_init(c.wavelet, c.parameter, N, 1.0, J);
    if (c.gamma > 0) setCWTMorseGamma(w, c.gamma);
    setCWTScales(w, 1.0, 1.0 / 16, "pow", 2);
    sst_rec* s = sst_init(w, 1e-8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->signal_length, N);
    EXPECT_EQ(s->bin_count, J);
    EXPECT_EQ(s->transformed, 0);
    for (int j = 0; j < J; ++j) EXPECT_DOUBLE_EQ(s->frequencies[j], 1.0 / w->periods[j]);
    cwt_free(w);  // the record keeps its own copy
    sst(s, x.data());
    EXPECT_EQ(s->transformed, 1);

    korvane::cwt t(korvane::parse_cwt_family(c.wavelet), c.parameter, N, 1.0, J);
    if (c.gamma > 0) t.set_morse_gamma(c.gamma);
    t.set_scales(1.0, 1.0 / 16, korvane::scale_type::pow, 2);
    const korvane::cwt::squeezed ref = t.synchrosqueeze(x, 1e-8);
    ASSERT_EQ(ref.values.size(), static_cast<std::size_t>(J) * N);
    std::size_t differ = 0;
    for (std::size_t k = 0; k < ref.values.size(); ++k)
      if (s->values[2 * k] != ref.values[k].real() || s->values[2 * k + 1] != ref.values[k].imag()) ++differ;
    EXPECT_EQ(differ, 0u);

    std::vector<double> band(N, -1.0);
    sst_band(s, 0.08, 0.15, band.data());
    double err = 0, norm = 0;
    for (int i = N / 4; i < 3 * N / 4; ++i) {
      err += (band[i] - high[i]) * (band[i] - high[i]);
      norm += high[i] * high[i];
    }
    EXPECT_LT(std::sqrt(err / norm), c.band_error);
    sst_free(s);
  }
  sst_free(nullptr);
}

// The default's noise estimates and its guard: the robust level where
// signal fills the finest scale, the noisy input kept where no estimate
// beats it, and each level's own noise level for coloured noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "denoise/noise_level.hpp"
#include "denoise/rule_guard.hpp"
#include "denoise/shrinkage.hpp"
#include "denoise/sure_select.hpp"

namespace {

using namespace korvane::detail;
using Vec = std::vector<double>;
constexpr double pi = 3.14159265358979323846;

Vec gaussian(int n, unsigned seed, double sd = 1.0) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> z(0.0, sd);
  Vec v(static_cast<std::size_t>(n));
  for (double& x : v) x = z(g);
  return v;
}

// Signals with energy at the finest scale, each of standard deviation about 7.
Vec clean(const std::string& name, int n) {
  Vec x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = (i + 1.0) / n;
    double v = 0.0;
    if (name == "high sine") v = std::sin(2 * pi * 0.37 * i);
    if (name == "chirp to Nyquist") v = std::sin(pi * 0.5 * n * t * t);
    if (name == "tones") v = (std::sin(2 * pi * 0.05 * i) + std::sin(2 * pi * 0.21 * i) + std::sin(2 * pi * 0.43 * i)) / std::sqrt(3.0);
    if (name == "none") v = 0.0;
    if (name == "square wave") v = (std::sin(2 * pi * 6 * t + 0.3) >= 0 ? 1.0 : -1.0) / std::sqrt(2.0);
    x[static_cast<std::size_t>(i)] = 7.0 * std::sqrt(2.0) * v;
  }
  return x;
}

double mse(const Vec& a, const Vec& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s / static_cast<double>(a.size());
}

TEST(RobustNoiseLevel, SignalAtTheFinestScaleIsNotTakenForNoise) {
  // The finest details take the high sine, the chirp and the tones for noise
  // (several times the true level); the robust level stays within 10%.
  for (const char* name : {"none", "high sine", "chirp to Nyquist", "tones"})
    for (const int n : {1024, 4096, 65536}) {
      Vec y = clean(name, n);
      const Vec z = gaussian(n, static_cast<unsigned>(n) + 3);
      for (std::size_t i = 0; i < y.size(); ++i) y[i] += z[i];
      const double s = robust_noise_level(y);
      EXPECT_NEAR(s, 1.0, 0.1) << name << ", n = " << n;
      if (std::string(name) != "none") {
        EXPECT_GT(select_noise_level(y), 1.5) << name << ", n = " << n;
      }
    }
}

TEST(RobustNoiseLevel, EdgeCases) {
  EXPECT_EQ(robust_noise_level(Vec(4096, 0.0)), 0.0);
  EXPECT_LT(robust_noise_level(Vec(4096, 3.5)), 1e-12);  // a constant has no noise floor
  // Scale equivariant by powers of two, huge and tiny samples included.
  const Vec z = gaussian(2048, 9);
  for (const int e : {-500, 0, 500, 1000}) {
    Vec y(z);
    for (double& v : y) v = std::ldexp(v, e);
    EXPECT_EQ(robust_noise_level(y), std::ldexp(robust_noise_level(z), e)) << e;
  }
  // Short signals and non-finite samples: the finest details' estimate.
  const Vec short_one = gaussian(100, 4);
  EXPECT_EQ(robust_noise_level(short_one), select_noise_level(short_one));
  Vec nan_one = gaussian(1024, 5);
  nan_one[10] = std::nan("");
  EXPECT_EQ(robust_noise_level(nan_one), select_noise_level(nan_one));
}

TEST(SureSelectGuard, NoEstimateWorseThanTheNoisyInput) {
  // The default on signals that fill the finest scale: never worse than the
  // noisy input, while the finest-level estimate (without the guard) is far worse.
  const int n = 1024;
  SureSelect engine(n, select_candidates(n, std::nullopt));
  Vec out(n);
  for (const char* name : {"high sine", "chirp to Nyquist", "tones"}) {
    const Vec x = clean(name, n);
    double robust = 0.0, noisy = 0.0, old = 0.0;
    for (unsigned r = 0; r < 4; ++r) {
      Vec y(x);
      const Vec z = gaussian(n, 100 + r);
      for (std::size_t i = 0; i < y.size(); ++i) y[i] += z[i];
      noisy += mse(y, x);
      engine.set_noise(NoiseMode::robust);
      engine.set_guard(true);
      const SelectChoice c = engine.run(y, std::nullopt, out);
      robust += mse(out, x);
      if (c.input_kept) {
        EXPECT_EQ(out, y) << name;
      }
      engine.set_noise(NoiseMode::first);
      engine.set_guard(false);
      engine.run(y, std::nullopt, out);
      old += mse(out, x);
    }
    EXPECT_LE(robust, noisy * 1.01) << name;
    EXPECT_GT(old, 2.0 * noisy) << name;
  }
}

TEST(SureSelectGuard, KeepsTheInputWhereNoEstimateBeatsIt) {
  // Three tones at SNR 3: no wavelet estimate has a risk below the noise
  // variance; the input comes back bit for bit, with that variance as its risk.
  const int n = 1024;
  Vec y = clean("tones", n);
  for (double& v : y) v *= 3.0 / 7.0;
  const Vec z = gaussian(n, 77);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += z[i];
  SureSelect engine(n, select_candidates(n, std::nullopt));
  Vec out(n);
  const SelectChoice c = engine.run(y, std::nullopt, out);
  ASSERT_TRUE(c.input_kept);
  EXPECT_EQ(out, y);
  EXPECT_EQ(c.sure, c.sigma * c.sigma);
  EXPECT_GE(engine.risks()[0], c.sure);
  engine.set_guard(false);
  const SelectChoice off = engine.run(y, std::nullopt, out);
  EXPECT_FALSE(off.input_kept);
  EXPECT_NE(out, y);
}

TEST(SureSelectNoise, EachLevelItsOwnForAr1Noise) {
  // AR(1) noise (phi = 0.8, unit variance): its level differs by scale, and
  // the estimate with each level's own noise level beats the white one.
  const int n = 4096;
  Vec x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = (i + 1.0) / n;
    x[static_cast<std::size_t>(i)] = 4.0 * std::sin(4 * pi * t) + (t > 0.3 && t < 0.6 ? 3.0 : 0.0);
  }
  SureSelect engine(n, select_candidates(n, std::nullopt));
  Vec out(n);
  double white = 0.0, own = 0.0, noisy = 0.0;
  for (unsigned r = 0; r < 3; ++r) {
    const Vec z = gaussian(n, 500 + r);
    Vec y(x);
    double e = z[0];
    for (int i = 0; i < n; ++i) {
      if (i > 0) e = 0.8 * e + 0.6 * z[static_cast<std::size_t>(i)];
      y[static_cast<std::size_t>(i)] += e;
    }
    noisy += mse(y, x);
    engine.set_noise(NoiseMode::robust);
    engine.run(y, std::nullopt, out);
    white += mse(out, x);
    engine.set_noise(NoiseMode::all);
    engine.run(y, std::nullopt, out);
    own += mse(out, x);
  }
  EXPECT_LT(own, 0.8 * white);
  EXPECT_LT(own, 0.5 * noisy);
}

}  // namespace

namespace {

TEST(SureSelectProgress, RisesToOneAndCancelsWithoutWriting) {
  const int n = 2048;
  Vec y = clean("chirp to Nyquist", n);
  const Vec z = gaussian(n, 31);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] += z[i];
  SureSelect engine(n, select_candidates(n, std::nullopt));
  Vec plain(n), out(n);
  engine.run(y, std::nullopt, plain);
  std::vector<double> seen;
  engine.set_progress([&](double f) {
    seen.push_back(f);
    return true;
  });
  engine.run(y, std::nullopt, out);
  EXPECT_EQ(out, plain);  // the same result with progress
  ASSERT_GT(seen.size(), 20u);
  EXPECT_EQ(seen.front(), 0.0);
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  // Cancelled half way: nothing written.
  int calls = 0;
  engine.set_progress([&](double f) { return ++calls < 10 && f < 0.5; });
  Vec untouched(n, -7.0);
  EXPECT_THROW(engine.run(y, std::nullopt, untouched), SureSelect::Cancelled);
  EXPECT_EQ(untouched, Vec(n, -7.0));
  // And the engine runs on afterwards.
  engine.set_progress({});
  engine.run(y, std::nullopt, out);
  EXPECT_EQ(out, plain);
}

}  // namespace

namespace {

// AR(1) noise e_i = phi e_{i-1} + sqrt(1 - phi^2) z_i of unit variance.
Vec ar1(int n, double phi, unsigned seed) {
  Vec e = gaussian(n, seed);
  for (int i = 1; i < n; ++i)
    e[static_cast<std::size_t>(i)] = phi * e[static_cast<std::size_t>(i - 1)] + std::sqrt(1 - phi * phi) * e[static_cast<std::size_t>(i)];
  return e;
}

// The noise scale of level j for AR(1) noise: the spectrum's mean over the
// level's band, 2^-(j+1) .. 2^-j, as a white level, times 2^(-j/2).
double ar1_level_scale(double phi, int j) {
  const double lo = std::ldexp(1.0, -(j + 1)), hi = std::ldexp(1.0, -j);
  double sum = 0.0;
  const int steps = 400;
  for (int k = 0; k < steps; ++k) {
    const double f = lo + (hi - lo) * (k + 0.5) / steps;
    sum += (1 - phi * phi) / (1 - 2 * phi * std::cos(2 * pi * f) + phi * phi);
  }
  return std::sqrt(sum / steps) * std::pow(2.0, -0.5 * j);
}

TEST(BandNoiseScales, ReadEachLevelsNoiseUnderSignal) {
  // White and AR(1) noise under signals that fill the finest levels; the
  // levels whose band is wide enough to be read on their own.
  struct Case {
    const char* signal;
    double phi;
  };
  for (const Case& c : {Case{"none", 0.0}, Case{"tones", 0.0}, Case{"chirp to Nyquist", 0.0}, Case{"none", 0.6},
                        Case{"tones", 0.6}, Case{"high sine", 0.6}}) {
    for (const int n : {1024, 4096}) {
      Vec y = clean(c.signal, n);
      for (double& v : y) v /= 7.0;  // SNR 1
      const Vec e = ar1(n, c.phi, 70 + static_cast<unsigned>(n));
      for (std::size_t i = 0; i < y.size(); ++i) y[i] += e[i];
      const Vec s = band_noise_scales(y, 5);
      ASSERT_EQ(s.size(), 5u);
      const int read = n >= 4096 ? 5 : 3;
      // Signal only raises a floor: a tone or a sweep that fills most of a
      // narrow band's bins reads up to 40% high there.
      for (int j = 1; j <= read; ++j) {
        const double ratio = s[static_cast<std::size_t>(j - 1)] / ar1_level_scale(c.phi, j);
        EXPECT_GT(ratio, 0.8) << c.signal << ", phi " << c.phi << ", n = " << n << ", level " << j;
        EXPECT_LT(ratio, 1.4) << c.signal << ", phi " << c.phi << ", n = " << n << ", level " << j;
      }
    }
  }
}

TEST(BandNoiseScales, EdgeCases) {
  EXPECT_TRUE(band_noise_scales(Vec(256, 1.0), 0).empty());
  for (const double v : band_noise_scales(Vec(256, 0.0), 4)) EXPECT_EQ(v, 0.0);
  // Short signals and non-finite samples: the finest details' white level.
  const Vec short_noise = gaussian(64, 3);
  const Vec s = band_noise_scales(short_noise, 3);
  EXPECT_DOUBLE_EQ(s[2] / s[0], 0.5);
  Vec bad = gaussian(512, 4);
  bad[100] = std::nan("");
  EXPECT_EQ(band_noise_scales(bad, 3).size(), 3u);
}

TEST(SureSelectNoise, BandScalesBeatWhiteAndLevelMediansUnderAr1) {
  // SNR 1, AR(1) noise (phi 0.6): the white level under-reads the coarse
  // levels, and each level's median takes the tones for noise; the band
  // floors read neither.
  const int n = 4096;
  SureSelect engine(n, select_candidates(n, std::nullopt));
  Vec out(n);
  for (const char* signal : {"tones", "high sine"}) {
    Vec x = clean(signal, n);
    for (double& v : x) v /= 7.0;
    double white = 0.0, all = 0.0, bands = 0.0, noisy = 0.0;
    for (unsigned r = 0; r < 3; ++r) {
      const Vec e = ar1(n, 0.6, 900 + r);
      Vec y(x);
      for (std::size_t i = 0; i < y.size(); ++i) y[i] += e[i];
      noisy += mse(y, x);
      engine.set_level_scales({});
      engine.set_noise(NoiseMode::robust);
      engine.run(y, std::nullopt, out);
      white += mse(out, x);
      engine.set_noise(NoiseMode::all);
      engine.run(y, std::nullopt, out);
      all += mse(out, x);
      engine.set_noise(NoiseMode::robust);
      engine.set_level_scales(band_noise_scales(y, 12));
      engine.run(y, std::nullopt, out);
      bands += mse(out, x);
    }
    EXPECT_LT(bands, 0.9 * white) << signal;
    EXPECT_LT(bands, all) << signal;
    EXPECT_LT(bands, noisy) << signal;
  }
}

TEST(ColouredNoiseScales, TellAr1FromWhiteNoiseUnderSignal) {
  // The default takes the band scales only where they read coloured noise:
  // never for white noise (whatever the signal puts in the bands), always
  // for AR(1) noise at SNR 1, where the white level costs most (a tone in
  // a coarse band can break the steady rise: then the white level, as
  // before, so tones under AR(1) noise are not asked for).
  struct Case {
    const char* signal;
    double phi;
    double snr;
    bool coloured;
  };
  for (const Case& c : {Case{"none", 0.0, 1, false}, Case{"tones", 0.0, 1, false}, Case{"chirp to Nyquist", 0.0, 1, false},
                        Case{"high sine", 0.0, 3, false}, Case{"tones", 0.0, 10, false}, Case{"none", 0.6, 1, true},
                        Case{"high sine", 0.6, 1, true}, Case{"chirp to Nyquist", 0.6, 1, true}}) {
    for (const int n : {1024, 4096}) {
      for (unsigned r = 0; r < 5; ++r) {
        Vec y = clean(c.signal, n);
        for (double& v : y) v *= c.snr / 7.0;
        const Vec e = ar1(n, c.phi, 300 + 7 * r + static_cast<unsigned>(n));
        for (std::size_t i = 0; i < y.size(); ++i) y[i] += e[i];
        const std::size_t got = coloured_noise_scales(y, 7).size();
        EXPECT_EQ(got, c.coloured ? 7u : 0u) << c.signal << ", phi " << c.phi << ", SNR " << c.snr << ", n = " << n << ", replicate " << r;
      }
    }
  }
}

}  // namespace

namespace {

TEST(GuardNoiseVariances, TellAr1FromWhiteNoiseAndReadItsLevels) {
  // The rules' guard tests an estimate under coloured noise only where the
  // levels read as coloured: never for white noise, whatever the signal
  // puts in the levels (a square wave's jumps and harmonics reach them all);
  // for AR(1) noise (phi 0.6) under no signal and under a square wave up to
  // SNR 7, where the white test lets the rules lose to the input. Where it
  // reads colour, the three finest levels' variances are within a third of
  // AR(1) noise's own there, times the guard's share; a square wave's jumps
  // can raise the second and third (up to 2.4 times at n = 1024), never
  // lower them.
  struct Case {
    const char* signal;
    double phi;
    double snr;
    bool coloured;
  };
  for (const Case& c : {Case{"none", 0.0, 1, false}, Case{"square wave", 0.0, 3, false},
                        Case{"square wave", 0.0, 10, false}, Case{"tones", 0.0, 3, false},
                        Case{"high sine", 0.0, 7, false}, Case{"chirp to Nyquist", 0.0, 3, false},
                        Case{"none", 0.6, 1, true}, Case{"square wave", 0.6, 3, true},
                        Case{"square wave", 0.6, 7, true}}) {
    for (const int n : {1024, 4096}) {
      for (unsigned r = 0; r < 5; ++r) {
        SCOPED_TRACE(std::string(c.signal) + ", phi " + std::to_string(c.phi) + ", SNR " + std::to_string(c.snr) +
                     ", n = " + std::to_string(n) + ", replicate " + std::to_string(r));
        Vec y = clean(c.signal, n);
        for (double& v : y) v *= c.snr / 7.0;
        const Vec e = ar1(n, c.phi, 900 + 11 * r + static_cast<unsigned>(n));
        for (std::size_t i = 0; i < y.size(); ++i) y[i] += e[i];
        int J = 0;
        const Vec v = guard_noise_variances(y, &J);
        ASSERT_EQ(v.empty(), !c.coloured);
        if (v.empty()) continue;
        ASSERT_EQ(v.size(), static_cast<std::size_t>(J) + 1);
        for (int j = 1; j <= 3; ++j) {
          const double own = std::pow(ar1_level_scale(c.phi, j) / std::pow(2.0, -0.5 * j), 2) * kRobustShare * kRobustShare;
          const double ratio = v[static_cast<std::size_t>(j - 1)] / own;
          if (j == 1 || std::string(c.signal) == "none") {
            EXPECT_NEAR(ratio, 1.0, 0.34) << "level " << j;
          } else {
            EXPECT_GT(ratio, 0.66) << "level " << j;
          }
        }
      }
    }
  }
  int J = 0;
  EXPECT_TRUE(guard_noise_variances(ar1(200, 0.6, 1), &J).empty());   // too short
  EXPECT_TRUE(guard_noise_variances(ar1(1001, 0.6, 1), &J).empty());  // not divisible by 8
}

}  // namespace

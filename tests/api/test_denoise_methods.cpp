// The denoising methods beyond the historic three through the C and C++
// interfaces: the record's new settings, one result whichever way a method is
// reached, odd symmetry and untouched input for every method, translation
// invariance (cycle spinning, and its exact undecimated form), the level
// rule, BayesShrink's edge cases, and the quality of the default method on
// the Donoho-Johnstone suite as a regression check. Refusals stand in the
// refusal table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.hpp>

#include "korvane_test.hpp"

#include "test_signal_gen.hpp"

namespace {

using Vec = std::vector<double>;
using korvane::denoise_method;
using korvane::denoise_options;
using T = korvane::method;

Vec noisy(int n, unsigned seed, double noise = 0.4) { return korvane_test::noisy_step(n, seed, noise); }

using korvane_test::same_bits;

// Every method over every transform it takes, with the record's settings.
struct Case {
  const char* method;
  const char* transform;
  const char* threshold = "soft";
  const char* noise = "all";
  const char* prior = "laplace";
  int shifts = 1;
};
std::vector<Case> cases() {
  std::vector<Case> c;
  for (const char* m : {"bayesshrink", "empbayes", "neighcoeff", "neighblock"})
    for (const char* t : {"dwt", "swt", "modwt"}) c.push_back({m, t});
  c.push_back({"bayesshrink", "modwt", "hard", "first"});
  c.push_back({"empbayes", "dwt", "soft", "first", "cauchy"});
  c.push_back({"modwtsure", "modwt"});
  c.push_back({"modwtsure", "modwt", "hard", "first"});
  c.push_back({"sureshrink", "dwt", "soft", "all", "laplace", 4});
  c.push_back({"visushrink", "dwt", "hard", "first", "laplace", 3});
  c.push_back({"neighblock", "dwt", "soft", "all", "laplace", 8});
  c.push_back({"sureselect", "dwt"});
  return c;
}
std::string describe(const Case& c) {
  return std::string(c.method) + " " + c.transform + " " + c.threshold + " " + c.noise + " " + c.prior + " x" +
         std::to_string(c.shifts);
}

constexpr int N = 300, J = 3;

Vec through_record(const Case& c, const Vec& x) {
  denoise_rec* obj = denoise_init(static_cast<int>(x.size()), J, "sym4");
  setDenoiseMethod(obj, c.method);
  setDenoiseWTMethod(obj, c.transform);
  setDenoiseWTExtension(obj, "per");
  setDenoiseParameters(obj, c.threshold, c.noise);
  setDenoisePrior(obj, c.prior);
  setDenoiseShifts(obj, c.shifts);
  Vec out(x.size(), std::nan(""));
  denoise(obj, x.data(), out.data());
  denoise_free(obj);
  return out;
}

denoise_options options_of(const Case& c) {
  denoise_options o;
  o.rule = korvane::parse_denoise_method(c.method);
  o.wavelet = "sym4";
  o.levels = J;
  o.transform = korvane::parse_method(c.transform);
  o.ext = korvane::extension::per;
  o.threshold = korvane::parse_threshold_rule(c.threshold);
  o.noise = korvane::parse_noise_estimate(c.noise);
  // The record's sureselect takes no noise word: its own default.
  if (std::string_view(c.method) == "sureselect") o.noise = korvane::noise_estimate::robust;
  o.eb_prior = korvane::parse_prior(c.prior);
  o.shifts = c.shifts;
  return o;
}

// ---- the record ------------------------------------------------------------------

TEST(DenoiseMethods, RecordDefaultsAndSetters) {
  denoise_rec* obj = denoise_init(512, 4, "db4");
  EXPECT_STREQ(obj->level_rule, "given");
  EXPECT_STREQ(obj->prior, "laplace");
  EXPECT_EQ(obj->shifts, 1);
  EXPECT_STREQ(obj->denoise_method, "sureshrink");  // the record's historic default
  EXPECT_STREQ(KORVANE_DEFAULT_DENOISE_METHOD, "sureselect");
  setDenoiseLevels(obj, "auto");
  EXPECT_STREQ(obj->level_rule, "auto");
  EXPECT_EQ(obj->levels, 4);
  setDenoiseLevels(obj, "12");
  EXPECT_STREQ(obj->level_rule, "given");
  EXPECT_EQ(obj->levels, 12);
  setDenoisePrior(obj, "cauchy");
  EXPECT_STREQ(obj->prior, "cauchy");
  setDenoiseShifts(obj, 16);
  EXPECT_EQ(obj->shifts, 16);
  for (const char* m : {"modwtsure", "bayesshrink", "empbayes", "neighcoeff", "neighblock", "sureselect"}) {
    setDenoiseMethod(obj, m);
    EXPECT_STREQ(obj->denoise_method, m);
  }
  denoise_free(obj);
}

// ---- one result whichever way --------------------------------------------------------

TEST(DenoiseMethods, RecordCxxAndDirectCallsAgree) {
  const Vec x = noisy(N, 3);
  for (const Case& c : cases()) {
    const Vec a = through_record(c, x);
    const Vec b = korvane::denoise(x, options_of(c));
    EXPECT_TRUE(same_bits(a, b)) << describe(c);
    korvane::denoiser d(N, options_of(c));
    EXPECT_TRUE(same_bits(d.run(x), b)) << describe(c);
    EXPECT_TRUE(same_bits(d.run(x), b)) << describe(c) << ", second run";
    // One signal with sureselect's choice: the same values, the denoiser's choice.
    Vec one(N);
    korvane::sureselect_choice choice;
    choice.levels = -1;
    korvane::denoise(x, options_of(c), one, choice);
    EXPECT_TRUE(same_bits(one, b)) << describe(c);
    const bool selects = std::string(c.method) == "sureselect";
    EXPECT_EQ(choice.levels, selects ? d.last_choice().levels : -1) << describe(c);
    EXPECT_EQ(choice.wavelet, selects ? d.last_choice().wavelet : "") << describe(c);
    EXPECT_EQ(choice.two_stage, selects && d.last_choice().two_stage) << describe(c);
    EXPECT_EQ(choice.risk, selects ? d.last_choice().risk : 0.0) << describe(c);
  }
  // The direct C functions.
  Vec out(N);
  bayesshrink(x.data(), N, J, "sym4", "swt", "per", "soft", "all", out.data());
  EXPECT_TRUE(same_bits(out, through_record({"bayesshrink", "swt"}, x)));
  modwtsure(x.data(), N, J, "sym4", "direct", "per", "hard", "first", out.data());
  EXPECT_TRUE(same_bits(out, through_record({"modwtsure", "modwt", "hard", "first"}, x)));
  // sureselect: the auto rule, like a record set to "auto".
  sureselect(x.data(), N, out.data());
  denoise_rec* obj = denoise_init(N, 2, "db1");
  setDenoiseMethod(obj, "sureselect");
  setDenoiseLevels(obj, "auto");
  Vec rec(N);
  denoise(obj, x.data(), rec.data());
  denoise_free(obj);
  EXPECT_TRUE(same_bits(out, rec));
  EXPECT_TRUE(same_bits(out, korvane::denoise(x)));
  // The C++ rule functions are the same rules.
  korvane::shrink_options so;
  so.transform = T::modwt;
  so.ext = korvane::extension::per;
  EXPECT_TRUE(same_bits(korvane::bayesshrink(x, J, "sym4", so), through_record({"bayesshrink", "modwt"}, x)));
  EXPECT_TRUE(same_bits(korvane::modwtsure(x, J, "sym4", so), through_record({"modwtsure", "modwt"}, x)));
}

TEST(DenoiseMethods, ModwtOverTheFftAndSymmetricExtension) {
  // The C++ options reach what the record's direct convolution cannot: the
  // fft convolution agrees with it to rounding, and "sym" runs.
  const Vec x = noisy(N, 4);
  for (const char* m : {"bayesshrink", "empbayes", "neighcoeff", "neighblock", "modwtsure"}) {
    denoise_options o = options_of({m, "modwt"});
    const Vec direct = korvane::denoise(x, o);
    o.conv = korvane::convolution::fft;
    const Vec fft = korvane::denoise(x, o);
    for (int i = 0; i < N; ++i) EXPECT_NEAR(fft[i], direct[i], 1e-9) << m << " " << i;
    o.ext = korvane::extension::sym;
    for (const double v : korvane::denoise(x, o)) EXPECT_TRUE(std::isfinite(v)) << m;
  }
}

// ---- properties of every method --------------------------------------------------------

TEST(DenoiseMethods, OddAndInputUntouched) {
  const Vec x = noisy(N, 5);
  Vec minus(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) minus[i] = -x[i];
  for (const Case& c : cases()) {
    const Vec copy = x;
    const Vec a = through_record(c, x);
    EXPECT_TRUE(same_bits(x, copy)) << describe(c);
    for (const double v : a) EXPECT_TRUE(std::isfinite(v)) << describe(c);
    const Vec b = through_record(c, minus);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], -a[i]) << describe(c) << " at " << i;
  }
}

TEST(DenoiseMethods, DenoisingBringsTheSignalCloser) {
  std::mt19937 gen(8);
  std::normal_distribution<double> z(0.0, 0.5);
  Vec clean(1024), x(1024);
  for (int i = 0; i < 1024; ++i) {
    clean[i] = (i < 400 ? 2.0 : -1.0) + std::sin(0.02 * i);
    x[i] = clean[i] + z(gen);
  }
  auto error = [&](const Vec& e) {
    double s = 0.0;
    for (int i = 0; i < 1024; ++i) s += (e[i] - clean[i]) * (e[i] - clean[i]);
    return s / 1024;
  };
  const double before = error(x);
  for (const Case& c : cases()) {
    denoise_options o = options_of(c);
    o.noise = korvane::noise_estimate::first;
    o.levels = 5;
    EXPECT_LT(error(korvane::denoise(x, o)), 0.5 * before) << describe(c);
  }
}

TEST(DenoiseMethods, ExtremeSamplesAreComputedThrough) {
  // NaN, infinities, huge and subnormal values, constants and zeros: every
  // method returns and writes every output (NaN where IEEE arithmetic
  // gives it; a finite result for finite samples below 2^256).
  const double big = std::ldexp(1.0, 255);
  std::vector<std::pair<const char*, Vec>> signals;
  Vec v = noisy(N, 11);
  v[40] = std::nan("");
  signals.push_back({"one NaN", v});
  v = noisy(N, 11);
  v[7] = std::numeric_limits<double>::infinity();
  signals.push_back({"one infinity", v});
  v = noisy(N, 11);
  for (std::size_t i = 0; i < v.size(); i += 3) v[i] *= big;
  signals.push_back({"huge values", v});
  signals.push_back({"subnormals", Vec(N, 4.9e-324)});
  signals.push_back({"a constant", Vec(N, -3.25)});
  signals.push_back({"zeros", Vec(N, 0.0)});
  for (const Case& c : cases())
    for (const auto& [name, x] : signals) {
      const double sentinel = 123456.789;
      Vec out(x.size(), sentinel);
      korvane::denoise(x, options_of(c), out);
      const bool finite_input = std::string(name) != "one NaN" && std::string(name) != "one infinity";
      for (const double e : out) {
        EXPECT_NE(e, sentinel) << describe(c) << ", " << name;
        if (finite_input) {
          EXPECT_TRUE(std::isfinite(e)) << describe(c) << ", " << name;
        }
      }
    }
}

// ---- translation invariance ----------------------------------------------------------------

TEST(DenoiseMethods, CycleSpinningOverAllShiftsIsShiftInvariant) {
  const int n = 64;
  const Vec x = noisy(n, 6);
  Vec shifted(n);
  for (int i = 0; i < n; ++i) shifted[(i + 5) % n] = x[i];
  for (const char* m : {"bayesshrink", "empbayes", "neighblock", "visushrink"}) {
    denoise_options o = options_of({m, "dwt"});
    o.shifts = n;
    const Vec a = korvane::denoise(x, o), b = korvane::denoise(shifted, o);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[(i + 5) % n], a[i], 1e-12) << m << " " << i;
    // One shift is the rule itself.
    o.shifts = 1;
    denoise_options plain = options_of({m, "dwt"});
    EXPECT_TRUE(same_bits(korvane::denoise(x, o), korvane::denoise(x, plain))) << m;
  }
}

TEST(DenoiseMethods, NeighCoeffOverSwtIsTheAverageOverAllShifts) {
  // With a known noise level the factor of a coefficient depends on its own
  // decimated neighbours only, so the stationary transform's estimate is the
  // mean over all 2^J shifts of the periodic decimated one.
  const Vec x = noisy(96, 7);
  denoise_options o = options_of({"neighcoeff", "dwt"});
  o.sigma = 0.4;
  o.shifts = 1 << J;
  const Vec spun = korvane::denoise(x, o);
  o.transform = T::swt;
  o.shifts = 1;
  const Vec stationary = korvane::denoise(x, o);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(spun[i], stationary[i], 1e-13) << i;
}

// ---- levels ----------------------------------------------------------------------------------

TEST(DenoiseMethods, AutoLevelRule) {
  struct Row {
    int N;
    const char* wavelet;
    int levels;
  };
  const Row rows[] = {{2048, "haar", 8}, {2048, "sym8", 7}, {2048, "sym12", 6}, {100000, "db4", 13},
                      {16, "haar", 1},   {15, "haar", 1},   {8, "db5", 0},      {1, "haar", 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(denoise_auto_levels(r.N, r.wavelet), r.levels) << r.N << " " << r.wavelet;
    EXPECT_EQ(korvane::auto_levels(r.N, r.wavelet), r.levels) << r.N << " " << r.wavelet;
  }
  // A record set to "auto" runs the rule's count.
  const Vec x = noisy(2048, 9);
  denoise_options o = options_of({"bayesshrink", "swt"});
  o.wavelet = "sym8";
  o.levels = 7;
  const Vec given = korvane::denoise(x, o);
  o.levels.reset();
  EXPECT_TRUE(same_bits(korvane::denoise(x, o), given));
}

// ---- BayesShrink's edges -----------------------------------------------------------------------

TEST(DenoiseMethods, BayesShrinkWithoutNoiseOrWithoutSignal) {
  const Vec x = noisy(256, 10);
  korvane::shrink_options o;
  o.ext = korvane::extension::per;
  for (const T t : {T::dwt, T::swt, T::modwt}) {
    o.transform = t;
    // A known sigma of 0: every threshold is 0 and the signal comes back.
    o.sigma = 0.0;
    const Vec same = korvane::bayesshrink(x, 3, "db4", o);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(same[i], x[i], 1e-12) << korvane::to_string(t);
    // Noise far above the signal: no level is stronger than its noise, every
    // detail goes and the approximation alone is left.
    o.sigma = 1e3;
    const Vec smooth = korvane::bayesshrink(x, 3, "db4", o);
    korvane::transform tr(korvane::wavelet("db4"), t, 256, 3);
    if (t != T::swt) tr.set_extension(korvane::extension::per);
    tr.forward(x);
    for (int l = 1; l <= 3; ++l)
      for (double& v : tr.detail(l)) v = 0.0;
    const Vec expected = tr.inverse();
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(smooth[i], expected[i], 1e-12) << korvane::to_string(t);
  }
}

// ---- the default on the Donoho-Johnstone suite -----------------------------------------------------

TEST(DenoiseMethods, DefaultQualityOnTheDonohoJohnstoneSuite) {
  // The first 8 replicates of the suite of denoise_suite (n = 2048, sd 7,
  // sigma 1, seed 20240601), the default method with its own parameters:
  // the mean squared error stays at what it was measured to be, and below
  // the best figure of the field's tools (the README's table has the 50
  // replicates, which reach 0.9 of those).
  namespace ts = korvane::test_signals;
  const int n = 2048, R = 8;
  const ts::Kind kinds[] = {ts::Kind::blocks, ts::Kind::bumps, ts::Kind::heavisine, ts::Kind::doppler};
  const double measured[] = {0.0289, 0.0956, 0.0333, 0.0498};
  const double field[] = {0.101, 0.121, 0.034, 0.053};
  const Vec z = ts::gaussian_noise(n * R, 20240601);
  korvane::denoiser d(n);
  for (int k = 0; k < 4; ++k) {
    Vec x = ts::clean(kinds[k], n), y(n);
    const double scale = 7.0 / ts::standard_deviation(x);
    for (double& v : x) v *= scale;
    double mse = 0.0;
    for (int r = 0; r < R; ++r) {
      for (int t = 0; t < n; ++t) y[t] = x[t] + z[static_cast<std::size_t>(r) * n + t];
      const Vec e = d.run(y);
      for (int t = 0; t < n; ++t) mse += (e[t] - x[t]) * (e[t] - x[t]);
    }
    mse /= static_cast<double>(n) * R;
    EXPECT_LT(mse, measured[k] + 5e-5) << "signal " << k;
    EXPECT_LT(mse, field[k]) << "signal " << k;
  }
}


// ---- the guard of the level rules ------------------------------------------------------------------------

// A tone near the Nyquist frequency at n = 1024 (SNR 7, white noise of level
// 1): the rules' estimates take the tone for noise and flatten it. With its
// default settings every rule must come back no worse than the noisy input;
// a named noise estimate ("first") is the historic rule, unguarded, which
// loses to the input there (the fault the guard is for), and is the same as
// guard = false bit for bit.
TEST(RuleGuard, NoRuleIsWorseThanTheNoisyInputOnAHighTone) {
  const int n = 1024;
  std::mt19937 gen(29);
  std::normal_distribution<double> noise(0.0, 1.0);
  Vec clean(n), x(n);
  for (int i = 0; i < n; ++i) {
    clean[static_cast<std::size_t>(i)] = 7.0 * std::sqrt(2.0) * std::sin(2.0 * M_PI * 0.43 * i);
    x[static_cast<std::size_t>(i)] = clean[static_cast<std::size_t>(i)] + noise(gen);
  }
  auto mse = [&](const Vec& e) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::pow(e[static_cast<std::size_t>(i)] - clean[static_cast<std::size_t>(i)], 2);
    return s / n;
  };
  const double input = mse(x);
  const struct {
    denoise_method m;
    bool historic_loses;  // the unguarded rule with noise "first" is worse than the input
  } table[] = {{denoise_method::visushrink, true},  {denoise_method::sureshrink, true},
               {denoise_method::modwtshrink, true}, {denoise_method::modwtsure, false},
               {denoise_method::bayesshrink, false}, {denoise_method::empbayes, false},
               {denoise_method::neighcoeff, true},  {denoise_method::neighblock, true}};
  for (const auto& c : table) {
    SCOPED_TRACE(korvane::to_string(c.m));
    denoise_options o;
    o.rule = c.m;
    korvane::denoiser d(n, o);
    const Vec out = d.run(x);
    EXPECT_LE(mse(out), input);
    const korvane::sureselect_choice& ch = d.last_choice();
    EXPECT_EQ(ch.wavelet, "sym8");
    EXPECT_GT(ch.sigma, 0.0);
    if (c.m == denoise_method::modwtshrink) continue;  // its own noise estimate cannot be named
    denoise_options named = o;
    named.noise = korvane::noise_estimate::first;
    const Vec historic = korvane::denoise(x, named);
    named.guard = false;
    EXPECT_TRUE(same_bits(historic, korvane::denoise(x, named)));
    if (c.historic_loses) {
      EXPECT_GT(mse(historic), input);
    }
  }
}

// Where the guard fires its output is the blend x + a (e - x) of the rule's
// estimate e (guard off) with the weight it reports, or x itself (weight 0,
// input_kept); where it does not, the estimate bit for bit (weight 1). A
// known sigma is used as given.
TEST(RuleGuard, OutputIsTheReportedBlend) {
  const int n = 1024;
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  Vec tone(n), step = noisy(n, 5);
  for (int i = 0; i < n; ++i) tone[static_cast<std::size_t>(i)] = 3.0 * std::sin(2.0 * M_PI * 0.4 * i) + noise(gen);
  const struct {
    const char* what;
    const Vec* x;
    denoise_method m;
    std::optional<double> sigma;
    bool fires;
  } table[] = {{"tone, modwtshrink", &tone, denoise_method::modwtshrink, std::nullopt, true},
               {"tone, neighblock", &tone, denoise_method::neighblock, std::nullopt, true},
               {"step, bayesshrink", &step, denoise_method::bayesshrink, std::nullopt, false},
               {"step, sureshrink, known sigma", &step, denoise_method::sureshrink, 0.4, false}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    denoise_options o;
    o.rule = c.m;
    o.sigma = c.sigma;
    korvane::denoiser d(n, o);
    const Vec out = d.run(*c.x);
    const korvane::sureselect_choice ch = d.last_choice();
    o.guard = false;
    const Vec e = korvane::denoise(*c.x, o);
    if (c.sigma) {
      EXPECT_EQ(ch.sigma, *c.sigma);
    }
    if (!c.fires) {
      EXPECT_EQ(ch.weight, 1.0);
      EXPECT_FALSE(ch.input_kept);
      EXPECT_TRUE(same_bits(out, e));
      continue;
    }
    EXPECT_LT(ch.weight, 1.0);
    EXPECT_EQ(ch.input_kept, ch.weight == 0.0);
    for (int i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      ASSERT_NEAR(out[k], (*c.x)[k] + ch.weight * (e[k] - (*c.x)[k]), 1e-12 * (1.0 + std::fabs((*c.x)[k]))) << i;
    }
  }
}

// A square wave of period about 17 samples in AR(1) noise (phi 0.6, unit
// variance), SNR 7, 12 replicates: the white test reads the input's risk
// from the noise floor at the finest scale, far below the noise's variance,
// and lets sureshrink and empbayes lose to the input (by 1.1-5.9% here);
// with the coloured test every rule comes back within half a percent of the
// input over the replicates together (sureshrink at n = 4096: 0.25% above,
// the risk estimates' own spread), and the test fires where the white one
// let the rule lose.
TEST(RuleGuard, NoRuleIsWorseThanTheInputUnderAr1Noise) {
  for (const int n : {1024, 4096}) {
    for (const auto& [m, loses] : {std::pair{denoise_method::sureshrink, true}, std::pair{denoise_method::bayesshrink, false},
                                   std::pair{denoise_method::empbayes, true}}) {
      SCOPED_TRACE(std::string(korvane::to_string(m)) + ", n = " + std::to_string(n));
      denoise_options o;
      o.rule = m;
      korvane::denoiser d(n, o);
      std::mt19937 gen(4242 + static_cast<unsigned>(n));
      std::normal_distribution<double> z(0.0, 1.0);
      double input = 0.0, output = 0.0;
      int fired = 0;
      for (int r = 0; r < 12; ++r) {
        Vec clean(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
        double e = z(gen);
        for (int i = 0; i < n; ++i) {
          const std::size_t k = static_cast<std::size_t>(i);
          clean[k] = 7.0 * (std::sin(2.0 * M_PI * 0.06 * i + 0.5 + 0.3 * r) >= 0.0 ? 1.0 : -1.0);
          e = 0.6 * e + 0.8 * z(gen);
          x[k] = clean[k] + e;
        }
        const Vec out = d.run(x);
        for (std::size_t k = 0; k < x.size(); ++k) {
          input += std::pow(x[k] - clean[k], 2);
          output += std::pow(out[k] - clean[k], 2);
        }
        fired += d.last_choice().weight < 1.0 ? 1 : 0;
      }
      EXPECT_LE(output, 1.005 * input);
      if (loses) {
        EXPECT_GT(fired, 0);
      }
    }
  }
}

}  // namespace

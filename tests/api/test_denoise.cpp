// The denoising library at work: the settings record, and properties of the
// three rules over tables of settings (input untouched, approximation kept, ignored arguments,
// dispatch = direct call). Their refusals stand in the refusal table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "korvane_test.hpp"
#include <korvane/denoise.h>
#include <korvane/signal_aux.h>

namespace {

using Vec = std::vector<double>;

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// A piecewise smooth signal with Gaussian noise.
Vec noisy(int n, unsigned seed, double noise = 0.3) { return korvane_test::noisy_step(n, seed, noise); }

using korvane_test::same_bits;

// ---- settings record --------------------------------------------------------

TEST(DenoiseSettings, DefaultsAndCopiesOfTheKeywords) {
  denoise_rec* obj = denoise_init(1024, 4, "bior3.5");
  EXPECT_EQ(obj->signal_length, 1024);
  EXPECT_EQ(obj->levels, 4);
  const std::pair<const char*, const char*> fields[] = {
      {obj->wavelet_name, "bior3.5"}, {obj->transform_method, "dwt"}, {obj->conv_method, "direct"},
      {obj->extension, "sym"},        {obj->threshold_rule, "soft"},  {obj->noise_level, "all"},
      {obj->denoise_method, "sureshrink"},
  };
  for (const auto& [field, expected] : fields) EXPECT_STREQ(field, expected);

  // The setters keep their own copies; the last call wins.
  char word[16];
  std::strcpy(word, "visushrink");
  setDenoiseMethod(obj, word);
  std::strcpy(word, "modwtshrink");
  setDenoiseMethod(obj, word);
  std::strcpy(word, "XXXXXXXX");
  EXPECT_STREQ(obj->denoise_method, "modwtshrink");
  setDenoiseWTMethod(obj, "swt");
  setDenoiseWTMethod(obj, "modwt");
  setDenoiseWTExtension(obj, "per");
  setDenoiseParameters(obj, "hard", "first");
  EXPECT_STREQ(obj->transform_method, "modwt");
  EXPECT_STREQ(obj->extension, "per");
  EXPECT_STREQ(obj->threshold_rule, "hard");
  EXPECT_STREQ(obj->noise_level, "first");
  EXPECT_STREQ(obj->conv_method, "direct");
  denoise_free(obj);
}

TEST(DenoiseSettings, NineCharacterWaveletNameFits) {
  denoise_rec* obj = denoise_init(64, 2, "abcdefghi");
  EXPECT_STREQ(obj->wavelet_name, "abcdefghi");
  denoise_free(obj);
}

TEST(DenoiseSettings, SettingsAcceptWhatTheDispatchRefusesLater) {
  // "modwtshrink" is accepted while the transform is still "dwt".
  denoise_rec* obj = denoise_init(64, 2, "db5");
  setDenoiseMethod(obj, "modwtshrink");
  EXPECT_STREQ(obj->denoise_method, "modwtshrink");
  EXPECT_STREQ(obj->transform_method, "dwt");
  denoise_free(obj);
}

// ---- the rules through the public interface ------------------------------------

struct Setting {
  const char* rule;       // "visushrink", "sureshrink", "modwtshrink"
  const char* method;     // dwt/swt, or the convolution for modwtshrink
  const char* extension;
  const char* threshold;
  const char* mode;       // not passed to modwtshrink
  const char* wavelet;
  int N, J;
};

std::string describe(const Setting& s) {
  return std::string(s.rule) + "/" + s.method + "/" + s.extension + "/" + s.threshold + "/" + s.mode + "/" +
         s.wavelet + " N=" + std::to_string(s.N) + " J=" + std::to_string(s.J);
}

Vec run(const Setting& s, const Vec& x) {
  Vec out(x.size(), nan_value);
  const std::string rule = s.rule;
  if (rule == "visushrink")
    visushrink(x.data(), s.N, s.J, s.wavelet, s.method, s.extension, s.threshold, s.mode, out.data());
  else if (rule == "sureshrink")
    sureshrink(x.data(), s.N, s.J, s.wavelet, s.method, s.extension, s.threshold, s.mode, out.data());
  else
    modwtshrink(x.data(), s.N, s.J, s.wavelet, s.method, s.extension, s.threshold, out.data());
  return out;
}

// The transform of the setting and its inverse, with nothing in between.
Vec plain_reconstruction(const Setting& s, const Vec& x) {
  Vec out(x.size(), nan_value);
  wave_rec* w = wave_init(s.wavelet);
  const std::string rule = s.rule, method = s.method;
  wt_rec* wt = wt_init(w, rule == "modwtshrink" ? "modwt" : s.method, s.N, s.J);
  if (rule == "modwtshrink") {
    setWTConv(wt, s.method);
    setDWTExtension(wt, s.extension);
    modwt(wt, x.data());
    imodwt(wt, out.data());
  } else if (method == "dwt") {
    setDWTExtension(wt, s.extension);
    dwt(wt, x.data());
    idwt(wt, out.data());
  } else {
    swt(wt, x.data());
    iswt(wt, out.data());
  }
  wave_free(w);
  wt_free(wt);
  return out;
}

const std::vector<Setting>& settings() {
  static const std::vector<Setting> table = {
      {"visushrink", "dwt", "sym", "soft", "all", "db5", 1024, 4},
      {"visushrink", "dwt", "per", "hard", "first", "db4", 1000, 3},
      {"visushrink", "swt", "per", "soft", "first", "db3", 512, 5},
      {"visushrink", "dwt", "sym", "hard", "all", "db5", 64, 2},  // at the level limit
      {"sureshrink", "dwt", "sym", "soft", "all", "db5", 1024, 4},
      {"sureshrink", "dwt", "per", "hard", "first", "bior3.5", 777, 3},
      {"sureshrink", "swt", "sym", "soft", "all", "db2", 256, 4},
      {"sureshrink", "dwt", "sym", "hard", "all", "db5", 1024, 6},
      {"modwtshrink", "fft", "sym", "soft", "-", "db5", 1024, 4},
      {"modwtshrink", "direct", "per", "hard", "-", "db4", 500, 3},
      {"modwtshrink", "fft", "per", "soft", "-", "bior3.1", 300, 2},
      {"modwtshrink", "direct", "per", "soft", "-", "db5", 64, 2},
  };
  return table;
}

TEST(Shrinkage, InputIsOnlyReadAndOutputIsWrittenWhole) {
  for (const Setting& s : settings()) {
    const Vec x = noisy(s.N, 3);
    const Vec copy = x;
    const Vec out = run(s, x);
    EXPECT_TRUE(same_bits(x, copy)) << describe(s);
    for (double v : out) ASSERT_TRUE(std::isfinite(v)) << describe(s);
  }
}

TEST(Shrinkage, DenoisingBringsTheSignalCloserToTheCleanOne) {
  for (const Setting& s : settings()) {
    if (s.N < 500) continue;
    const Vec clean = noisy(s.N, 9, 0.0);
    const Vec x = noisy(s.N, 9, 0.4);
    const Vec out = run(s, x);
    double before = 0.0, after = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      before += (x[i] - clean[i]) * (x[i] - clean[i]);
      after += (out[i] - clean[i]) * (out[i] - clean[i]);
    }
    EXPECT_LT(after, 0.6 * before) << describe(s);
  }
}

TEST(Shrinkage, ApproximationBlockIsKept) {
  // With an orthogonal wavelet and periodic extension on a length that
  // halves at every level, the forward transform of the denoised signal gives
  // back the thresholded coefficients: its approximation block must be that of
  // the noisy signal.
  for (const char* rule : {"visushrink", "sureshrink"})
    for (const char* threshold : {"soft", "hard"})
      for (const char* mode : {"first", "all"}) {
        const Setting s{rule, "dwt", "per", threshold, mode, "db4", 1024, 4};
        const Vec x = noisy(s.N, 6);
        const Vec out = run(s, x);
        wave_rec* w = wave_init("db4");
        wt_rec* a = wt_init(w, "dwt", s.N, s.J);
        wt_rec* b = wt_init(w, "dwt", s.N, s.J);
        setDWTExtension(a, "per");
        setDWTExtension(b, "per");
        dwt(a, x.data());
        dwt(b, out.data());
        double moved = 0.0, detail_change = 0.0;
        for (int i = 0; i < a->level_lengths[0]; ++i)
          moved = std::max(moved, std::fabs(a->coefficients[i] - b->coefficients[i]));
        for (int i = a->level_lengths[0]; i < a->output_length; ++i)
          detail_change = std::max(detail_change, std::fabs(a->coefficients[i] - b->coefficients[i]));
        EXPECT_LT(moved, 1e-12) << describe(s);
        EXPECT_GT(detail_change, 1e-3) << describe(s);  // the details did change
        wave_free(w);
        wt_free(a);
        wt_free(b);
      }
}

TEST(Shrinkage, SwtIgnoresTheExtension) {
  for (const char* rule : {"visushrink", "sureshrink"}) {
    Setting s{rule, "swt", "per", "soft", "all", "db4", 512, 3};
    const Vec x = noisy(s.N, 8);
    const Vec reference = run(s, x);
    for (const char* ext : {"sym", "zpd", ""}) {
      s.extension = ext;
      EXPECT_TRUE(same_bits(run(s, x), reference)) << describe(s);
    }
  }
}

// Denoises through the settings record.
Vec through_record(const Setting& s, const char* transform, const char* mode, const Vec& x) {
  denoise_rec* obj = denoise_init(s.N, s.J, s.wavelet);
  setDenoiseMethod(obj, s.rule);
  setDenoiseWTMethod(obj, transform);
  setDenoiseWTExtension(obj, s.extension);
  setDenoiseParameters(obj, s.threshold, mode);
  Vec out(x.size(), nan_value);
  denoise(obj, x.data(), out.data());
  denoise_free(obj);
  return out;
}

TEST(Shrinkage, DispatchEqualsTheDirectCall) {
  for (const Setting& s : settings()) {
    const bool m = std::string(s.rule) == "modwtshrink";
    // The record's convolution is always "direct"; "sym" needs "fft".
    if (m && std::string(s.extension) != "per") continue;
    Setting direct = s;
    if (m) direct.method = "direct";
    const Vec x = noisy(s.N, 12);
    const Vec expected = run(direct, x);
    if (m) {
      // The noise mode has no effect on modwtshrink.
      for (const char* mode : {"first", "all"})
        EXPECT_TRUE(same_bits(through_record(s, "modwt", mode, x), expected)) << describe(s) << " " << mode;
    } else {
      EXPECT_TRUE(same_bits(through_record(s, s.method, s.mode, x), expected)) << describe(s);
    }
  }
}

TEST(Shrinkage, VisushrinkUsesOneThresholdPerLevelFromTheCoefficientVector) {
  // Reference from the transform and median(): lambda_b = sqrt(2 ln M)
  // sigma_b, M the length of the whole coefficient vector, sigma_b the
  // median magnitude of block b / 0.6745 (of block J for every level with
  // "first"). Hard thresholds make a wrong level visible.
  for (const char* mode : {"all", "first"}) {
    const Setting s{"visushrink", "dwt", "sym", "hard", mode, "db5", 1024, 4};
    const Vec x = noisy(s.N, 21, 0.5);
    wave_rec* w = wave_init("db5");
    wt_rec* wt = wt_init(w, "dwt", s.N, s.J);
    setDWTExtension(wt, "sym");
    dwt(wt, x.data());
    const double root = std::sqrt(2.0 * std::log(static_cast<double>(wt->output_length)));
    std::vector<std::pair<int, int>> blocks;  // start, length
    int start = wt->level_lengths[0];
    for (int b = 1; b <= s.J; ++b) {
      blocks.emplace_back(start, wt->level_lengths[b]);
      start += wt->level_lengths[b];
    }
    auto sigma_of = [&](int b) {
      Vec mags;
      for (int i = 0; i < blocks[static_cast<std::size_t>(b - 1)].second; ++i)
        mags.push_back(std::fabs(wt->coefficients[blocks[static_cast<std::size_t>(b - 1)].first + i]));
      return median(mags.data(), static_cast<int>(mags.size())) / 0.6745;
    };
    const double finest = sigma_of(s.J);
    for (int b = 1; b <= s.J; ++b) {
      const double lambda = root * (std::string(mode) == "all" ? sigma_of(b) : finest);
      for (int i = 0; i < blocks[static_cast<std::size_t>(b - 1)].second; ++i) {
        double& c = wt->coefficients[blocks[static_cast<std::size_t>(b - 1)].first + i];
        if (lambda > std::fabs(c)) c = 0.0;
      }
    }
    Vec expected(x.size());
    idwt(wt, expected.data());
    wave_free(w);
    wt_free(wt);
    EXPECT_TRUE(same_bits(run(s, x), expected)) << mode;
  }
}

TEST(Shrinkage, ModwtshrinkScalesTheThresholdPerLevel) {
  // Reference: block b of J = 3 gets sqrt(2 ln M / 2^(J - b + 1)) sigma_b,
  // M = modwt_length (2N for "sym"), sigma_b = median magnitude * sqrt 2 / 0.6745.
  for (const char* ext : {"sym", "per"}) {
    const Setting s{"modwtshrink", "fft", ext, "hard", "-", "db4", 600, 3};
    const Vec x = noisy(s.N, 31, 0.5);
    wave_rec* w = wave_init("db4");
    wt_rec* wt = wt_init(w, "modwt", s.N, s.J);
    setWTConv(wt, "fft");
    setDWTExtension(wt, ext);
    modwt(wt, x.data());
    const int M = wt->modwt_length;
    EXPECT_EQ(M, std::string(ext) == "sym" ? 2 * s.N : s.N);
    const double divisors[] = {8.0, 4.0, 2.0};
    for (int b = 1; b <= s.J; ++b) {
      double* block = wt->coefficients + static_cast<std::ptrdiff_t>(b) * M;
      Vec mags(static_cast<std::size_t>(M));
      for (int i = 0; i < M; ++i) mags[static_cast<std::size_t>(i)] = std::fabs(block[i]);
      const double sigma = median(mags.data(), M) * std::sqrt(2.0) / 0.6745;
      const double T = std::sqrt(2.0 * std::log(static_cast<double>(M)) / divisors[b - 1]) * sigma;
      for (int i = 0; i < M; ++i)
        if (T > std::fabs(block[i])) block[i] = 0.0;
    }
    Vec expected(x.size());
    imodwt(wt, expected.data());
    wave_free(w);
    wt_free(wt);
    const Vec got = run(s, x);
    double diff = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) diff = std::max(diff, std::fabs(got[i] - expected[i]));
    EXPECT_LT(diff, 1e-12) << ext;
  }
}

TEST(Shrinkage, NoiseLevelBelowTheFloorKeepsEveryCoefficient) {
  // A smooth periodic signal leaves db5's finest stationary details at
  // rounding level: sigma < 1e-08 in mode "first" holds for every level, so
  // sureshrink keeps every coefficient under both rules.
  const int N = 4096;
  Vec x(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) x[static_cast<std::size_t>(i)] = std::cos(2.0 * M_PI * i / N) + 0.5;
  for (const char* threshold : {"soft", "hard"}) {
    const Setting s{"sureshrink", "swt", "per", threshold, "first", "db5", N, 3};
    EXPECT_TRUE(same_bits(run(s, x), plain_reconstruction(s, x))) << describe(s);
  }
}

}  // namespace

// Image denoising through the C record denoise2_rec and the C++
// denoise_image: a 2 x 2 image worked out by hand for each rule, constant
// and noise-free images of odd and non-square shapes kept, odd symmetry,
// cycle spinning against its definition, the clamp, in-place calls, the two
// interfaces against each other, and the quality on a synthetic image as a
// regression check. The refusals stand in the refusal table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

#include "test_signal_gen.hpp"

namespace {

using Vec = std::vector<double>;
using korvane::image_denoise_options;
using korvane::image_method;
using M = korvane::method;
using E = korvane::extension;
using R = korvane::threshold_rule;

std::size_t size_of(int rows, int cols) { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }

// A piecewise smooth test image on [0, 1]: a gradient, a disc, a dark
// rectangle and a patch of stripes.
Vec clean_image(int rows, int cols) {
  Vec x(size_of(rows, cols));
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      const double u = (i + 0.5) / rows, v = (k + 0.5) / cols;
      double value = 0.2 + 0.3 * v;
      if ((u - 0.45) * (u - 0.45) + (v - 0.4) * (v - 0.4) < 0.0625) value = 0.85;
      if (u > 0.1 && u < 0.3 && v > 0.6 && v < 0.9) value = 0.05;
      if (u > 0.6 && u < 0.95 && v > 0.55 && v < 0.95) value = 0.5 + 0.3 * std::sin(2 * M_PI * 12 * v);
      x[size_of(i, cols) + static_cast<std::size_t>(k)] = value;
    }
  return x;
}

// The image plus Gaussian noise of deviation sigma, the same on every platform.
Vec noisy_image(const Vec& clean, double sigma, std::uint64_t seed) {
  const Vec z = korvane::test_signals::gaussian_noise(static_cast<int>(clean.size()), seed);
  Vec y(clean.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = clean[i] + sigma * z[i];
  return y;
}

double psnr(const Vec& a, const Vec& clean) {
  double mse = 0;
  for (std::size_t i = 0; i < a.size(); ++i) mse += (a[i] - clean[i]) * (a[i] - clean[i]);
  return 10 * std::log10(static_cast<double>(a.size()) / mse);
}

double max_difference(const Vec& a, const Vec& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

image_denoise_options options(image_method m, M t, std::optional<E> e = std::nullopt, R rule = R::soft,
                              int shifts = 1) {
  image_denoise_options o;
  o.method = m;
  o.transform = t;
  o.ext = e;
  o.rule = rule;
  o.shifts = shifts;
  return o;
}

std::string describe(const image_denoise_options& o) {
  return std::string(korvane::to_string(o.method)) + " " + korvane::to_string(o.transform) + " " +
         (o.ext ? korvane::to_string(*o.ext) : "default") + " " + korvane::to_string(o.rule) + " shifts " +
         std::to_string(o.shifts) + " " + o.wavelet;
}

const image_method all_methods[] = {image_method::bayeswiener, image_method::bayesshrink, image_method::visushrink,
                                    image_method::sureshrink};

// Every method over every transform, with one long wavelet, the mirrored
// maximal-overlap transform and cycle spinning among them.
std::vector<image_denoise_options> settings() {
  std::vector<image_denoise_options> out;
  for (const image_method m : all_methods) {
    out.push_back(options(m, M::modwt));
    out.push_back(options(m, M::swt, std::nullopt, R::hard));
    out.push_back(options(m, M::dwt));
    out.push_back(options(m, M::dwt, E::per, R::hard, 3));
    out.push_back(options(m, M::modwt, E::sym, R::soft, 2));
    image_denoise_options long_filter = options(m, M::dwt, E::sym);
    long_filter.wavelet = "sym4";
    long_filter.levels = 2;
    out.push_back(long_filter);
    image_denoise_options biorthogonal = options(m, M::modwt);
    biorthogonal.wavelet = "bior2.2";
    biorthogonal.levels = 2;
    out.push_back(biorthogonal);
  }
  return out;
}

// ---- the settings record -------------------------------------------------------

TEST(Denoise2Record, DefaultsAndSetters) {
  denoise2_rec* obj = denoise2_init(300, 200, 0, nullptr);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->rows, 300);
  EXPECT_EQ(obj->cols, 200);
  EXPECT_EQ(obj->levels, 0);
  EXPECT_STREQ(obj->wavelet_name, "haar");
  EXPECT_STREQ(obj->denoise_method, "bayeswiener");
  EXPECT_STREQ(obj->transform_method, "modwt");
  EXPECT_STREQ(obj->extension, "per");
  EXPECT_STREQ(obj->threshold_rule, "soft");
  EXPECT_EQ(obj->shifts, 1);
  EXPECT_LT(obj->sigma, 0.0);
  EXPECT_EQ(obj->range_low, -HUGE_VAL);
  EXPECT_EQ(obj->range_high, HUGE_VAL);

  char word[16];
  std::strcpy(word, "sureshrink");
  setDenoise2Method(obj, word);
  std::strcpy(word, "XXXX");
  EXPECT_STREQ(obj->denoise_method, "sureshrink");
  // A transform brings its own default extension; one set after it stays.
  setDenoise2WTMethod(obj, "dwt");
  EXPECT_STREQ(obj->extension, "sym");
  setDenoise2WTExtension(obj, "per");
  EXPECT_STREQ(obj->extension, "per");
  setDenoise2WTMethod(obj, "swt");
  EXPECT_STREQ(obj->extension, "per");
  setDenoise2Parameters(obj, "hard", 4);
  EXPECT_STREQ(obj->threshold_rule, "hard");
  EXPECT_EQ(obj->shifts, 4);
  setDenoise2Sigma(obj, 0.25);
  EXPECT_EQ(obj->sigma, 0.25);
  setDenoise2Sigma(obj, -3.0);
  EXPECT_LT(obj->sigma, 0.0);
  setDenoise2Range(obj, 0.0, 255.0);
  EXPECT_EQ(obj->range_low, 0.0);
  EXPECT_EQ(obj->range_high, 255.0);
  denoise2_free(obj);

  obj = denoise2_init(16, 16, 2, "db4");
  EXPECT_STREQ(obj->wavelet_name, "db4");
  denoise2_free(obj);
}

// ---- hand-computed --------------------------------------------------------------

// x = [[4, 2], [2, 0]] = 2 + (rows: +1, -1) + (columns: +1, -1): one level of
// haar over dwt gives A = 4, H = V = +-2 and D = 0. With sigma 1 each detail
// subband is one value of noise variance 1:
//   bayesshrink: H, V: sigma_x = sqrt(4 - 1), T = 1 / sqrt 3; D: all noise, 0
//   visushrink:  T = sqrt(2 ln 4)
//   bayeswiener: the pilot's p = 2 - 1 / sqrt 3 gives the gain p^2 / (p^2 + 1)
// and the result is 2 + c (rows) + c (columns) with c half the coefficient
// that remains of H and V.
TEST(Denoise2HandComputed, OneLevelOfATwoByTwoImage) {
  const double p = 2.0 - 1.0 / std::sqrt(3.0);
  struct Case {
    const char* method;
    const char* rule;
    double kept;  // what remains of the coefficient 2 of H and V
  };
  const Case cases[] = {
      {"bayesshrink", "soft", p},
      {"bayesshrink", "hard", 2.0},
      {"visushrink", "soft", 2.0 - std::sqrt(2.0 * std::log(4.0))},
      {"visushrink", "hard", 2.0},
      {"bayeswiener", "soft", 2.0 * p * p / (p * p + 1.0)},
      {"bayeswiener", "hard", 2.0 * 4.0 / 5.0},
  };
  const Vec x = {4, 2, 2, 0};
  for (const Case& c : cases) {
    denoise2_rec* obj = denoise2_init(2, 2, 1, "haar");
    setDenoise2Method(obj, c.method);
    setDenoise2WTMethod(obj, "dwt");
    setDenoise2Parameters(obj, c.rule, 1);
    setDenoise2Sigma(obj, 1.0);
    Vec out(4);
    denoise2(obj, x.data(), out.data());
    const double h = c.kept / 2;
    const Vec expected = {2 + 2 * h, 2, 2, 2 - 2 * h};
    EXPECT_LT(max_difference(out, expected), 1e-14) << c.method << " " << c.rule;
    denoise2_free(obj);
  }
}

// ---- what must be kept ------------------------------------------------------------

TEST(Denoise2Keeps, AConstantImageOfAnyShape) {
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{17, 30}, {31, 9}, {64, 64}, {5, 5}})
    for (image_denoise_options o : settings()) {
      if (o.shifts > std::min(rows, cols)) o.shifts = std::min(rows, cols);
      const Vec x(size_of(rows, cols), 0.37);
      const Vec out = korvane::denoise_image(x, rows, cols, o);
      EXPECT_LT(max_difference(out, x), 1e-13) << rows << " x " << cols << " " << describe(o);
    }
}

TEST(Denoise2Keeps, AnImageWithoutNoise) {
  // A known sigma of 0: every rule keeps every coefficient, and the result
  // is the image rebuilt from its transform.
  for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{17, 30}, {31, 9}, {40, 48}, {1, 9}, {6, 1}, {1, 1}})
    for (image_denoise_options o : settings()) {
      const Vec x = noisy_image(clean_image(rows, cols), 0.2, 5);
      const int side = std::min(rows, cols);
      o.shifts = std::min(o.shifts, side);
      if (o.levels > 0 && (1 << o.levels) > side) o.levels = 0;
      o.sigma = 0.0;
      const Vec out = korvane::denoise_image(x, rows, cols, o);
      EXPECT_LT(max_difference(out, x), 1e-11) << rows << " x " << cols << " " << describe(o);
    }
  // Estimated: an image whose complete 2 x 2 blocks have no diagonal
  // detail gives sigma 0 and is kept too.
  const int rows = 20, cols = 13;
  Vec x(size_of(rows, cols));
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) x[size_of(i, cols) + static_cast<std::size_t>(k)] = std::sin(0.3 * i) + 0.1 * k * k;
  EXPECT_EQ(korvane::estimate_image_noise(x, rows, cols), 0.0);
  EXPECT_LT(max_difference(korvane::denoise_image(x, rows, cols), x), 1e-12);
}

// ---- symmetry -----------------------------------------------------------------------

TEST(Denoise2Symmetry, TheEstimateOfMinusTheImageIsMinusTheEstimate) {
  const int rows = 33, cols = 46;
  const Vec x = noisy_image(clean_image(rows, cols), 0.1, 9);
  Vec minus(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) minus[i] = -x[i];
  for (const image_denoise_options& o : settings()) {
    const Vec a = korvane::denoise_image(x, rows, cols, o), b = korvane::denoise_image(minus, rows, cols, o);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], -b[i]) << describe(o) << " at " << i;
  }
}

// ---- cycle spinning ------------------------------------------------------------------

Vec shifted(const Vec& x, int rows, int cols, int a, int b) {
  Vec y(x.size());
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k)
      y[size_of((i + a) % rows, cols) + static_cast<std::size_t>((k + b) % cols)] =
          x[size_of(i, cols) + static_cast<std::size_t>(k)];
  return y;
}

TEST(Denoise2CycleSpinning, IsTheAverageOfTheShiftedEstimates) {
  const int rows = 29, cols = 36, K = 3;
  const Vec x = noisy_image(clean_image(rows, cols), 0.1, 11);
  const double sigma = korvane::estimate_image_noise(x, rows, cols);
  for (const image_method m : all_methods) {
    image_denoise_options o = options(m, M::dwt);
    o.levels = 2;
    Vec average(x.size(), 0.0);
    for (int a = 0; a < K; ++a)
      for (int b = 0; b < K; ++b) {
        image_denoise_options one = o;
        one.sigma = sigma;  // the spinning estimates it once, on the image as given
        const Vec e = korvane::denoise_image(shifted(x, rows, cols, a, b), rows, cols, one);
        const Vec back = shifted(e, rows, cols, rows - a, cols - b);
        for (std::size_t i = 0; i < x.size(); ++i) average[i] += back[i];
      }
    for (double& v : average) v /= K * K;
    o.shifts = K;
    EXPECT_LT(max_difference(korvane::denoise_image(x, rows, cols, o), average), 1e-14) << describe(o);
  }
}

TEST(Denoise2CycleSpinning, ChangesNothingOverThePeriodicUndecimatedTransforms) {
  const int rows = 40, cols = 27;
  const Vec x = noisy_image(clean_image(rows, cols), 0.1, 12);
  for (const image_method m : all_methods)
    for (const M t : {M::swt, M::modwt}) {
      image_denoise_options o = options(m, t);
      o.levels = 3;
      const Vec once = korvane::denoise_image(x, rows, cols, o);
      o.shifts = 4;
      EXPECT_LT(max_difference(korvane::denoise_image(x, rows, cols, o), once), 1e-12) << describe(o);
    }
}

// ---- the clamp, in place, the two interfaces ------------------------------------------

TEST(Denoise2Range, ClampsTheResultOnly) {
  const int rows = 48, cols = 40;
  const Vec x = noisy_image(clean_image(rows, cols), 0.15, 13);
  image_denoise_options o;
  const Vec free = korvane::denoise_image(x, rows, cols, o);
  o.range = korvane::value_range{0.1, 0.8};
  const Vec clamped = korvane::denoise_image(x, rows, cols, o);
  int below = 0, above = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(clamped[i], std::min(std::max(free[i], 0.1), 0.8));
    below += free[i] < 0.1;
    above += free[i] > 0.8;
  }
  EXPECT_GT(below, 0);
  EXPECT_GT(above, 0);
}

TEST(Denoise2Interfaces, TheRecordGivesWhatDenoiseImageGivesInPlaceOrNot) {
  const int rows = 35, cols = 52;
  const Vec x = noisy_image(clean_image(rows, cols), 0.1, 14);
  struct Case {
    const char *method, *transform, *extension, *rule, *wavelet;
    int levels, shifts;
    double sigma, low, high;
  };
  const Case cases[] = {
      {"bayeswiener", "modwt", "per", "soft", "haar", 0, 1, -1, -HUGE_VAL, HUGE_VAL},
      {"bayeswiener", "modwt", "per", "soft", "haar", 0, 1, -1, 0.0, 1.0},
      {"sureshrink", "dwt", "sym", "hard", "db2", 3, 2, 0.08, -HUGE_VAL, 0.9},
      {"visushrink", "swt", "per", "soft", "sym4", 2, 1, -1, -HUGE_VAL, HUGE_VAL},
      {"bayesshrink", "modwt", "sym", "hard", "haar", 4, 1, 0.1, 0.0, HUGE_VAL},
  };
  for (const Case& c : cases) {
    denoise2_rec* obj = denoise2_init(rows, cols, c.levels, c.wavelet);
    setDenoise2Method(obj, c.method);
    setDenoise2WTMethod(obj, c.transform);
    setDenoise2WTExtension(obj, c.extension);
    setDenoise2Parameters(obj, c.rule, c.shifts);
    setDenoise2Sigma(obj, c.sigma);
    setDenoise2Range(obj, c.low, c.high);
    Vec from_c(x.size()), in_place = x;
    denoise2(obj, x.data(), from_c.data());
    denoise2(obj, in_place.data(), in_place.data());
    denoise2_free(obj);

    image_denoise_options o;
    o.method = korvane::parse_image_method(c.method);
    o.transform = korvane::parse_method(c.transform);
    o.ext = korvane::parse_extension(c.extension);
    o.rule = korvane::parse_threshold_rule(c.rule);
    o.wavelet = c.wavelet;
    o.levels = c.levels;
    o.shifts = c.shifts;
    if (c.sigma >= 0) o.sigma = c.sigma;
    if (c.low > -HUGE_VAL || c.high < HUGE_VAL) o.range = korvane::value_range{c.low, c.high};
    const Vec from_cxx = korvane::denoise_image(x, rows, cols, o);
    Vec cxx_in_place = x;
    korvane::denoise_image(cxx_in_place, rows, cols, o, cxx_in_place);
    EXPECT_EQ(from_c, from_cxx) << c.method << " " << c.transform;
    EXPECT_EQ(in_place, from_c) << c.method << " " << c.transform;
    EXPECT_EQ(cxx_in_place, from_c) << c.method << " " << c.transform;
  }
}

TEST(Denoise2Interfaces, ARefusalWithAHandlerChangesNothing) {
  korvane_refusal_handler* before = korvane_set_refusal_handler([](const char*, int) {});
  EXPECT_EQ(denoise2_init(0, 5, 0, nullptr), nullptr);
  denoise2_rec* obj = denoise2_init(8, 8, 0, nullptr);
  setDenoise2Method(obj, "wiener");
  setDenoise2Parameters(obj, "hard", 9);
  setDenoise2Range(obj, 1.0, 0.0);
  EXPECT_STREQ(obj->denoise_method, "bayeswiener");
  EXPECT_STREQ(obj->threshold_rule, "soft");
  EXPECT_EQ(obj->shifts, 1);
  EXPECT_EQ(obj->range_low, -HUGE_VAL);
  std::strcpy(obj->transform_method, "cwt");
  const Vec x(64, 1.0);
  Vec out(64, -7.0);
  denoise2(obj, x.data(), out.data());
  EXPECT_EQ(out, Vec(64, -7.0));
  EXPECT_STREQ(korvane_last_refusal(), "denoise2: method \"cwt\" is not one of dwt, swt, modwt");
  denoise2_free(obj);
  korvane_set_refusal_handler(before);
}

TEST(Denoise2NonFinite, EveryValueIsWrittenAndNothingBreaks) {
  const int rows = 24, cols = 19;
  Vec x = noisy_image(clean_image(rows, cols), 0.1, 15);
  x[100] = std::nan("");
  x[200] = HUGE_VAL;
  for (const image_denoise_options& o : settings()) {
    Vec out(x.size(), 12345.0);
    korvane::denoise_image(x, rows, cols, o, out);
    for (const double v : out) ASSERT_NE(v, 12345.0) << describe(o);
  }
}

// ---- quality -------------------------------------------------------------------------

TEST(Denoise2Quality, PsnrOnASyntheticImage) {
  // 256 x 192, noise sigma 0.1: the noisy image is at 19.98 dB. The bounds
  // are the figures the methods gave when they were written (33.10, 33.11,
  // 30.87, 30.84, 28.23 dB) less 0.2 dB; their order is that of the camera
  // image (README).
  const int rows = 256, cols = 192;
  const Vec clean = clean_image(rows, cols);
  const Vec y = noisy_image(clean, 0.1, 1);
  struct Case {
    image_denoise_options o;
    double at_least;
  };
  image_denoise_options clamped;
  clamped.range = korvane::value_range{0.0, 1.0};
  const Case cases[] = {
      {image_denoise_options{}, 32.9},
      {clamped, 32.9},
      {options(image_method::bayesshrink, M::modwt), 30.67},
      {options(image_method::bayesshrink, M::dwt, std::nullopt, R::soft, 4), 30.64},
      {options(image_method::bayesshrink, M::dwt), 28.03},
  };
  for (const Case& c : cases)
    EXPECT_GE(psnr(korvane::denoise_image(y, rows, cols, c.o), clean), c.at_least) << describe(c.o);
}

// ---- colour images -------------------------------------------------------------------

// A colour test image (rows x cols x 3, interleaved): the three channels
// share most of their structure, as in a photograph.
Vec colour_image(int rows, int cols) {
  const Vec g = clean_image(rows, cols);
  Vec x(g.size() * 3);
  for (std::size_t i = 0; i < g.size(); ++i) {
    x[3 * i] = 0.9 * g[i] + 0.05;
    x[3 * i + 1] = 0.8 * g[i] + 0.1 * std::sin(0.01 * static_cast<double>(i));
    x[3 * i + 2] = 0.7 * g[i] + 0.2;
  }
  return x;
}

Vec plane(const Vec& x, int channels, int ch) {
  Vec p(x.size() / static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = x[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)];
  return p;
}

double mse(const Vec& a, const Vec& b) {
  double e = 0;
  for (std::size_t i = 0; i < a.size(); ++i) e += (a[i] - b[i]) * (a[i] - b[i]);
  return e / static_cast<double>(a.size());
}

TEST(Denoise2Levels, TheLevelsTheDefaultTakesAreTold) {
  // A flat noisy image of 128 x 128: 5 levels (its approximation at 4
  // would keep noise of sigma / 16; a sixth level's bands would hold too
  // few block means to tell), the same as asking for 5; an image of edges
  // keeps 4; levels given are the levels.
  const int n = 128;
  std::mt19937_64 gen(4);
  std::normal_distribution<double> noise(0.0, 0.1);
  Vec flat(static_cast<std::size_t>(n * n)), edges(flat.size());
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      flat[static_cast<std::size_t>(i * n + k)] = 0.5 + noise(gen);
      edges[static_cast<std::size_t>(i * n + k)] = ((i / 12 + k / 20) % 3) * 0.3 + noise(gen);
    }
  EXPECT_EQ(korvane::image_denoise_levels(flat, n, n), 5);
  korvane::image_denoise_options five;
  five.levels = 5;
  EXPECT_EQ(korvane::denoise_image(flat, n, n), korvane::denoise_image(flat, n, n, five));
  EXPECT_EQ(korvane::image_denoise_levels(edges, n, n), 4);
  korvane::image_denoise_options three;
  three.levels = 3;
  EXPECT_EQ(korvane::image_denoise_levels(flat, n, n, three), 3);
  korvane::image_denoise_options other;
  other.method = korvane::image_method::bayesshrink;
  EXPECT_EQ(korvane::image_denoise_levels(flat, n, n, other), 4);
}

TEST(Denoise2Colour, GreyAndAlphaChannels) {
  const int rows = 40, cols = 36;
  const Vec grey = noisy_image(clean_image(rows, cols), 0.1, 21);
  // One channel: the grey denoiser itself.
  korvane::color_options one;
  one.channels = 1;
  EXPECT_EQ(korvane::denoise_color_image(grey, rows, cols, one), korvane::denoise_image(grey, rows, cols));
  // Grey + alpha: the grey channel as alone, the alpha values as they came.
  Vec ga(grey.size() * 2);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    ga[2 * i] = grey[i];
    ga[2 * i + 1] = 0.1 + 0.8 * static_cast<double>(i % 7) / 7.0 + 0.05 * grey[i];
  }
  korvane::color_options two;
  two.channels = 2;
  image_denoise_options o;
  o.range = korvane::value_range{0.0, 0.5};  // clamps the grey channel, not alpha
  const Vec out = korvane::denoise_color_image(ga, rows, cols, two, o);
  EXPECT_EQ(plane(out, 2, 0), korvane::denoise_image(grey, rows, cols, o));
  EXPECT_EQ(plane(out, 2, 1), plane(ga, 2, 1));
}

TEST(Denoise2Colour, LayoutsAgreeAndAlphaIsKept) {
  const int rows = 33, cols = 30;
  const Vec rgb = colour_image(rows, cols);
  const std::size_t n = size_of(rows, cols);
  Vec rgba(n * 4), planar(n * 4);
  std::mt19937_64 gen(5);
  std::normal_distribution<double> noise(0.0, 0.1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t ch = 0; ch < 3; ++ch) rgba[4 * i + ch] = rgb[3 * i + ch] + noise(gen);
    rgba[4 * i + 3] = static_cast<double>(i % 5) / 4.0;
    for (std::size_t ch = 0; ch < 4; ++ch) planar[ch * n + i] = rgba[4 * i + ch];
  }
  for (const korvane::color_transform t :
       {korvane::color_transform::opponent, korvane::color_transform::ycbcr, korvane::color_transform::none}) {
    korvane::color_options c;
    c.channels = 4;
    c.transform = t;
    const Vec a = korvane::denoise_color_image(rgba, rows, cols, c);
    c.layout = korvane::channel_layout::planar;
    Vec b = planar;
    korvane::denoise_color_image(b, rows, cols, c, {}, b);  // in place
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t ch = 0; ch < 4; ++ch) ASSERT_EQ(a[4 * i + ch], b[ch * n + i]) << i << " " << ch;
      ASSERT_EQ(a[4 * i + 3], rgba[4 * i + 3]);
    }
  }
}

TEST(Denoise2Colour, NoTransformIsEachChannelAloneAndTheOpponentOneWins) {
  const int rows = 64, cols = 64;
  const Vec clean = colour_image(rows, cols);
  Vec x = clean;
  std::mt19937_64 gen(8);
  std::normal_distribution<double> noise(0.0, 0.1);
  for (double& v : x) v += noise(gen);
  image_denoise_options o;
  o.sigma = 0.1;
  korvane::color_options c;
  c.transform = korvane::color_transform::none;
  const Vec none = korvane::denoise_color_image(x, rows, cols, c, o);
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_EQ(plane(none, 3, ch), korvane::denoise_image(plane(x, 3, ch), rows, cols, o)) << ch;
  // With the noise estimated, the decorrelated channels beat the channels alone.
  const Vec opponent = korvane::denoise_color_image(x, rows, cols);
  c.transform = korvane::color_transform::none;
  const Vec alone = korvane::denoise_color_image(x, rows, cols, c);
  EXPECT_LT(mse(opponent, clean), 0.85 * mse(alone, clean));
  EXPECT_LT(mse(opponent, clean), 0.2 * mse(x, clean));
  // The C record gives what the C++ call gives.
  denoise2_rec* obj = denoise2_init(rows, cols, 0, nullptr);
  Vec out(x.size());
  denoise2_color(obj, 3, "interleaved", nullptr, x.data(), out.data());
  denoise2_free(obj);
  EXPECT_EQ(out, opponent);
}

// ---- volumes -------------------------------------------------------------------------

// A 24 x 20 x 28 phantom: a ball and a box on a ramp, with noise of 0.1.
Vec phantom(int d, int r, int c, bool clean_only, Vec* clean = nullptr) {
  Vec x(static_cast<std::size_t>(d * r * c));
  std::mt19937_64 gen(12);
  std::normal_distribution<double> noise(0.0, 0.1);
  if (clean) clean->resize(x.size());
  for (int p = 0; p < d; ++p)
    for (int i = 0; i < r; ++i)
      for (int k = 0; k < c; ++k) {
        const double u = (p + 0.5) / d - 0.5, v = (i + 0.5) / r - 0.5, w = (k + 0.5) / c - 0.5;
        double value = 0.2 + 0.2 * w;
        if (u * u + v * v + w * w < 0.09) value = 0.8;
        if (std::abs(u - 0.2) < 0.15 && std::abs(v + 0.2) < 0.1) value = 0.5;
        const std::size_t at = static_cast<std::size_t>((p * r + i) * c + k);
        if (clean) (*clean)[at] = value;
        x[at] = clean_only ? value : value + noise(gen);
      }
  return x;
}

TEST(Denoise3Volume, BeatsTheNoisyVolumeAndKeepsANoiselessOne) {
  const int d = 24, r = 20, c = 28;
  Vec clean;
  const Vec x = phantom(d, r, c, false, &clean);
  const double sigma = korvane::estimate_volume_noise(x, d, r, c);
  EXPECT_NEAR(sigma, 0.1, 0.012);
  // The default (the decimated path over 2 shifts) and the maximal-overlap
  // path, the better of the two.
  const Vec out = korvane::denoise_volume(x, d, r, c);
  EXPECT_LT(mse(out, clean), 0.2 * mse(x, clean));
  korvane::volume_denoise_options overlap;
  overlap.maximal_overlap = true;
  EXPECT_LT(mse(korvane::denoise_volume(x, d, r, c, overlap), clean), 0.15 * mse(x, clean));
  // In place gives the same values; a known sigma of 0 keeps the volume.
  Vec in_place = x;
  korvane::denoise_volume(in_place, d, r, c, {}, in_place);
  EXPECT_EQ(in_place, out);
  korvane::volume_denoise_options zero;
  zero.sigma = 0.0;
  EXPECT_LT(max_difference(korvane::denoise_volume(x, d, r, c, zero), x), 1e-12);
  // A constant volume stays itself; the range clamps.
  const Vec flat(static_cast<std::size_t>(d * r * c), 0.25);
  EXPECT_LT(max_difference(korvane::denoise_volume(flat, d, r, c), flat), 1e-15);
  korvane::volume_denoise_options clamp;
  clamp.range = korvane::value_range{0.3, 0.6};
  for (const double v : korvane::denoise_volume(x, d, r, c, clamp)) ASSERT_TRUE(v >= 0.3 && v <= 0.6);
}

TEST(Denoise3Volume, TheDecimatedPathIsTheMeanOfItsShiftedEstimates) {
  const int d = 16, r = 8, c = 24;
  Vec clean;
  const Vec x = phantom(d, r, c, false, &clean);
  korvane::volume_denoise_options o;
  o.maximal_overlap = false;
  o.shifts = 1;
  const Vec one = korvane::denoise_volume(x, d, r, c, o);
  EXPECT_LT(mse(one, clean), 0.3 * mse(x, clean));
  o.shifts = 2;
  const Vec spun = korvane::denoise_volume(x, d, r, c, o);
  EXPECT_LT(mse(spun, clean), mse(one, clean));
}

TEST(Denoise3Volume, SidesThatTheLevelsDoNotDivideAreMirroredOut) {
  // A side 2^3 does not divide (odd, or 20 = 4 x 5) is extended by its
  // mirror image to the next multiple of 8, the decimated path runs at 3
  // levels with the volume's own noise level, and the result is cut back.
  struct Case {
    int d, r, c;
    bool diagonal;
  };
  const Case cases[] = {{16, 8, 23, true}, {12, 20, 9, false}, {9, 9, 9, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.d << " x " << t.r << " x " << t.c);
    const Vec x = phantom(t.d, t.r, t.c, false);
    auto up = [](int side) { return (side + 7) / 8 * 8; };
    const int D = up(t.d), R = up(t.r), C = up(t.c);
    auto mirror = [](int i, int side) { return i < side ? i : 2 * side - 1 - i; };
    Vec big(static_cast<std::size_t>(D * R * C));
    for (int p = 0; p < D; ++p)
      for (int i = 0; i < R; ++i)
        for (int k = 0; k < C; ++k)
          big[static_cast<std::size_t>((p * R + i) * C + k)] =
              x[static_cast<std::size_t>((mirror(p, t.d) * t.r + mirror(i, t.r)) * t.c + mirror(k, t.c))];
    korvane::volume_denoise_options o;
    o.diagonal_shifts = t.diagonal;
    korvane::volume_denoise_options inner = o;
    inner.levels = 3;
    inner.sigma = korvane::estimate_volume_noise(x, t.d, t.r, t.c);
    const Vec whole = korvane::denoise_volume(big, D, R, C, inner);
    Vec expected(x.size());
    for (int p = 0; p < t.d; ++p)
      for (int i = 0; i < t.r; ++i)
        for (int k = 0; k < t.c; ++k)
          expected[static_cast<std::size_t>((p * t.r + i) * t.c + k)] =
              whole[static_cast<std::size_t>((p * R + i) * C + k)];
    EXPECT_EQ(korvane::denoise_volume(x, t.d, t.r, t.c, o), expected);
    Vec in_place = x;
    korvane::denoise_volume(in_place, t.d, t.r, t.c, o, in_place);
    EXPECT_EQ(in_place, expected);
  }
}

// One estimate of the decimated path written plainly: the orthonormal 3-D
// Haar transform level by level on its 2 x 2 x 2 blocks, each band's
// BayesShrink soft threshold for the pilot, then the Wiener gain from the
// pilot's coefficients.
Vec decimated_reference(const Vec& x, int d, int r, int c, int J, double sigma) {
  auto at = [&](int p, int i, int k) { return static_cast<std::size_t>((p * r + i) * c + k); };
  auto level = [&](Vec& v, int j, bool inverse) {  // the box of level j's input
    const int hd = (d >> j), hr = (r >> j), hc = (c >> j);
    Vec out = v;
    if (!inverse)
      for (int P = 0; P < hd; ++P)
        for (int I = 0; I < hr; ++I)
          for (int K = 0; K < hc; ++K)
            for (int b = 0; b < 8; ++b) {
              double sum = 0.0;
              for (int e = 0; e < 8; ++e) {
                const double sign = __builtin_popcount(static_cast<unsigned>(b & e)) & 1 ? -1.0 : 1.0;
                sum += sign * v[at(2 * P + (e >> 2), 2 * I + ((e >> 1) & 1), 2 * K + (e & 1))];
              }
              out[at(P + (b & 4 ? hd : 0), I + (b & 2 ? hr : 0), K + (b & 1 ? hc : 0))] = sum / std::sqrt(8.0);
            }
    if (inverse)
      for (int P = 0; P < hd; ++P)
        for (int I = 0; I < hr; ++I)
          for (int K = 0; K < hc; ++K)
            for (int e = 0; e < 8; ++e) {
              double sum = 0.0;
              for (int b = 0; b < 8; ++b) {
                const double sign = __builtin_popcount(static_cast<unsigned>(b & e)) & 1 ? -1.0 : 1.0;
                sum += sign * v[at(P + (b & 4 ? hd : 0), I + (b & 2 ? hr : 0), K + (b & 1 ? hc : 0))];
              }
              out[at(2 * P + (e >> 2), 2 * I + ((e >> 1) & 1), 2 * K + (e & 1))] = sum / std::sqrt(8.0);
            }
    v = out;
  };
  auto forward = [&](Vec v) { for (int j = 1; j <= J; ++j) level(v, j, false); return v; };
  auto inverse = [&](Vec v) { for (int j = J; j >= 1; --j) level(v, j, true); return v; };
  // f(level, band, index) over every detail coefficient.
  auto details = [&](auto&& f) {
    for (int j = 1; j <= J; ++j)
      for (int b = 1; b < 8; ++b)
        for (int P = 0; P < (d >> j); ++P)
          for (int I = 0; I < (r >> j); ++I)
            for (int K = 0; K < (c >> j); ++K)
              f(j, b, at(P + (b & 4 ? d >> j : 0), I + (b & 2 ? r >> j : 0), K + (b & 1 ? c >> j : 0)));
  };
  Vec w = forward(x);
  std::vector<double> ss(static_cast<std::size_t>(8 * (J + 1)), 0.0), n(ss.size(), 0.0);
  details([&](int j, int b, std::size_t i) { ss[8 * j + b] += w[i] * w[i]; n[8 * j + b] += 1; });
  Vec pilot = w;
  details([&](int j, int b, std::size_t i) {
    const double excess = ss[8 * j + b] / n[8 * j + b] - sigma * sigma;
    const double T = excess > 0 ? sigma * sigma / std::sqrt(excess) : INFINITY;
    pilot[i] = std::copysign(std::max(std::fabs(pilot[i]) - T, 0.0), pilot[i]);
  });
  const Vec q = forward(inverse(pilot));
  details([&](int, int, std::size_t i) { w[i] *= q[i] * q[i] / (q[i] * q[i] + sigma * sigma); });
  return inverse(w);
}

// x[(p - a) mod d][(i - b) mod r][(k - e) mod c], or back.
Vec moved(const Vec& x, int d, int r, int c, int a, int b, int e, bool back) {
  Vec y(x.size());
  const int s = back ? -1 : 1;
  for (int p = 0; p < d; ++p)
    for (int i = 0; i < r; ++i)
      for (int k = 0; k < c; ++k)
        y[static_cast<std::size_t>((p * r + i) * c + k)] =
            x[static_cast<std::size_t>(((((p - s * a) % d + d) % d) * r + ((i - s * b) % r + r) % r) * c +
                                       ((k - s * e) % c + c) % c)];
  return y;
}

TEST(Denoise3Volume, TheDecimatedEstimateAndItsShiftsAgainstAPlainReference) {
  struct Case {
    int d, r, c, levels, shifts;
    bool diagonal;
  };
  const Case cases[] = {{16, 8, 24, 0, 1, false}, {8, 16, 8, 1, 1, false}, {16, 8, 24, 2, 2, false},
                        {8, 8, 16, 0, 3, false},  {16, 8, 24, 0, 2, true}, {8, 16, 8, 3, 3, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.d << " x " << t.r << " x " << t.c << ", shifts " << t.shifts
                                    << (t.diagonal ? " diagonal" : ""));
    const Vec x = phantom(t.d, t.r, t.c, false);
    korvane::volume_denoise_options o;
    o.maximal_overlap = false;
    o.shifts = t.shifts;
    o.levels = t.levels;
    o.diagonal_shifts = t.diagonal;
    o.sigma = 0.1;
    const int J = t.levels ? t.levels : 3;
    Vec mean(x.size(), 0.0);
    int count = 0;
    for (int a = 0; a < t.shifts; ++a)
      for (int b = 0; b < t.shifts; ++b)
        for (int e = 0; e < t.shifts; ++e) {
          if (t.diagonal && (a != b || b != e)) continue;
          const Vec est = decimated_reference(moved(x, t.d, t.r, t.c, a, b, e, false), t.d, t.r, t.c, J, 0.1);
          const Vec back = moved(est, t.d, t.r, t.c, a, b, e, true);
          for (std::size_t i = 0; i < x.size(); ++i) mean[i] += back[i];
          ++count;
        }
    for (double& v : mean) v /= count;
    EXPECT_LT(max_difference(korvane::denoise_volume(x, t.d, t.r, t.c, o), mean), 1e-12);
    // In place alike.
    Vec in_place = x;
    korvane::denoise_volume(in_place, t.d, t.r, t.c, o, in_place);
    EXPECT_LT(max_difference(in_place, mean), 1e-12);
  }
}

TEST(Denoise3Volume, TheCRecordGivesTheLibrarysResults) {
  // Each setting through denoise3_rec against the same through the C++ interface.
  struct Case {
    const char* method;
    int shifts, diagonal, levels;
    double sigma, low, high;
  };
  const Case cases[] = {{"modwt", 2, 0, 0, -1.0, -HUGE_VAL, HUGE_VAL},
                        {"dwt", 2, 0, 0, -1.0, -HUGE_VAL, HUGE_VAL},
                        {"dwt", 3, 1, 2, 0.08, 0.2, 0.7},
                        {"modwt", 2, 0, 2, 0.1, 0.0, 1.0}};
  const int d = 16, r = 8, c = 24;
  const Vec x = phantom(d, r, c, false);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.method);
    denoise3_rec* obj = denoise3_init(d, r, c, t.levels);
    ASSERT_NE(obj, nullptr);
    setDenoise3WTMethod(obj, t.method);
    setDenoise3Shifts(obj, t.shifts, t.diagonal);
    setDenoise3Sigma(obj, t.sigma);
    setDenoise3Range(obj, t.low, t.high);
    Vec out(x.size());
    denoise3(obj, x.data(), out.data());
    korvane::volume_denoise_options o;
    o.maximal_overlap = std::string(t.method) == "modwt";
    o.shifts = t.shifts;
    o.diagonal_shifts = t.diagonal != 0;
    o.levels = t.levels;
    if (t.sigma >= 0) o.sigma = t.sigma;
    if (std::isfinite(t.low)) o.range = korvane::value_range{t.low, t.high};
    EXPECT_EQ(out, korvane::denoise_volume(x, d, r, c, o));
    // In place alike; the record's noise estimate is the library's.
    Vec in_place = x;
    denoise3(obj, in_place.data(), in_place.data());
    EXPECT_EQ(in_place, out);
    EXPECT_EQ(denoise3_noise(obj, x.data()), korvane::estimate_volume_noise(x, d, r, c));
    denoise3_free(obj);
  }
  // Untouched, the record and the C++ defaults are one setting: the
  // decimated transform over the 2 shifts along the diagonal.
  denoise3_rec* fresh = denoise3_init(d, r, c, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->transform_method, "dwt");
  Vec by_record(x.size());
  denoise3(fresh, x.data(), by_record.data());
  denoise3_free(fresh);
  korvane::volume_denoise_options diagonal;
  diagonal.maximal_overlap = false;
  diagonal.shifts = 2;
  diagonal.diagonal_shifts = true;
  const Vec expected = korvane::denoise_volume(x, d, r, c, diagonal);
  EXPECT_EQ(by_record, expected);
  EXPECT_EQ(korvane::denoise_volume(x, d, r, c), expected);
  // Under an installed handler a refusal leaves the output as it was and
  // the record's fields unchanged.
  korvane_refusal_handler* before = korvane_set_refusal_handler([](const char*, int) {});
  EXPECT_EQ(denoise3_init(0, 4, 4, 0), nullptr);
  denoise3_rec* obj = denoise3_init(d, r, c, 0);
  setDenoise3WTMethod(obj, "swt");
  EXPECT_STREQ(obj->transform_method, "dwt");
  setDenoise3Shifts(obj, 99, 0);
  EXPECT_EQ(obj->shifts, 2);
  EXPECT_EQ(obj->diagonal_shifts, 1);
  Vec out(x.size(), 7.0);
  obj->levels = 9;
  denoise3(obj, x.data(), out.data());
  EXPECT_EQ(out, Vec(x.size(), 7.0));
  EXPECT_TRUE(std::isnan(denoise3_noise(obj, x.data())));
  denoise3_free(obj);
  korvane_set_refusal_handler(before);
}

TEST(Denoise3Volume, Refusals) {
  const Vec x(60, 1.0);
  auto text_of = [](auto&& f) {
    try {
      f();
    } catch (const korvane::refusal& e) {
      return std::string(e.what());
    }
    return std::string("no refusal");
  };
  EXPECT_EQ(text_of([&] { korvane::denoise_volume(x, 3, 4, 6); }),
            "denoise_volume: 60 values were given, 72 are needed");
  korvane::volume_denoise_options o;
  o.levels = 3;
  EXPECT_EQ(text_of([&] { korvane::denoise_volume(x, 3, 4, 5, o); }),
            "denoise_volume: a 3 x 4 x 5 volume takes 1 to 1 levels (0: the default), got 3");
  EXPECT_EQ(text_of([&] { korvane::denoise_volume(x, 0, 4, 5); }),
            "denoise_volume: the volume must have at least 1 x 1 x 1 values, got 0 x 4 x 5");
  o.levels = 0;
  o.shifts = 0;
  EXPECT_EQ(text_of([&] { korvane::denoise_volume(x, 3, 4, 5, o); }),
            "denoise_volume: a 3 x 4 x 5 volume takes 1 to 3 shifts per axis, got 0");
  EXPECT_EQ(text_of([&] { korvane::estimate_volume_noise(x, 1, 6, 10); }),
            "estimate_volume_noise: a 1 x 6 x 10 volume holds no 2 x 2 x 2 block to estimate the noise level from; "
            "give the noise level");
}

}  // namespace

// The guard's report: the overload with it gives what denoise_image gives;
// it fires on a fine diagonal grating at low noise (the estimate there loses
// to the noisy image), says so with the risks it compared, scales with the
// image (squares beyond 2^960 included), and applies to the default only.
TEST(Denoise2Guard, TheReportOverloadAndWhereItFires) {
  const int rows = 96, cols = 80;
  std::mt19937_64 gen(31);
  std::normal_distribution<double> noise(0.0, 0.02);
  Vec grating(rows * cols), smooth(rows * cols);
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      grating[i * cols + k] = 0.5 + 0.4 * std::cos(0.9 * 3.14159265358979 * (i + k) / std::sqrt(2.0)) + noise(gen);
      smooth[i * cols + k] = 0.2 * std::sin(0.04 * i + 0.03 * k) + noise(gen);
    }
  struct Case {
    const char* name;
    const Vec* image;
    M transform;
    bool checked, fired;
  };
  const Case cases[] = {{"grating", &grating, M::modwt, true, true},
                        {"smooth", &smooth, M::modwt, true, false},
                        {"grating over dwt", &grating, M::dwt, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_denoise_options o;
    o.transform = c.transform;
    // On the grating, a noise level 3x the true one: the estimate alone loses.
    if (c.image == &grating) o.sigma = 0.06;
    korvane::image_guard_report g;
    Vec out(c.image->size());
    korvane::denoise_image(*c.image, rows, cols, o, out, g);
    EXPECT_EQ(out, korvane::denoise_image(*c.image, rows, cols, o));
    EXPECT_EQ(g.checked, c.checked);
    EXPECT_EQ(g.fired, c.fired);
    if (c.fired) {
      EXPECT_GT(g.estimate_risk, g.noisy_risk);
      EXPECT_GT(g.weight, 0.0);
      EXPECT_LT(g.weight, 1.0);
      // The same image times 2^500: the same decision, the risks times 2^1000.
      Vec big(*c.image), big_out(big.size());
      for (double& v : big) v = std::ldexp(v, 500);
      korvane::image_guard_report h;
      image_denoise_options ob = o;
      if (ob.sigma) ob.sigma = std::ldexp(*ob.sigma, 500);
      korvane::denoise_image(big, rows, cols, ob, big_out, h);
      EXPECT_TRUE(h.fired);
      EXPECT_NEAR(h.weight, g.weight, 1e-12);
      EXPECT_NEAR(std::ldexp(h.noisy_risk, -1000), g.noisy_risk, 1e-12 * g.noisy_risk);
      for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(std::ldexp(big_out[i], -500), out[i], 1e-12);
    } else {
      EXPECT_EQ(g.weight, 1.0);
    }
  }
}

// The pieces of image denoising: the BayesShrink threshold and the block
// thresholds on hand-computed blocks, the noise estimate on a hand-computed
// grid, the noise factors of the subbands against the transforms' own
// impulse responses, and the fused two-tap path against the general
// transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "denoise/image_dct_stage.hpp"
#include "denoise/image_shrinkage.hpp"
#include "kernels/threshold_formulas.hpp"
#include "numeric_checks.hpp"
#include "transforms/transform_2d.hpp"
#include "transforms/transform_steps.hpp"
#include "wavelets/filter_bank.hpp"

namespace {

using namespace korvane::detail;
using Vec = std::vector<double>;
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(BayesThreshold, HandComputedBlock) {
  // Mean square 40 / 8 = 5; with sigma 1, sigma_x = sqrt(5 - 1) = 2, T = 1 / 2.
  const Vec block = {4, -2, 2, 0, -2, 2, 2, 2};
  double sum_sq = 0;
  for (double v : block) sum_sq += v * v;
  EXPECT_DOUBLE_EQ(bayes_threshold(1.0, sum_sq / 8), 0.5);
  Vec work;
  EXPECT_DOUBLE_EQ(block_threshold(ImageMethod::bayesshrink, block, 1.0, sum_sq, 64, work), 0.5);
  // Sigma 2: sigma_x = sqrt(5 - 4) = 1, T = 4.
  EXPECT_DOUBLE_EQ(bayes_threshold(2.0, 5.0), 4.0);
}

TEST(BayesThreshold, EdgeCases) {
  EXPECT_EQ(bayes_threshold(0.0, 3.0), 0.0);   // no noise: keep every value
  EXPECT_EQ(bayes_threshold(0.0, 0.0), 0.0);
  EXPECT_EQ(bayes_threshold(1.0, 1.0), inf);   // all noise: zero the block
  EXPECT_EQ(bayes_threshold(1.0, 0.25), inf);
  EXPECT_EQ(bayes_threshold(1.0, inf), 0.0);
  EXPECT_TRUE(std::isnan(bayes_threshold(1.0, std::nan(""))));
}

TEST(BlockThreshold, UniversalAndSure) {
  Vec work;
  const Vec block(16, 0.1);
  // sqrt(2 ln N) s with N pixels, whatever the block holds.
  EXPECT_DOUBLE_EQ(block_threshold(ImageMethod::visushrink, block, 0.5, 0.0, 100, work),
                   0.5 * std::sqrt(2.0 * std::log(100.0)));
  // A sparse block (its energy below the SURE rule's test) takes the
  // universal threshold of its own length: sqrt(2 ln 16) s.
  EXPECT_DOUBLE_EQ(block_threshold(ImageMethod::sureshrink, block, 0.5, 0.0, 100, work),
                   0.5 * std::sqrt(2.0 * std::log(16.0)));
}

TEST(ImageNoise, HandComputedDiagonalOfTheCompleteBlocks) {
  // A 5 x 5 grid: its four complete 2 x 2 blocks have diagonal values
  // d = (x00 - x01 - x10 + x11) / 2 of 1, -2, 3 and 0.5; the last row and
  // column belong to no block and do not count.
  Vec x(25, 7.0);
  auto at = [&](int i, int k) -> double& { return x[static_cast<std::size_t>(5 * i + k)]; };
  at(0, 0) += 2.0;   // block (0, 0): d = 1
  at(1, 3) -= 4.0;   // block (0, 1): d = -2
  at(3, 1) += 6.0;   // block (1, 0): d = 3
  at(2, 2) += 1.0;   // block (1, 1): d = 0.5
  for (int k = 0; k < 5; ++k) at(4, k) = 100.0 * k;
  for (int i = 0; i < 5; ++i) at(i, 4) = -50.0 * i;
  // median(0.5, 1, 2, 3) = 1.5
  EXPECT_DOUBLE_EQ(estimate_image_noise_diagonal(x.data(), 5, 5), 1.5 / 0.6745);
}

TEST(ImageNoise, FactorsAreTheEnergiesOfTheImpulseResponses) {
  // For the periodic undecimated transforms, the blocks of a unit impulse
  // are the level filters themselves: their energy is the noise variance
  // factor of the block.
  const int side = 64, J = 3;
  Vec delta(static_cast<std::size_t>(side * side), 0.0);
  delta[static_cast<std::size_t>(side * 20 + 30)] = 1.0;
  for (const char* name : {"haar", "sym4", "bior2.2", "rbio3.3"})
    for (const Method m : {Method::swt, Method::modwt}) {
      const FilterBank fb(find_wavelet(name));
      Transform2D t(fb, m, side, side, J);
      Vec c(static_cast<std::size_t>(t.output_length()));
      t.forward(delta.data(), c.data());
      const Vec factors = subband_noise_factors(fb, m, J);
      for (int j = 1; j <= J; ++j)
        for (int k = 0; k < 3; ++k) {
          GridShape shape;
          const std::size_t off = t.block_offset(j, static_cast<Kind>(k + 1), shape);
          double e = 0;
          for (std::size_t i = 0; i < shape.size(); ++i) e += c[off + i] * c[off + i];
          EXPECT_NEAR(factors[static_cast<std::size_t>(3 * (j - 1) + k)], e, 1e-12 * e)
              << name << " " << (m == Method::swt ? "swt" : "modwt") << " level " << j << " kind " << k;
        }
    }
  // Orthogonal wavelets: 1 over dwt and swt, 4^-j over modwt.
  for (const char* name : {"haar", "db4"}) {
    const FilterBank fb(find_wavelet(name));
    for (const Method m : {Method::dwt, Method::swt, Method::modwt}) {
      const Vec f = subband_noise_factors(fb, m, 4);
      for (int j = 1; j <= 4; ++j)
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(f[static_cast<std::size_t>(3 * (j - 1) + k)], m == Method::modwt ? std::pow(4.0, -j) : 1.0,
                      1e-13);
    }
  }
}

Vec test_image(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, 0.1);
  Vec x(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      const double u = static_cast<double>(i) / rows, v = static_cast<double>(k) / cols;
      const double clean = (u - 0.5) * (u - 0.5) + (v - 0.4) * (v - 0.4) < 0.08 ? 0.8 : 0.2 + 0.3 * v;
      x[static_cast<std::size_t>(i * cols + k)] = clean + noise(gen);
    }
  return x;
}

TEST(FusedPath, GivesWhatTheGeneralTransformsGive) {
  struct Case {
    int rows, cols, J;
    Method m;
    Extension e;
  };
  const Case cases[] = {
      {37, 50, 3, Method::modwt, Extension::per}, {64, 48, 4, Method::modwt, Extension::per},
      {37, 50, 3, Method::swt, Extension::per},   {21, 16, 2, Method::modwt, Extension::sym},
      {8, 8, 3, Method::modwt, Extension::per},   {2, 2, 1, Method::swt, Extension::per},
  };
  for (const Case& c : cases) {
    const Vec x = test_image(c.rows, c.cols, 3);
    const FilterBank fb(find_wavelet("haar"));
    for (const ImageMethod method :
         {ImageMethod::bayeswiener, ImageMethod::bayesshrink, ImageMethod::visushrink, ImageMethod::sureshrink})
      for (const Rule rule : {Rule::soft, Rule::hard}) {
        ImageOptions o;
        o.method = method;
        o.rule = rule;
        o.transform = c.m;
        o.ext = c.e;
        o.levels = c.J;
        Vec fused(x.size()), general(x.size());
        denoise_image(x.data(), c.rows, c.cols, fb, o, fused.data());
        o.fused = false;
        denoise_image(x.data(), c.rows, c.cols, fb, o, general.data());
        EXPECT_LT(korvane_test::relative_error(general, fused), 1e-13)
            << c.rows << " x " << c.cols << " method " << name_of(method) << " " << name_of(rule) << " "
            << name_of(c.m) << " " << name_of(c.e);
      }
  }
}

// Textures whose finest diagonal band is full of signal: a one-pixel
// checkerboard, a diagonal grating near the highest frequency, and a sum of
// three fine gratings; and pure noise.
struct Texture {
  const char* name;
  double (*clean)(int i, int k);
};
const Texture kTextures[] = {
    {"noise only", [](int, int) { return 0.5; }},
    {"checkerboard", [](int i, int k) { return (i + k) % 2 ? 0.9 : 0.1; }},
    {"diagonal grating", [](int i, int k) { return 0.5 + 0.4 * std::cos(0.9 * M_PI * (i + k)); }},
    {"three gratings",
     [](int i, int k) {
       return 0.5 + 0.15 * (std::cos(0.85 * M_PI * k) + std::cos(0.9 * M_PI * i) + std::cos(0.95 * M_PI * (i + k)));
     }},
};

Vec texture(const Texture& t, int side, double sigma, unsigned seed, Vec* clean) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  Vec x(static_cast<std::size_t>(side * side));
  if (clean) clean->resize(x.size());
  for (int i = 0; i < side; ++i)
    for (int k = 0; k < side; ++k) {
      const double c = t.clean(i, k);
      if (clean) (*clean)[static_cast<std::size_t>(i * side + k)] = c;
      x[static_cast<std::size_t>(i * side + k)] = c + noise(gen);
    }
  return x;
}

double mean_square_error(const Vec& a, const Vec& b) {
  double e = 0;
  for (std::size_t i = 0; i < a.size(); ++i) e += (a[i] - b[i]) * (a[i] - b[i]);
  return e / static_cast<double>(a.size());
}

TEST(ImageNoise, SurvivesATextureThatFillsTheFinestDiagonalBand) {
  // With noise of deviation 0.05 the diagonal grating still leaks into
  // every node by a few percent; the others leave one node free.
  const double sigma = 0.05;
  for (const Texture& t : kTextures) {
    const Vec x = texture(t, 256, sigma, 5, nullptr);
    const double est = estimate_image_noise(x.data(), 256, 256);
    EXPECT_NEAR(est / sigma, 1.0, 0.08) << t.name << " " << est / sigma;
    if (std::string(t.name) != "noise only") {
      // The single diagonal band takes the texture for noise.
      EXPECT_GT(estimate_image_noise_diagonal(x.data(), 256, 256) / sigma, 2.5) << t.name;
    }
  }
  // Below 32 x 32 the level-2 nodes are too small and only H, V, D count:
  // a 16 x 16 checkerboard without noise has H = V = 0.
  const Vec small = texture(kTextures[1], 16, 0.0, 1, nullptr);
  EXPECT_EQ(estimate_image_noise(small.data(), 16, 16), 0.0);
}

TEST(ImageNoise, ReadsTexturesThatFillEveryHaarNode) {
  // An oblique grating near the highest frequency, or a texture of many
  // gratings over a disc of frequencies (as grass or gravel), leaks into all
  // fifteen Haar nodes, which read it several times the noise; the patch
  // covariance and the DCT floor leave it out. Pure noise keeps the Haar
  // reading.
  struct Case {
    const char* name;
    int gratings;  // 0: pure noise
    double angle, frequency, sigma, within;
  };
  const Case cases[] = {
      {"30 degrees, 0.2 cycles/px, sigma 0.01", 1, 30.0, 0.2, 0.01, 0.03},
      {"45 degrees, 0.2 cycles/px, sigma 0.02", 1, 45.0, 0.2, 0.02, 0.03},
      {"30 degrees, 0.4 cycles/px, sigma 0.05", 1, 30.0, 0.4, 0.05, 0.03},
      {"60 gratings below 0.4 cycles/px, sigma 0.01", 60, 0.0, 0.4, 0.01, 0.15},
      {"60 gratings below 0.4 cycles/px, sigma 0.02", 60, 0.0, 0.4, 0.02, 0.15},
      {"pure noise, sigma 0.1", 0, 0.0, 0.0, 0.1, 0.03},
  };
  const int side = 256;
  const double pi = 3.14159265358979;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(0.0, c.sigma);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Wave {
      double fx, fy, phase, amplitude;
    };
    std::vector<Wave> waves;
    if (c.gratings == 1) {
      const double a = c.angle * pi / 180.0;
      waves.push_back({c.frequency * std::cos(a), c.frequency * std::sin(a), 0.0, 0.4});
    }
    for (int j = 0; c.gratings > 1 && j < c.gratings; ++j) {
      const double r = c.frequency * std::sqrt(unit(gen)), a = 2 * pi * unit(gen);
      waves.push_back({r * std::cos(a), r * std::sin(a), 2 * pi * unit(gen), 0.15 / std::sqrt(c.gratings)});
    }
    Vec x(static_cast<std::size_t>(side * side));
    for (int i = 0; i < side; ++i)
      for (int k = 0; k < side; ++k) {
        double v = 0.5;
        for (const Wave& w : waves) v += w.amplitude * std::sin(2 * pi * (w.fx * k + w.fy * i) + w.phase);
        x[static_cast<std::size_t>(i * side + k)] = v + noise(gen);
      }
    const double haar = estimate_image_noise_haar(x.data(), side, side);
    const double est = estimate_image_noise(x.data(), side, side);
    EXPECT_NEAR(est / c.sigma, 1.0, c.within);
    if (c.gratings > 0)
      EXPECT_GT(haar / c.sigma, 1.3);
    else
      EXPECT_EQ(est, haar);
  }
}

// The Haar estimate passes over nodes whose median cannot be the least by
// counting; the value must be the one every node's median gives. Plain
// reference: each of the 15 nodes sorted, its median, the least, the bias
// divided out as the estimate does.
double plain_median_magnitude(Vec v) {
  for (double& c : v) c = std::fabs(c);
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

std::array<Vec, 4> plain_haar(const Vec& x, int rows, int cols) {
  std::array<Vec, 4> b;
  for (int i = 0; i + 1 < rows; i += 2)
    for (int k = 0; k + 1 < cols; k += 2) {
      const auto at = [&](int r, int c) { return x[static_cast<std::size_t>(r * cols + c)]; };
      const double a = at(i, k), bb = at(i, k + 1), c = at(i + 1, k), d = at(i + 1, k + 1);
      b[0].push_back(0.5 * ((a + bb) + (c + d)));
      b[1].push_back(0.5 * ((a + bb) - (c + d)));
      b[2].push_back(0.5 * ((a - bb) + (c - d)));
      b[3].push_back(0.5 * ((d - c) - (bb - a)));
    }
  return b;
}

TEST(ImageNoise, HaarEstimateIsTheLeastOfEveryNodesMedian) {
  struct Case {
    const char* name;
    int rows, cols;
    int kind;  // 0 noise, 1 a vertical grating and noise, 2 steps of few values (ties), 3 zero
  };
  const Case cases[] = {{"noise, even nodes", 128, 128, 0}, {"noise, odd nodes", 70, 86, 0},
                        {"grating", 96, 130, 1},           {"ties", 64, 64, 2},
                        {"zero", 64, 64, 3},               {"no packets", 30, 40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 0.1);
    Vec x(static_cast<std::size_t>(c.rows * c.cols));
    for (int i = 0; i < c.rows; ++i)
      for (int k = 0; k < c.cols; ++k) {
        double& v = x[static_cast<std::size_t>(i * c.cols + k)];
        if (c.kind == 0) v = noise(gen);
        if (c.kind == 1) v = 0.4 * std::cos(2.9 * k) + noise(gen);
        if (c.kind == 2) v = std::round(4.0 * noise(gen)) / 4.0 + ((i / 8 + k / 8) % 2);
      }
    const std::array<Vec, 4> h = plain_haar(x, c.rows, c.cols);
    const int hr = c.rows / 2, hc = c.cols / 2;
    const bool packets = (hr / 2) * (hc / 2) >= 256;
    double least = inf;
    for (int k = 1; k <= 3; ++k) {
      least = std::min(least, plain_median_magnitude(h[static_cast<std::size_t>(k)]) / 0.6745);
      if (!packets) continue;
      for (const Vec& node : plain_haar(h[static_cast<std::size_t>(k)], hr, hc))
        least = std::min(least, plain_median_magnitude(node) / 0.6745);
    }
    const double n = packets ? static_cast<double>((hr / 2) * (hc / 2)) : static_cast<double>(hr * hc);
    const double low = (packets ? 1.629 : 0.846) * 1.166 / std::sqrt(n);
    EXPECT_EQ(estimate_image_noise_haar(x.data(), c.rows, c.cols), least / (1.0 - std::min(low, 0.5)));
  }
}

TEST(ImageDefault, IsNeverWorseThanTheNoisyTexture) {
  const FilterBank fb(find_wavelet("haar"));
  for (const Texture& t : kTextures)
    for (const double sigma : {0.01, 0.05, 0.1}) {
      Vec clean;
      const Vec x = texture(t, 128, sigma, 8, &clean);
      Vec out(x.size());
      denoise_image(x.data(), 128, 128, fb, ImageOptions{}, out.data());
      EXPECT_LT(mean_square_error(out, clean), mean_square_error(x, clean)) << t.name << " sigma " << sigma;
    }
}

TEST(ImageDefault, GoesDeeperOnlyWhereTheImageIsSmoothBelowItsLevels) {
  // After 4 levels the approximation keeps noise of sigma / 16 a pixel: on
  // a flat image that is nearly all the error, and the default goes on to
  // 6 levels. An image with detail at those scales keeps 4, bit for bit.
  const FilterBank fb(find_wavelet("haar"));
  std::mt19937 gen(9);
  std::normal_distribution<double> noise(0.0, 0.1);
  const int n = 256;
  Vec flat(static_cast<std::size_t>(n * n)), tiles(flat.size()), clean_tiles(flat.size());
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      const std::size_t at = static_cast<std::size_t>(i * n + k);
      clean_tiles[at] = 0.3 + 0.4 * ((i / 24 + k / 24) % 2);
      flat[at] = 0.5 + noise(gen);
      tiles[at] = clean_tiles[at] + noise(gen);
    }
  auto run = [&](const Vec& x, int levels) {
    ImageOptions o;
    o.levels = levels;
    Vec out(x.size());
    denoise_image(x.data(), n, n, fb, o, out.data());
    return out;
  };
  const Vec deep = run(flat, 0);
  EXPECT_EQ(deep, run(flat, 6));
  double mse4 = 0.0, mse = 0.0;
  const Vec four = run(flat, 4);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    mse += (deep[i] - 0.5) * (deep[i] - 0.5);
    mse4 += (four[i] - 0.5) * (four[i] - 0.5);
  }
  EXPECT_LT(mse, 0.25 * mse4);
  EXPECT_EQ(run(tiles, 0), run(tiles, 4));
}

TEST(FusedPath, InStripsGivesWhatTheWholeGridGives) {
  struct Case {
    int rows, cols, J, strip;
    Method m;
  };
  // Strips of a few rows with margins of 2 (2^J - 1) rows; the last strip
  // shorter than the others, down to one row.
  const Case cases[] = {
      {97, 40, 3, 30, Method::modwt}, {97, 40, 3, 32, Method::modwt}, {64, 33, 2, 7, Method::swt},
      {120, 24, 4, 50, Method::modwt}, {120, 24, 4, 50, Method::swt},
  };
  const FilterBank fb(find_wavelet("haar"));
  for (const Case& c : cases) {
    const Vec x = test_image(c.rows, c.cols, 4);
    for (const ImageMethod method : {ImageMethod::bayeswiener, ImageMethod::bayesshrink, ImageMethod::visushrink}) {
      ImageOptions o;
      o.method = method;
      o.transform = c.m;
      o.levels = c.J;
      Vec whole(x.size()), strips(x.size());
      denoise_image(x.data(), c.rows, c.cols, fb, o, whole.data());
      o.strip_rows = c.strip;
      denoise_image(x.data(), c.rows, c.cols, fb, o, strips.data());
      EXPECT_LT(korvane_test::relative_error(whole, strips), 1e-13)
          << c.rows << " x " << c.cols << " strips of " << c.strip << " " << name_of(method) << " " << name_of(c.m);
    }
  }
}

}  // namespace

namespace {

double mse(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s / static_cast<double>(a.size());
}

}  // namespace

// A fine diagonal grating at low noise fills the finest bands: the Haar
// bands read it as noise (the patch estimate does not), and with the level
// they read the two-stage estimate loses to the noisy image.
// The guard must then return something at least as close as the noisy image;
// on a smooth image, where it does not fire, the result is the unguarded one
// bit for bit (the colour channels and pages go through the same path).
TEST(ImageGuard, KeepsAFineTextureAtLeastAsGoodAsTheNoisyImage) {
  const int R = 128, C = 128;
  const FilterBank fb(find_wavelet("haar"));
  std::mt19937_64 gen(29);
  std::normal_distribution<double> noise(0.0, 0.02);
  struct Case {
    const char* name;
    double (*f)(int, int);
    bool fires;
  };
  const Case cases[] = {
      {"diagonal grating", [](int i, int k) { return 0.5 + 0.4 * std::cos(0.9 * 3.14159265358979 * (i + k) / std::sqrt(2.0)); }, true},
      {"smooth ramp", [](int i, int k) { return 0.3 + 0.4 * std::sin(0.05 * i) * std::cos(0.03 * k); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> clean(R * C), y(R * C), guarded(R * C), plain(R * C);
    for (int i = 0; i < R; ++i)
      for (int k = 0; k < C; ++k) clean[i * C + k] = c.f(i, k);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = clean[i] + noise(gen);
    ImageOptions o;
    if (c.fires) {
      o.sigma = estimate_image_noise_haar(y.data(), R, C);
      EXPECT_GT(*o.sigma, 0.04);
      EXPECT_NEAR(estimate_image_noise(y.data(), R, C), 0.02, 0.002);
    }
    ImageGuardReport report;
    denoise_image(y.data(), R, C, fb, o, guarded.data(), &report);
    o.guard = false;
    denoise_image(y.data(), R, C, fb, o, plain.data());
    EXPECT_TRUE(report.checked);
    EXPECT_EQ(report.fired, c.fires);
    if (c.fires) {
      EXPECT_GT(mse(plain, clean), mse(y, clean));      // the estimate alone loses
      EXPECT_LT(mse(guarded, clean), 0.5 * mse(plain, clean));
      EXPECT_LT(report.weight, 0.5);
      // With the true noise level the result is at least as good as the
      // noisy image (with the level read too high the risk is too: the
      // guard narrows the loss but need not close it).
      ImageOptions known;
      known.sigma = 0.02;
      std::vector<double> k(R * C);
      denoise_image(y.data(), R, C, fb, known, k.data());
      EXPECT_LE(mse(k, clean), mse(y, clean));
    } else {
      EXPECT_EQ(guarded, plain);
      EXPECT_EQ(report.weight, 1.0);
    }
    // In place (out is the image) gives the same.
    std::vector<double> in_place = y;
    o.guard = true;
    denoise_image(in_place.data(), R, C, fb, o, in_place.data());
    EXPECT_EQ(in_place, guarded);
    // The window stage, when asked, runs only on an estimate the guard kept.
    ImageOptions staged;
    staged.dct_stage = true;
    staged.sigma = o.sigma;
    std::vector<double> st(R * C);
    denoise_image(y.data(), R, C, fb, staged, st.data());
    if (c.fires)
      EXPECT_EQ(st, guarded);
    else
      EXPECT_NE(st, guarded);
  }
}

namespace {

// The window stage written plainly: every 8 x 8 window's DCT by its
// definition, in double precision.
Vec dct_stage_reference(const Vec& y, const Vec& p, int R, int C, double s) {
  const int B = 8;
  double F[8][8];
  for (int v = 0; v < B; ++v)
    for (int r = 0; r < B; ++r) F[v][r] = (v ? std::sqrt(0.25) : std::sqrt(0.125)) * std::cos(M_PI * (2 * r + 1) * v / 16.0);
  Vec num(y.size(), 0.0), den(y.size(), 0.0);
  auto at = [&](int i, int k) { return static_cast<std::size_t>(((i % R) * C) + (k % C)); };
  for (int i = 0; i < R; ++i)
    for (int k = 0; k < C; ++k) {
      double Y[8][8] = {}, P[8][8] = {}, Z[8][8];
      for (int v = 0; v < B; ++v)
        for (int u = 0; u < B; ++u)
          for (int r = 0; r < B; ++r)
            for (int m = 0; m < B; ++m) {
              Y[v][u] += F[v][r] * F[u][m] * y[at(i + r, k + m)];
              P[v][u] += F[v][r] * F[u][m] * p[at(i + r, k + m)];
            }
      double gains = 0.0;
      for (int v = 0; v < B; ++v)
        for (int u = 0; u < B; ++u) {
          const double hard = std::fabs(Y[v][u]) > 2.7 * s ? Y[v][u] : 0.0, c = 0.85 * P[v][u] + 0.15 * hard;
          const double g = v || u ? c * c / (c * c + s * s) : 1.0;
          Z[v][u] = v || u ? Y[v][u] * g : P[0][0];
          gains += g * g;
        }
      for (int r = 0; r < B; ++r)
        for (int m = 0; m < B; ++m) {
          double e = 0.0;
          for (int v = 0; v < B; ++v)
            for (int u = 0; u < B; ++u) e += F[v][r] * F[u][m] * Z[v][u];
          num[at(i + r, k + m)] += e / gains;
          den[at(i + r, k + m)] += 1.0 / gains;
        }
    }
  for (std::size_t i = 0; i < num.size(); ++i) num[i] /= den[i];
  return num;
}

}  // namespace

TEST(ImageDctStage, GivesTheWindowsDefinitionOnEveryShape) {
  // Sides of 8 (every window wraps onto every row), odd sides, a tall and a
  // wide grid; the pilot a smoothed copy of the image.
  const int shapes[][2] = {{8, 8}, {13, 21}, {40, 9}, {9, 33}, {16, 16}};
  for (const auto& sh : shapes) {
    const int R = sh[0], C = sh[1];
    SCOPED_TRACE(testing::Message() << R << " x " << C);
    const Vec y = test_image(R, C, 6);
    Vec p(y.size());
    for (int i = 0; i < R; ++i)
      for (int k = 0; k < C; ++k)
        p[static_cast<std::size_t>(i * C + k)] =
            0.5 * y[static_cast<std::size_t>(i * C + k)] + 0.5 * y[static_cast<std::size_t>(i * C + (k + 1) % C)];
    const double s = 0.3;
    const Vec expected = dct_stage_reference(y, p, R, C, s);
    Vec out(y.size());
    dct_wiener_stage(y.data(), p.data(), R, C, s, out.data());
    EXPECT_LT(korvane_test::relative_error(expected, out), 2e-6);
    // out may be the image or the pilot.
    Vec on_y = y, on_p = p;
    dct_wiener_stage(on_y.data(), p.data(), R, C, s, on_y.data());
    dct_wiener_stage(y.data(), on_p.data(), R, C, s, on_p.data());
    EXPECT_EQ(on_y, out);
    EXPECT_EQ(on_p, out);
  }
}

TEST(ImageDctStage, WhenAskedItIsBetterThanTheTwoStageEstimate) {
  // On a noisy test image the stage brings the estimate closer to the
  // clean image; it is skipped below 8 pixels a side and for the other
  // settings, where asking for it changes nothing.
  const FilterBank fb(find_wavelet("haar"));
  const int R = 96, C = 80;
  // A disc on a ramp (test_image's clean part) with a fine stripe.
  Vec clean(static_cast<std::size_t>(R * C)), x(clean.size());
  std::mt19937_64 gen(4);
  std::normal_distribution<double> noise(0.0, 0.1);
  for (int i = 0; i < R; ++i)
    for (int k = 0; k < C; ++k) {
      const double u = static_cast<double>(i) / R, v = static_cast<double>(k) / C;
      double c = (u - 0.5) * (u - 0.5) + (v - 0.4) * (v - 0.4) < 0.08 ? 0.8 : 0.2 + 0.3 * v;
      if (u > 0.7) c += 0.1 * std::cos(0.6 * M_PI * (i + 2 * k));
      clean[static_cast<std::size_t>(i * C + k)] = c;
      x[static_cast<std::size_t>(i * C + k)] = c + noise(gen);
    }
  ImageOptions o;
  o.sigma = 0.1;
  Vec with(x.size()), without(x.size());
  denoise_image(x.data(), R, C, fb, o, without.data());
  o.dct_stage = true;
  denoise_image(x.data(), R, C, fb, o, with.data());
  EXPECT_LT(mean_square_error(with, clean), 0.95 * mean_square_error(without, clean));
  // In place alike.
  Vec in_place = x;
  denoise_image(in_place.data(), R, C, fb, o, in_place.data());
  EXPECT_EQ(in_place, with);
  struct Skip {
    int rows, cols;
    Method m;
  };
  for (const Skip& k : {Skip{7, 30, Method::modwt}, Skip{30, 7, Method::modwt}, Skip{32, 32, Method::swt}}) {
    const Vec small = test_image(k.rows, k.cols, 2);
    Vec a(small.size()), b(small.size());
    ImageOptions d;
    d.sigma = 0.1;
    d.transform = k.m;
    denoise_image(small.data(), k.rows, k.cols, fb, d, a.data());
    d.dct_stage = true;
    denoise_image(small.data(), k.rows, k.cols, fb, d, b.data());
    EXPECT_EQ(a, b) << k.rows << " x " << k.cols;
  }
}

// The test-signal generator: shapes of the classic signals, the noise it
// adds, and that the committed data files are exactly what it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_signal_gen.hpp"

namespace ts = korvane::test_signals;

namespace {

constexpr std::array<double, 11> positions = {0.10, 0.13, 0.15, 0.23, 0.25, 0.40,
                                              0.44, 0.65, 0.76, 0.78, 0.81};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double sd_of(const std::vector<double>& x) {
  double m = 0;
  for (double v : x) m += v;
  m /= static_cast<double>(x.size());
  double ss = 0;
  for (double v : x) ss += (v - m) * (v - m);
  return std::sqrt(ss / static_cast<double>(x.size()));
}

double measured_snr_db(const std::vector<double>& clean, const std::vector<double>& noisy) {
  std::vector<double> noise(clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) noise[i] = noisy[i] - clean[i];
  return 20.0 * std::log10(sd_of(clean) / sd_of(noise));
}

TEST(TestSignals, NamesAndLengths) {
  for (const char* name : {"blocks", "bumps", "heavisine", "doppler", "pieceregular"}) {
    const auto kind = ts::kind_from_name(name);
    ASSERT_TRUE(kind) << name;
    for (int n : {1, 7, 12, 100, 1027}) EXPECT_EQ(ts::clean(*kind, n).size(), static_cast<std::size_t>(n));
  }
  EXPECT_FALSE(ts::kind_from_name("Blocks"));
  EXPECT_FALSE(ts::kind_from_name("piece-regular"));
}

// Away from the grid points, Blocks is constant between the t_k and jumps by
// exactly h_k at the first sample past t_k; it starts at 0 and the heights
// add up to 0.
TEST(TestSignals, BlocksIsPiecewiseConstantWithJumpsAtThePositions) {
  const std::array<double, 11> heights = {4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2};
  const int n = 2047;  // no t_k falls on the grid
  const auto x = ts::clean(ts::Kind::blocks, n);
  EXPECT_EQ(x[0], 0.0);
  std::size_t k = 0;
  for (int i = 1; i < n; ++i) {
    const double jump = x[i] - x[i - 1];
    const double t = static_cast<double>(i + 1) / n;  // t of x[i]
    if (k < positions.size() && t > positions[k]) {
      EXPECT_NEAR(jump, heights[k], 1e-12) << "at t_k = " << positions[k];
      ++k;
    } else {
      EXPECT_NEAR(jump, 0.0, 1e-12) << "at t = " << t;
    }
  }
  EXPECT_EQ(k, positions.size());
  EXPECT_NEAR(x[n - 1], 0.0, 1e-12);
}

// On a grid that holds the t_k (n = 1000), sign(0) = 0 puts the sample at
// t_k halfway up the step.
TEST(TestSignals, BlocksIsHalfwayUpTheStepAtAGridPosition) {
  const int n = 1000;
  const auto x = ts::clean(ts::Kind::blocks, n);
  for (double p : positions) {
    const int i = static_cast<int>(std::lround(p * n)) - 1;
    EXPECT_NEAR(x[i], 0.5 * (x[i - 1] + x[i + 1]), 1e-12) << "t_k = " << p;
  }
}

TEST(TestSignals, BumpsPeakAtThePositions) {
  const int n = 1000;
  const auto x = ts::clean(ts::Kind::bumps, n);
  for (double v : x) EXPECT_GT(v, 0.0);
  for (double p : positions) {
    const int i = static_cast<int>(std::lround(p * n)) - 1;
    EXPECT_GT(x[i], x[i - 1]) << p;
    EXPECT_GT(x[i], x[i + 1]) << p;
  }
  // The tallest bump, h = 5.1 at 0.78, carries its neighbours' tails.
  EXPECT_GT(x[779], 5.1);
  EXPECT_LT(x[779], 5.1 + 0.2);
}

TEST(TestSignals, HeaviSineAtKnownPoints) {
  const double sin_fifth_pi = std::sqrt((5.0 - std::sqrt(5.0)) / 8.0);  // sin(pi/5)
  const auto x = ts::clean(ts::Kind::heavisine, 10);
  EXPECT_NEAR(x[0], 4.0 * std::sqrt((5.0 + std::sqrt(5.0)) / 8.0) + 1 - 1, 1e-13);  // t = 0.1
  EXPECT_NEAR(x[2], -4.0 * sin_fifth_pi - 1.0, 1e-13);  // t = 0.3: sign(0) = 0
  EXPECT_NEAR(x[4], 0.0 + 0.0 - 2.0, 1e-13);            // t = 0.5
  EXPECT_NEAR(x[7], -4.0 * sin_fifth_pi, 1e-13);        // t = 0.8: past both jumps
  EXPECT_NEAR(x[9], 0.0, 1e-13);                        // t = 1
  const auto y = ts::clean(ts::Kind::heavisine, 8);
  EXPECT_NEAR(y[0], 4.0, 1e-13);  // t = 1/8
}

TEST(TestSignals, DopplerEnvelopeAndZeros) {
  const int n = 100;
  const auto x = ts::clean(ts::Kind::doppler, n);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    EXPECT_LE(std::fabs(x[i - 1]), std::sqrt(t * (1 - t)) + 1e-15);
  }
  EXPECT_NEAR(x[64], 0.0, 1e-13);  // t = 0.65: 1.05 / 0.7 = 3/2, sin(3 pi) = 0
  EXPECT_NEAR(x[99], 0.0, 1e-15);  // t = 1
  EXPECT_NEAR(x[24], 0.0, 1e-13);  // t = 0.25: 1.05 / 0.3 = 7/2
  EXPECT_NEAR(x[78], std::sqrt(0.79 * 0.21), 1e-13);  // t = 0.79: sin(2 pi 1.25) = 1
}

// Piece-Regular before the final negation is zero between the mirrored
// exponential arcs and the plateau and after the rising arc; the arcs mirror
// each other, the plateau sits 25 below the zero level, the tail beyond 5c
// mirrors the head, and the result has mean zero.
TEST(TestSignals, PieceRegularPieces) {
  for (int n : {1024, 1027, 2048}) {
    const auto f = ts::clean(ts::Kind::pieceregular, n);
    auto at = [&](int k) { return f[static_cast<std::size_t>(k - 1)]; };
    const int a = n / 12, b = n / 7, c = n / 5, e = n / 2, g = n / 20;
    const int m = e + 2 * a + 3 * g;
    double sum = 0;
    for (double v : f) sum += v;
    EXPECT_NEAR(sum / n, 0.0, 1e-12) << n;

    const double zero_level = at(e + 2 * a + 1);
    for (int k = e + 2 * a + 1; k <= e + 2 * a + g; ++k) EXPECT_EQ(at(k), zero_level) << n << " " << k;
    for (int k = m + b + 1; k <= 5 * c; ++k) EXPECT_EQ(at(k), zero_level) << n << " " << k;
    for (int k = e + 2 * a + g + 1; k <= m; ++k) EXPECT_EQ(at(k), zero_level + 25.0) << n << " " << k;
    for (int k = 1; k <= a; ++k) EXPECT_EQ(at(e + k), at(e + 2 * a + 1 - k)) << n << " " << k;
    // The arcs fall from -exp(4/a) to -exp(4), seen through the negation.
    EXPECT_NEAR(at(e + a) - zero_level, std::exp(4.0), 1e-9) << n;
    EXPECT_NEAR(at(m + b) - zero_level, 0.0, 1e-9) << n;  // exp(4 b / b) - exp(4)
    const int r = n - 5 * c;
    for (int i = 1; i <= r; ++i) EXPECT_EQ(at(5 * c + i), at(r + 1 - i)) << n << " " << i;
  }
}

TEST(TestSignals, NoiseIsStandardNormal) {
  const int n = 200000;
  const auto z = ts::gaussian_noise(n, 7);
  double sum = 0, ss = 0;
  int within1 = 0, within2 = 0;
  for (double v : z) {
    sum += v;
    ss += v * v;
    within1 += std::fabs(v) < 1.0;
    within2 += std::fabs(v) < 2.0;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(ss / n, 1.0, 0.015);
  EXPECT_NEAR(static_cast<double>(within1) / n, 0.682689, 0.005);
  EXPECT_NEAR(static_cast<double>(within2) / n, 0.954500, 0.003);
}

TEST(TestSignals, SameSeedSameNoise) {
  EXPECT_EQ(ts::gaussian_noise(1001, 5), ts::gaussian_noise(1001, 5));
  EXPECT_NE(ts::gaussian_noise(1001, 5), ts::gaussian_noise(1001, 6));
  const auto longer = ts::gaussian_noise(1001, 5);
  const auto shorter = ts::gaussian_noise(500, 5);
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin()));
}

TEST(TestSignals, NoisyCopyHasTheRequestedSnr) {
  struct Case {
    ts::Kind kind;
    double snr_db;
  };
  for (const Case c : {Case{ts::Kind::pieceregular, 10}, Case{ts::Kind::doppler, 20},
                       Case{ts::Kind::blocks, 0}, Case{ts::Kind::heavisine, -5}}) {
    const auto x = ts::clean(c.kind, 1 << 16);
    const auto y = ts::with_noise(x, c.snr_db, 3);
    // The sample sd of 65536 deviates is within 0.3 % (about 4 sigma): 0.025 dB.
    EXPECT_NEAR(measured_snr_db(x, y), c.snr_db, 0.1) << c.snr_db;
  }
}

std::vector<double> read_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> v;
  for (std::string line; std::getline(in, line);) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

// The committed files are the generator's output, so every platform gets the
// same data; read back, the "%.17g" text gives the same doubles.
TEST(TestSignals, CommittedDataFilesAreTheGeneratorsOutput) {
  const std::string dir = KORVANE_DATA_DIR;
  const auto clean = ts::clean(ts::Kind::pieceregular, 1024);
  const auto noisy = ts::with_noise(clean, 10.0, 1);
  EXPECT_EQ(slurp(dir + "/pieceregular1024.txt"), ts::as_text(clean));
  EXPECT_EQ(slurp(dir + "/PieceRegular10.txt"), ts::as_text(noisy));
  EXPECT_EQ(slurp(dir + "/signal.txt"), ts::as_text(ts::with_noise(ts::clean(ts::Kind::heavisine, 1024), 30.0, 2)));
  EXPECT_EQ(read_values(dir + "/PieceRegular10.txt"), noisy);
  // 1024 deviates: the sd is within about 9 % (4 sigma), 0.8 dB.
  EXPECT_NEAR(measured_snr_db(clean, noisy), 10.0, 0.8);
}

struct GeneratorRun {
  int status;
  std::string out;
};

GeneratorRun run_generator(const std::string& args) {
  const std::string cmd = std::string(KORVANE_BIN_DIR) + "/test_signals " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  GeneratorRun r{-1, {}};
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, got);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

TEST(TestSignals, CommandLine) {
  const std::string dir = KORVANE_DATA_DIR;
  GeneratorRun r = run_generator("pieceregular 1024");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, slurp(dir + "/pieceregular1024.txt"));
  r = run_generator("pieceregular 1024 --snr 10 --seed 1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, slurp(dir + "/PieceRegular10.txt"));
  r = run_generator("--seed 1 --snr 10");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(run_generator("doppler 64 --seed 1 --snr 3").out, ts::as_text(ts::with_noise(ts::clean(ts::Kind::doppler, 64), 3, 1)));
  for (const char* bad : {"", "blocks", "Blocks 10", "blocks 0", "blocks 10x", "blocks 10 --snr",
                          "blocks 10 --snr ten", "blocks 10 --snr inf", "blocks 10 --seed -1",
                          "blocks 10 --frobnicate 3"}) {
    r = run_generator(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
  }
}

}  // namespace

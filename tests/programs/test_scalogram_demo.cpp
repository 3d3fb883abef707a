// scalogram_demo on the bundled NINO3 series, run in a temporary working
// directory: the report line by line, the power table, the reconstruction,
// and the exit statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>

using korvane_test::lines_of;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

// Checks the demo's report line by line against numbers computed here with the same library calls:
// the forward transform fills c, whose fields give the mean, the average and the power table, and
// icwt turns them back into y for the closing lines. The index i walks through the output and each
// section starts where the one before it ended, so a missing line shifts the comparisons after it.
// The other tests vary the data file: longer than needed, absent, or too short.
const std::string demo = std::string(KORVANE_BIN_DIR) + "/scalogram_demo";
const std::string data_file = std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat";

std::vector<double> nino3() {
  std::ifstream in(data_file);
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

std::string format(const char* f, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

TEST(ScalogramDemo, ReportOnTheBundledSeries) {
  TempDir dir;
  dir.copy_in(data_file, "sst_nino3.dat");
  const auto o = run_program(demo, dir.path());
  ASSERT_EQ(o.status, 0) << o.output;
  const auto lines = lines_of(o.output);
  const auto x = nino3();
  ASSERT_EQ(x.size(), 504u);

  // The mean and the first scale as the library gives them.
  cwt_rec* c = cwt_init("morlet", 6.0, 504, 0.25, 44);
  setCWTScales(c, 0.25, 0.25, "pow", 2);
  cwt(c, x.data());
  double abs_sum = 0;
  // Coefficients are stored as pairs, real part then imaginary part, with the 504 pairs of the
  // first scale in front, so this adds up the moduli of that scale alone.
  for (int i = 0; i < 504; ++i) abs_sum += std::hypot(c->coefficients[2 * i], c->coefficients[2 * i + 1]);

  std::size_t i = 0;
  ASSERT_GT(lines.size(), 80u);
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], format(" MEAN %g ", c->signal_mean));
  EXPECT_EQ(lines[i++], "Continuous wavelet transform");
  while (i < lines.size() && lines[i].rfind("  ", 0) == 0) ++i;
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], format(" abs mean %g ", abs_sum / 504));
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], "Let CWT w = w(j, n/2 - 1) where n = 504");
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], "j              Scale          Period         ABS(w)^2        ");

  // 44 rows j = 0 .. 43: scale, period and power at sample 251.
  int peak_row = -1;
  double peak_power = -1, peak_period = 0;
  for (int j = 0; j < 44; ++j, ++i) {
    ASSERT_LT(i, lines.size());
    // Sample n / 2 - 1 = 251 of scale j lies j rows of 504 values further on. For j = 2 that is k
    // = 1259, with its parts at 2518 and 2519.
    const int k = 251 + j * 504;
    const double re = c->coefficients[2 * k], im = c->coefficients[2 * k + 1];
    char row[160];
    std::snprintf(row, sizeof row, "%-15d%-15lf%-15lf%-15lf ", j, c->scales[j], c->periods[j], re * re + im * im);
    EXPECT_EQ(lines[i], row);
    const auto v = numbers_of(lines[i]);
    ASSERT_EQ(v.size(), 4u) << lines[i];
    EXPECT_EQ(v[0], j);
    // The peak is taken from the printed row, so the period test below also covers the text.
    if (v[3] > peak_power) peak_power = v[3], peak_row = j, peak_period = v[2];
  }
  // The El Nino band, periods of 2 to 8 years, holds the largest power.
  EXPECT_GE(peak_period, 2.0) << peak_row;
  EXPECT_LE(peak_period, 8.0) << peak_row;

  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], "");
  EXPECT_EQ(lines[i++], "Signal Reconstruction");
  EXPECT_EQ(lines[i++], "i              Input(i)       Output(i)       ");
  std::vector<double> y(504);
  icwt(c, y.data());
  // Only the last ten samples are listed. n indexes the series while i goes on counting output
  // lines.
  for (int n = 494; n < 504; ++n, ++i) {
    ASSERT_LT(i, lines.size());
    char row[160];
    std::snprintf(row, sizeof row, "%-15d%-15lf%-15lf ", n, x[n], y[n]);
    EXPECT_EQ(lines[i], row);
    const auto v = numbers_of(lines[i]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[2], v[1], 0.01) << lines[i];
  }
  double e = 0, s = 0, r = 0;
  for (int n = 0; n < 504; ++n) e += (y[n] - x[n]) * (y[n] - x[n]), s += x[n] * x[n], r += y[n];
  const std::vector<std::string> tail = {"", format("RMS Error %g ", std::sqrt(e) / std::sqrt(s)), "",
                                         format("Variance %g ", std::sqrt(e / 504)), "",
                                         format("Mean %g ", r / 504)};
  // The three closing lines, each after a blank one, must end the report; the equal count also
  // keeps the loop below within lines.
  ASSERT_EQ(lines.size(), i + tail.size());
  for (const auto& t : tail) EXPECT_EQ(lines[i++], t);
  // e and s are sums over the same 504 samples, so this ratio is a relative error, here below half
  // a percent.
  EXPECT_LT(std::sqrt(e) / std::sqrt(s), 0.005);
  EXPECT_EQ(o.output.back(), '\n');
  cwt_free(c);
}

TEST(ScalogramDemo, UsesOnlyTheFirst504Values) {
  TempDir a, b;
  a.copy_in(data_file, "sst_nino3.dat");
  std::ifstream in(data_file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int i = 0; i < 696; ++i) text += format("%g\n", 10.0 + i);  // 1200 values in all
  b.write("sst_nino3.dat", text);
  const auto oa = run_program(demo, a.path()), ob = run_program(demo, b.path());
  EXPECT_EQ(ob.status, 0);
  EXPECT_EQ(oa.output, ob.output);
}

TEST(ScalogramDemo, MissingFileIsStatus100) {
  TempDir dir;
  const auto o = run_program(demo, dir.path());
  EXPECT_EQ(o.status, 100);
  EXPECT_EQ(o.output, "Cannot Open File");
}

TEST(ScalogramDemo, TooShortASeriesIsRefused) {
  TempDir dir;
  std::string text;
  // A hundred well-formed numbers, so the count is what the demo objects to.
  for (int i = 0; i < 100; ++i) text += format("%g\n", 0.1 * i);
  dir.write("sst_nino3.dat", text);
  const auto o = run_program(demo, dir.path());
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.output, "sst_nino3.dat: holds 100 values, 504 are needed\n");
}

}  // namespace

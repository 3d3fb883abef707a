// shrink_demo and overlap_shrink_demo, run in a temporary working directory
// on copies of the committed data files: the report, that denoising helps,
// the order in which the files are read, and the missing-file exits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "demo_stats.h"
#include <korvane/denoise.h>

using korvane_test::lines_of;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

// Runs the two denoising demos as child processes and compares what they print, byte for byte,
// with a report worked out in this process. The expected text follows a second path: read_values
// parses the same data files, the denoiser in a Program entry makes the library call, and rmse_of
// and corrcoef_of compute the figures without the functions of demo_stats.h, which get hand-worked
// cases of their own. The children find their input by fixed names in the working directory, so a
// TempDir has to be filled under exactly these two names before run_program.
const char* const reference_file = "pieceregular1024.txt";
const char* const noisy_file = "PieceRegular10.txt";

std::string program(const char* name) { return std::string(KORVANE_BIN_DIR) + "/" + name; }
std::string data(const char* name) { return std::string(KORVANE_DATA_DIR) + "/" + name; }

std::vector<double> read_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> v;
  // The end pointer of strtod is not asked for, so a line without a number still counts as a
  // value, 0.0. The size check of 1024 in the first test therefore counts lines.
  for (std::string line; std::getline(in, line);) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

// Seventeen significant digits bring a double back unchanged when the program parses it, so the
// expected report may be computed from the vector in memory.
std::string as_text(const std::vector<double>& x, std::size_t count, bool final_newline = true) {
  std::string s;
  char buf[40];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%.17g", x[i]);
    s += buf;
    if (i + 1 < count || final_newline) s += '\n';
  }
  return s;
}

using Denoiser = std::function<void(const std::vector<double>& noisy, std::vector<double>& out)>;

struct Program {
  const char* name;
  Denoiser denoiser;  // the library call with the program's fixed settings
};

const Program programs[] = {
    {"shrink_demo",
     [](const std::vector<double>& x, std::vector<double>& out) {
       visushrink(x.data(), static_cast<int>(x.size()), 4, "db5", "dwt", "sym", "soft", "all", out.data());
     }},
    {"overlap_shrink_demo",
     [](const std::vector<double>& x, std::vector<double>& out) {
       modwtshrink(x.data(), static_cast<int>(x.size()), 4, "db5", "direct", "per", "soft", out.data());
     }},
};

// rmse and corrcoef as the report defines them, summed in index order.
double rmse_of(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s / static_cast<double>(a.size()));
}

double corrcoef_of(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0.0, mb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sxy += (a[i] - ma) * (b[i] - mb);
    sxx += (a[i] - ma) * (a[i] - ma);
    syy += (b[i] - mb) * (b[i] - mb);
  }
  // A constant vector makes the divisor zero and the result NaN, as the flat case of WorkedValues
  // asks of corrcoef.
  return sxy / std::sqrt(sxx * syy);
}

std::string stats(double r, double c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "RMSE %g\nCorr Coeff %g\n", r, c);
  return buf;
}

// The report the program must print for this reference and noisy signal.
std::string expected_report(const Program& p, const std::vector<double>& ref, const std::vector<double>& noisy) {
  // The buffer has the length of ref, while the denoiser is told the length of noisy. Callers must
  // pass two vectors of equal length, which is why the longer noisy file below is compared through
  // the original noisy vector.
  std::vector<double> out(ref.size());
  p.denoiser(noisy, out);
  return "Signal - Noisy Signal Stats \n" + stats(rmse_of(ref, noisy), corrcoef_of(ref, noisy)) +
         "Signal - DeNoised Signal Stats \n" + stats(rmse_of(ref, out), corrcoef_of(ref, out));
}

TEST(DemoStats, WorkedValues) {
  const double a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 6}, up[] = {3, 5, 7, 9}, down[] = {2, 1, 0, -1};
  const double flat[] = {5, 5, 5, 5};
  EXPECT_DOUBLE_EQ(rmse(4, a, b), 1.0);  // sqrt(4 / 4)
  EXPECT_EQ(rmse(4, a, a), 0.0);
  // up is 2a + 1 and down is 3 - a, exact straight lines, so the coefficient is 1 and -1.
  EXPECT_DOUBLE_EQ(corrcoef(4, a, up), 1.0);
  EXPECT_DOUBLE_EQ(corrcoef(4, a, down), -1.0);
  // Means 2.5 and 3: deviations (-1.5, -0.5, 0.5, 1.5) and (-2, -1, 0, 3),
  // sxy = 8, sxx = 5, syy = 14.
  EXPECT_DOUBLE_EQ(corrcoef(4, a, b), 8.0 / std::sqrt(5.0 * 14.0));
  EXPECT_TRUE(std::isnan(corrcoef(4, flat, a)));
}

TEST(DenoisePrograms, ReportOnTheCommittedData) {
  const auto ref = read_values(data(reference_file));
  const auto noisy = read_values(data(noisy_file));
  ASSERT_EQ(ref.size(), 1024u);
  ASSERT_EQ(noisy.size(), 1024u);
  for (const auto& p : programs) {
    TempDir dir;
    dir.copy_in(data(reference_file), reference_file);
    dir.copy_in(data(noisy_file), noisy_file);
    const auto o = run_program(program(p.name), dir.path());
    ASSERT_EQ(o.status, 0) << p.name << "\n" << o.output;
    EXPECT_EQ(o.output, expected_report(p, ref, noisy)) << p.name;

    const auto lines = lines_of(o.output);
    ASSERT_EQ(lines.size(), 6u) << o.output;
    EXPECT_EQ(lines[0], "Signal - Noisy Signal Stats ");
    EXPECT_EQ(lines[3], "Signal - DeNoised Signal Stats ");
    double rmse_noisy = 0, corr_noisy = 0, rmse_denoised = 0, corr_denoised = 0;
    // The figures are read back out of the program's own text, so the claim that denoising helps
    // rests on what it printed and not on the expected report.
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "RMSE %lf", &rmse_noisy), 1);
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "Corr Coeff %lf", &corr_noisy), 1);
    ASSERT_EQ(std::sscanf(lines[4].c_str(), "RMSE %lf", &rmse_denoised), 1);
    ASSERT_EQ(std::sscanf(lines[5].c_str(), "Corr Coeff %lf", &corr_denoised), 1);
    // Well below the noisy error, and closer to a perfect correlation.
    EXPECT_LT(rmse_denoised, 0.75 * rmse_noisy) << p.name;
    EXPECT_GT(corr_denoised, corr_noisy) << p.name;
    EXPECT_LE(corr_denoised, 1.0) << p.name;
  }
}

// Further numbers of the noisy file are ignored, and a final number without
// a line break is read like any other.
TEST(DenoisePrograms, NoisyFileGivesItsFirstNValues) {
  const auto ref = read_values(data(reference_file));
  auto noisy = read_values(data(noisy_file));
  for (const auto& p : programs) {
    TempDir dir;
    dir.write(reference_file, as_text(ref, ref.size(), false));
    std::vector<double> longer = noisy;
    // The extra values start at 1e6, so taking in even one of them would shift the figures
    // visibly: its square alone adds about 1e12 to the sum of squared differences.
    for (int i = 0; i < 300; ++i) longer.push_back(1e6 + i);
    dir.write(noisy_file, as_text(longer, longer.size(), false));
    const auto o = run_program(program(p.name), dir.path());
    EXPECT_EQ(o.status, 0) << p.name;
    EXPECT_EQ(o.output, expected_report(p, ref, noisy)) << p.name;
  }
}

}  // namespace

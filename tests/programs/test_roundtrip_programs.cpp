// The three one-dimensional round-trip programs, run in a temporary working
// directory: the coefficient line, the MAX line, the summary, exit statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>

using korvane_test::lines_of;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

// Feeds three programs a made-up signal.txt and checks the coefficients they print, the largest
// reconstruction error and the summary after it. expected_coefficient_line repeats a program's
// transform in this process, so its entry in programs must hold the same wavelet, method, length
// and level count as the program itself. The signal is longer than a program needs, and the tests
// rely on it using the first N values and ignoring the rest.
std::string program(const char* name) { return std::string(KORVANE_BIN_DIR) + "/" + name; }

std::vector<double> fixture_signal(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  // The terms give a sine, a slow parabola and a drop of 3 at every 17th sample: x[0] is -3, for
  // example. The drops give the detail bands something to hold.
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.05 * i) * 10.0 + 0.01 * i * i / 7.0 - (i % 17 == 0 ? 3 : 0);
  return x;
}

std::string as_text(const std::vector<double>& x) {
  std::string s;
  char buf[64];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    s += buf;
  }
  return s;
}

struct Program {
  const char* name;
  const char* wavelet;
  const char* method;
  int N, J;
  bool prints_wavelet_first;
};

const Program programs[] = {
    {"decimated_roundtrip", "db4", "dwt", 256, 3, false},
    {"stationary_roundtrip", "bior3.5", "swt", 256, 1, false},
    {"overlap_roundtrip", "db4", "modwt", 177, 2, true},
};

// The coefficients the library gives for the program's settings, as "%g ".
std::string expected_coefficient_line(const Program& p, const std::vector<double>& x) {
  wave_rec* w = wave_init(p.wavelet);
  wt_rec* wt = wt_init(w, p.method, p.N, p.J);
  const std::string m = p.method;
  if (m == "dwt") {
    setDWTExtension(wt, "sym");
    dwt(wt, x.data());
  } else if (m == "swt") {
    swt(wt, x.data());
  } else {
    modwt(wt, x.data());
  }
  std::string line;
  char buf[64];
  for (int i = 0; i < wt->output_length; ++i) {
    std::snprintf(buf, sizeof buf, "%g ", wt->coefficients[i]);
    line += buf;
  }
  wt_free(wt);
  wave_free(w);
  return line;
}

TEST(RoundTripPrograms, PrintCoefficientsMaxAndSummary) {
  const auto x = fixture_signal(1200);
  for (const auto& p : programs) {
    TempDir dir;
    dir.write("signal.txt", as_text(x));
    auto o = run_program(program(p.name), dir.path());
    ASSERT_EQ(o.status, 0) << p.name << "\n" << o.output;
    const auto lines = lines_of(o.output);
    std::size_t i = 0;
    // The overlap program prints its wavelet's description first. The continuation lines are
    // indented by two blanks, so skipping those leaves i at the coefficient line.
    if (p.prints_wavelet_first) {
      ASSERT_EQ(lines.at(0), "Wavelet db4") << p.name;
      i = 1;
      while (i < lines.size() && lines[i].rfind("  ", 0) == 0) ++i;
    }
    // Three lines are read from i on, so i + 2 has to exist before they are indexed.
    ASSERT_LT(i + 2, lines.size()) << p.name;
    EXPECT_EQ(lines[i], expected_coefficient_line(p, x)) << p.name;
    // " MAX %g ": the reconstruction is perfect to rounding.
    const auto& max_line = lines[i + 1];
    ASSERT_EQ(max_line.rfind(" MAX ", 0), 0u) << max_line;
    ASSERT_EQ(max_line.back(), ' ');
    EXPECT_LT(std::stod(max_line.substr(5)), 1e-10) << p.name;
    EXPECT_EQ(lines[i + 2], "Wavelet transform") << p.name;
    EXPECT_NE(o.output.find(std::string("Method           ") + p.method), std::string::npos);
  }
}

TEST(RoundTripPrograms, UseOnlyTheFirstNValues) {
  const auto x = fixture_signal(1200);
  for (const auto& p : programs) {
    TempDir a, b;
    a.write("signal.txt", as_text(std::vector<double>(x.begin(), x.begin() + p.N)));
    b.write("signal.txt", as_text(x));
    EXPECT_EQ(run_program(program(p.name), a.path()).output, run_program(program(p.name), b.path()).output)
        << p.name;
  }
}

// An error that is not a number shows as nan, not as a perfect
// reconstruction: samples that are NaN or infinite give NaN differences.
TEST(RoundTripPrograms, ANaNErrorShowsAsNan) {
  for (const char* value : {"nan", "inf", "-inf"}) {
    for (const auto& p : programs) {
      TempDir dir;
      std::string text;
      // With nan the whole file is NaN; with inf or -inf a single sample at N / 2 is infinite and
      // the others are 1.5, so one bad value must be enough to turn the maximum into NaN.
      for (int i = 0; i < p.N; ++i) text += std::string(i == p.N / 2 || std::string(value) == "nan" ? value : "1.5") + "\n";
      dir.write("signal.txt", text);
      const auto o = run_program(program(p.name), dir.path());
      EXPECT_EQ(o.status, 0) << p.name;
      EXPECT_NE(o.output.find("\n MAX nan \n"), std::string::npos) << p.name << " on " << value;
    }
  }
}

}  // namespace

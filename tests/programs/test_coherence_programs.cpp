// korvane coherence, run as a program: its table against the library's own
// calls, two series cut to their common span by their time columns, the
// picture, and its refusals with their statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "korvane_test.hpp"

using korvane_test::TempDir;
using korvane_test::data;
using korvane_test::korvane_bin;
using korvane_test::run_result;
using korvane_test::run_tool;
using korvane_test::slurp;
using Vec = std::vector<double>;

namespace {

// NINO3 and a second series: half of it 1.5 years later plus a 3-year sine.
struct Pair {
  // The order matters: members are initialised as declared, and y and t take their length from x.
  Vec x, y, t;
  Pair() : x(korvane::read_signal(data("sst_nino3.dat"))), y(x.size()), t(x.size()) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Adding n before subtracting 6 keeps the unsigned index from wrapping below zero. The delay
      // is circular: with n = 504, sample 0 takes x[498], and from i = 6 on it is x[i - 6], six
      // steps of 0.25 years. The sine repeats every 12 samples.
      y[i] = 0.5 * x[(i + n - 6) % n] + std::sin(2 * M_PI * static_cast<double>(i) * 0.25 / 3.0);
      // Multiples of 0.25 near 1871 are exact in binary, so neighbouring times differ by exactly
      // 0.25.
      t[i] = 1871 + 0.25 * static_cast<double>(i);
    }
  }
  // One value per line for samples from up to but not including to, where to = 0 stands for the
  // end of v. Seventeen significant digits bring back the same double when read, which lets the
  // tests compare the program's results with library calls on the vectors in memory.
  static std::string column(const Vec& v, std::size_t from = 0, std::size_t to = 0) {
    std::string s;
    char cell[40];
    for (std::size_t i = from; i < (to ? to : v.size()); ++i) {
      std::snprintf(cell, sizeof cell, "%.17g\n", v[i]);
      s += cell;
    }
    return s;
  }
  // Unlike in column, to is taken literally here. Without both, the single value column holds y,
  // not x.
  std::string table(std::size_t from, std::size_t to, bool both) const {
    std::string s = both ? "year,nino3,other\n" : "year,value\n";
    char row[120];
    for (std::size_t i = from; i < to; ++i) {
      if (both)
        std::snprintf(row, sizeof row, "%.17g,%.17g,%.17g\n", t[i], x[i], y[i]);
      else
        std::snprintf(row, sizeof row, "%.17g,%.17g\n", t[i], y[i]);
      s += row;
    }
    return s;
  }
};

// The rows of the table: period,time,coherence,phase,cross_power,levels,inside.
std::vector<Vec> rows_of(const std::string& text) {
  std::vector<Vec> rows;
  const auto lines = korvane_test::lines_of(text);
  // Starts at 1 to skip the header line.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    Vec cells;
    const char* p = lines[k].c_str();
    while (*p) {
      char* end = nullptr;
      cells.push_back(std::strtod(p, &end));
      // Steps over a comma to the next cell; at the end of the line p rests on the terminating
      // null and the loop stops.
      p = *end == ',' ? end + 1 : end;
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(CoherenceProgram, TableIsTheLibrarysAndThePictureIsDrawn) {
  // The default morlet 6, and morse 2,10 with its derived factors.
  struct Case {
    const char* option;
    korvane::cwt_family family;
    // For morse the parameter is the second number of the option: morse:2,10 gives gamma 2 and
    // parameter 10. A gamma of 0 marks a family that has none, and set_morse_gamma is then not
    // called.
    double parameter, gamma;
  };
  for (const Case& w : {Case{"", korvane::cwt_family::morlet, 6.0, 0.0},
                        Case{" -w morse:2,10", korvane::cwt_family::morse, 10.0, 2.0}}) {
    SCOPED_TRACE(w.option);
    TempDir dir;
    const Pair p;
    dir.write("a.txt", Pair::column(p.x));
    dir.write("b.txt", Pair::column(p.y));
    const run_result r = run_tool(dir, "coherence a.txt b.txt --dt 0.25years --s0 0.25 --scales 30 --surrogates 40 "
                                       "-o c.csv --plot c.png --plot-size 900x600 --band 2:8" +
                                           std::string(w.option));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("mean phase "), std::string::npos) << r.out;
    korvane::coherence c(w.family, w.parameter, static_cast<int>(p.x.size()), 0.25, 30);
    if (w.gamma > 0) c.set_morse_gamma(w.gamma);
    c.set_scales(0.25, 0.25);
    c.transform(p.x, p.y);
    // The levels are compared to within a few units in the last place, so this call has to
    // reproduce the program's surrogates; the 40 repeats --surrogates. The lag-1 values are read
    // after transform, which is what hands c the two series.
    const Vec level = c.montecarlo(c.lag1_x(), c.lag1_y(), 40, 1, 1);
    const Vec cross = c.cross_significance(c.lag1_x(), c.lag1_y());
    const std::string text = slurp(dir.file("c.csv"));
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "period,time,coherence,phase,cross_power,coherence_level,cross_level,inside_coi");
    const auto rows = rows_of(text);
    const std::size_t N = p.x.size();
    ASSERT_EQ(rows.size(), 30 * N);
    // The first row, one in the middle and the last. With N = 504 the middle one is row 6299,
    // which is scale 12 and time 251.
    for (std::size_t k : {std::size_t{0}, 12 * N + 251, 29 * N + N - 1}) {
      // Rows run through all times of one scale before the next scale, the same order as the
      // library's flat arrays, so k indexes those directly.
      const std::size_t j = k / N, i = k % N;
      ASSERT_EQ(rows[k].size(), 8u);
      EXPECT_DOUBLE_EQ(rows[k][0], c.periods()[j]);
      // The inputs have no time column, so time counts from 0 in steps of --dt.
      EXPECT_DOUBLE_EQ(rows[k][1], 0.25 * static_cast<double>(i));
      EXPECT_DOUBLE_EQ(rows[k][2], c.coherence_values()[k]);
      EXPECT_DOUBLE_EQ(rows[k][3], c.phase()[k]);
      EXPECT_DOUBLE_EQ(rows[k][4], std::abs(c.cross()[k]));
      // Both significance levels belong to a scale, so they repeat over its N rows; the cone of
      // influence below depends on time instead.
      EXPECT_DOUBLE_EQ(rows[k][5], level[j]);
      EXPECT_DOUBLE_EQ(rows[k][6], cross[j]);
      EXPECT_EQ(rows[k][7], c.periods()[j] <= c.coi()[i] ? 1.0 : 0.0);
    }
    const std::string png = slurp(dir.file("c.png"));
    ASSERT_GT(png.size(), 10000u);
    // A PNG file opens with one non-text byte, followed by these three letters.
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

TEST(CoherenceProgram, TimeColumnsAlignTheSeriesOnTheirCommonSpan) {
  TempDir dir;
  const Pair p;
  const std::size_t N = p.x.size();
  dir.write("early.csv", p.table(0, N - 30, true));  // 1871 .. ; both series
  // The first file ends at sample N - 31 and this one begins at 40, so with N = 504 they share 434
  // samples. Neither file lies within the other, so both must be cut.
  dir.write("late.csv", p.table(40, N, false));      // from sample 40 on
  const run_result r = run_tool(dir, "coherence early.csv late.csv --time year --column nino3,value --scales 20 "
                                     "--surrogates 10 -o c.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // Samples 40 .. N - 31 of both.
  const Vec x(p.x.begin() + 40, p.x.end() - 30), y(p.y.begin() + 40, p.y.end() - 30);
  korvane::coherence c(korvane::cwt_family::morlet, 6.0, static_cast<int>(x.size()), 0.25, 20);
  // No --s0 is passed here, so the program's own smallest scale has to come out as 0.5, twice the
  // step found in the time column.
  c.set_scales(0.5, 0.25);
  c.transform(x, y);
  const auto rows = rows_of(slurp(dir.file("c.csv")));
  ASSERT_EQ(rows.size(), 20 * x.size());
  // Times keep the values of the year column rather than restarting at 0: sample 40 is 1881.
  EXPECT_DOUBLE_EQ(rows[0][1], p.t[40]);
  for (std::size_t k : {std::size_t{5}, 10 * x.size() + 100})
    EXPECT_DOUBLE_EQ(rows[k][2], c.coherence_values()[k]);
  // One table with two columns does the same as two files.
  dir.write("both.csv", p.table(40, N - 30, true));
  const run_result one = run_tool(dir, "coherence both.csv --time year --column nino3,other --scales 20 "
                                       "--surrogates 10 -o d.csv");
  ASSERT_EQ(one.status, 0) << one.err;
  // The whole files are compared, significance levels included, so the surrogates must also repeat
  // from one run to the next.
  EXPECT_EQ(slurp(dir.file("d.csv")), slurp(dir.file("c.csv")));
}

// Status 1 goes with input data that cannot be used, status 2 with options or arguments that do
// not fit. The whole error text is compared, so any change of wording in a message or hint has to
// be made here too.
TEST(CoherenceProgram, Refusals) {
  TempDir dir;
  const Pair p;
  const std::size_t N = p.x.size();
  dir.write("a.txt", Pair::column(p.x));
  // Four samples fewer, which gives the 504 and 500 quoted in the first message.
  dir.write("short.txt", Pair::column(p.y, 0, N - 4));
  dir.write("bad.txt", "1\n2\nnan\n4\n5\n6\n");
  dir.write("six.txt", "1\n2\n3\n4\n5\n6\n");
  dir.write("early.csv", p.table(0, 100, true));
  std::string coarse = "year,value\n";
  // Rows are half a year apart against 0.25 in early.csv, and both start at 1871, so the step is
  // what differs.
  for (int i = 0; i < 100; ++i) coarse += std::to_string(1871 + 0.5 * i) + "," + std::to_string(i % 7) + "\n";
  dir.write("coarse.csv", coarse);
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"coherence a.txt short.txt", 1,
       "korvane coherence: the two series must have the same length, got 504 (a.txt) and 500 (short.txt)\n"
       "hint: give both a time column with --time to use their common span\n"},
      {"coherence early.csv coarse.csv --time year --column nino3,value", 1,
       "korvane coherence: the two series must have the same step, got 0.25 (early.csv:nino3) and 0.5 "
       "(coarse.csv:value)\nhint: resample one of them onto the other's grid\n"},
      {"coherence a.txt a.txt --surrogates 0", 2,
       "korvane coherence: --surrogates 0: the surrogate count must lie in 1 to 100000\n"
       "hint: 300 gives the 95% level to about 0.01\n"},
      {"coherence a.txt a.txt --surrogates 200000", 2,
       "korvane coherence: --surrogates 200000: the surrogate count must lie in 1 to 100000\n"
       "hint: 300 gives the 95% level to about 0.01\n"},
      {"coherence a.txt a.txt --band 5000:9000 --surrogates 5", 2,
       "korvane coherence: wtc_phase_mean: no scale has its period in the band, got 5000:9000\n"},
      {"coherence a.txt a.txt -w mexican", 2,
       "korvane coherence: --wavelet \"mexican\": choose morlet, paul or dog (with :PARAMETER if wanted), or morse "
       "(with :GAMMA,BETA if wanted)\nhint: the coherence takes morlet:6, paul:4, dog:2, dog:6 and any morse\n"},
      {"coherence a.txt a.txt -w morse:20", 2,
       "korvane coherence: --wavelet \"morse:20\": morse takes :GAMMA,BETA, two positive numbers\n"
       "hint: for instance morse:3,20 (the default)\n"},
      {"coherence a.txt", 2,
       "korvane coherence: a.txt: one input holds the two series as two columns\n"
       "hint: choose them with --column A,B, or give two files\n"},
      {"coherence --dt 0.25 early.csv --time year --column nino3,other", 2,
       "korvane coherence: --dt with --time: the step comes from the time column\nhint: give one of them\n"},
  };
  for (const Case& c : cases) {
    const run_result r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // A sample that is not a number: the reader's message and status.
  const run_result r = run_tool(dir, "coherence bad.txt six.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvane coherence: bad.txt: line 3: \"nan\" is not a finite number\nhint: --nan=interpolate fills "
                   "such values in from their neighbours, --nan=zero with 0\n");
}

}  // namespace

// The three grid round-trip programs, run in a temporary working directory:
// the printed block (checked against the library on the same grid), the
// summary, the "Abs Max" line after it, seeding and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>

using korvane_test::lines_of;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

std::string program(const char* name) { return std::string(KORVANE_BIN_DIR) + "/" + name; }

struct Program {
  const char* name;
  const char* wavelet;
  const char* method;
  int rows, cols, J;
  int level;
  const char* kind;
  bool prints_block;
  bool seeded;
};

const Program programs[] = {
    {"grid_decimated_roundtrip", "db2", "dwt", 32, 30, 3, 1, "D", true, true},
    {"grid_stationary_roundtrip", "bior3.1", "swt", 64, 48, 2, 2, "A", true, false},
    {"grid_overlap_roundtrip", "db2", "modwt", 51, 40, 2, 2, "A", false, false},
};

// What the program prints before its summary, for the grid the generator
// gives after srand(seed): rand() % 100 + 1, row by row.
std::string expected_block(const Program& p, unsigned seed) {
  std::srand(seed);
  std::vector<double> x(static_cast<std::size_t>(p.rows) * p.cols);
  for (auto& v : x) v = static_cast<double>(std::rand() % 100 + 1);
  wave_rec* w = wave_init(p.wavelet);
  wt2_rec* wt = wt2_init(w, p.method, p.rows, p.cols, p.J);
  const std::string m = p.method;
  double* c = m == "dwt" ? dwt2(wt, x.data()) : m == "swt" ? swt2(wt, x.data()) : modwt2(wt, x.data());
  int r = 0, k = 0;
  const double* b = getWT2Coeffs(wt, c, p.level, p.kind, &r, &k);
  std::string text;
  char buf[64];
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < k; ++j) {
      std::snprintf(buf, sizeof buf, "%g ", b[static_cast<std::size_t>(i) * k + j]);
      text += buf;
    }
    text += "\n";
  }
  std::free(c);
  wt2_free(wt);
  wave_free(w);
  return text;
}

// The summary the library prints for the program's record.
std::string expected_summary(const Program& p) {
  return korvane_test::run_in_child([&] {
           wave_rec* w = wave_init(p.wavelet);
           wt2_rec* wt = wt2_init(w, p.method, p.rows, p.cols, p.J);
           wt2_summary(wt);
           wt2_free(wt);
           wave_free(w);
         }).output;
}

TEST(GridPrograms, BlockSummaryAndAbsMax) {
  for (const auto& p : programs) {
    TempDir dir;
    const auto before = static_cast<unsigned>(std::time(nullptr));
    auto o = run_program(program(p.name), dir.path());
    const auto after = static_cast<unsigned>(std::time(nullptr));
    ASSERT_EQ(o.status, 0) << p.name << "\n" << o.output;

    const std::string summary = expected_summary(p);
    const auto at = o.output.find(summary);
    ASSERT_NE(at, std::string::npos) << p.name << "\n" << o.output;
    const std::string block = o.output.substr(0, at);
    const std::string tail = o.output.substr(at + summary.size());

    if (!p.prints_block) {
      EXPECT_EQ(block, "") << p.name;
    } else if (!p.seeded) {
      // Unseeded: the generator's first values, as after srand(1).
      EXPECT_EQ(block, expected_block(p, 1)) << p.name;
    } else {
      // Seeded with the clock of the run.
      bool found = false;
      for (unsigned t = before; t <= after && !found; ++t) found = block == expected_block(p, t);
      EXPECT_TRUE(found) << p.name << ": the block matches no grid seeded with the time of the run";
    }

    // "Abs Max %g \n" closes the output, after the summary.
    const auto lines = lines_of(tail);
    ASSERT_EQ(lines.size(), 1u) << p.name << "\n" << tail;
    ASSERT_EQ(lines[0].rfind("Abs Max ", 0), 0u) << lines[0];
    EXPECT_EQ(tail.substr(tail.size() - 2), " \n");
    EXPECT_LT(std::stod(lines[0].substr(8)), 1e-10) << p.name;
  }
}

TEST(GridPrograms, UnseededProgramsRepeatTheirOutput) {
  for (const auto& p : programs) {
    if (p.seeded) continue;
    TempDir a, b;
    const auto first = run_program(program(p.name), a.path());
    const auto second = run_program(program(p.name), b.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, second.output) << p.name;
  }
}

}  // namespace

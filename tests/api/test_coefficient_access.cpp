// getDWTAppx and getDWTDetail: where each block starts, and the level check.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/signal_aux.h>

namespace {

// A record of J = 3 levels laid out 32, 32, 64, 128 (signal 256), whose
// coefficient i has the value i, so every copied value names its index.
struct LaidOutRecord {
  std::vector<int> lengths{32, 32, 64, 128, 256};
  std::vector<double> coefficients = std::vector<double>(256);
  wt_rec rec{};
  LaidOutRecord() {
    std::iota(coefficients.begin(), coefficients.end(), 0.0);
    rec.signal_length = 256;
    rec.output_length = 256;
    rec.levels = 3;
    rec.level_lengths = lengths.data();
    rec.coefficients = coefficients.data();
  }
};

std::vector<double> indices(int first, int count) {
  std::vector<double> v(static_cast<std::size_t>(count));
  std::iota(v.begin(), v.end(), static_cast<double>(first));
  return v;
}

TEST(CoefficientAccess, BlocksOfAThreeLevelRecord) {
  const LaidOutRecord r;
  struct Case {
    int level, count, first;
  } cases[] = {{3, 32, 32}, {2, 64, 64}, {1, 128, 128}};
  for (const auto& c : cases) {
    std::vector<double> got(static_cast<std::size_t>(c.count) + 1, -1.0);
    getDWTDetail(&r.rec, got.data(), c.count, c.level);
    EXPECT_EQ(std::vector<double>(got.begin(), got.end() - 1), indices(c.first, c.count))
        << "level " << c.level;
    EXPECT_EQ(got.back(), -1.0) << "level " << c.level << ": one value too many";
  }
  std::vector<double> appx(33, -1.0);
  getDWTAppx(&r.rec, appx.data(), 32);
  EXPECT_EQ(std::vector<double>(appx.begin(), appx.end() - 1), indices(0, 32));
  EXPECT_EQ(appx.back(), -1.0);
}

TEST(CoefficientAccess, BlocksOfATransformFeedItsOwnLayout) {
  // Level J right after the approximation, level 1 the last block, on a
  // record the library filled (symmetric, so the blocks differ in length).
  wave_rec* w = wave_init("db3");
  wt_rec* wt = wt_init(w, "dwt", 101, 4);
  setDWTExtension(wt, "sym");
  std::vector<double> x(101);
  for (int i = 0; i < 101; ++i) x[static_cast<std::size_t>(i)] = (i * 37) % 11 - 5.0;
  dwt(wt, x.data());
  const int* len = wt->level_lengths;
  std::vector<double> block(static_cast<std::size_t>(len[4]));
  getDWTDetail(wt, block.data(), len[1], 4);
  EXPECT_EQ(std::vector<double>(block.begin(), block.begin() + len[1]),
            std::vector<double>(wt->coefficients + len[0], wt->coefficients + len[0] + len[1]));
  getDWTDetail(wt, block.data(), len[4], 1);
  const double* end = wt->coefficients + wt->output_length;
  EXPECT_EQ(block, std::vector<double>(end - len[4], end));
  wave_free(w);
  wt_free(wt);
}

TEST(CoefficientAccess, NothingToCopyPrintsNothing) {
  const LaidOutRecord r;
  auto o = korvane_test::run_in_child([&r] {
    double untouched[2] = {-1.0, -1.0};
    getDWTDetail(&r.rec, untouched, 0, 2);
    getDWTAppx(&r.rec, untouched, 0);
    if (untouched[0] != -1.0 || untouched[1] != -1.0) std::exit(3);
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "");
}

}  // namespace

// The statistics of signal_aux: the documented examples, the sorting
// contracts of median and mad, NaN behaviour and the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <korvane/signal_aux.h>

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

// The comparator takes addresses, as qsort passes them; this wrapper lets the table use plain
// values.
int compare(double a, double b) { return compare_double(&a, &b); }

// Because NaN compares equal to everything, the result is not a consistent ordering once NaN is
// present, and qsort then promises no particular order.
TEST(Statistics, CompareDoubleOrdersAndTreatsNanAsEqual) {
  struct Case { double a, b; int expected; };
  const Case cases[] = {
      {1.0, 2.0, -1}, {2.0, 1.0, 1}, {1.5, 1.5, 0}, {0.0, -0.0, 0},
      {-inf_value, 0.0, -1}, {nan_value, 1.0, 0}, {1.0, nan_value, 0}, {nan_value, nan_value, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Statistics, CompareDoubleSortsAscendingWithQsort) {
  std::vector<double> x{3.5, -1.0, 2.0, -7.25, 0.0, 2.0};
  std::qsort(x.data(), x.size(), sizeof(double), compare_double);
  EXPECT_EQ(x, (std::vector<double>{-7.25, -1.0, 0.0, 2.0, 2.0, 3.5}));
}

TEST(Statistics, MeanAndVariance) {
  const std::vector<double> x{1, 2, 3, 4};
  EXPECT_EQ(mean(x.data(), 4), 2.5);
  // The squared deviations from 2.5 are 2.25, 0.25, 0.25 and 2.25; their sum 5 divided by 4 is
  // 1.25, where a divisor of N-1 would give about 1.67.
  EXPECT_EQ(var(x.data(), 4), 1.25);  // population variance: divisor N
  // An empty series is reported through NaN, so callers have to test for it with isnan.
  EXPECT_TRUE(std::isnan(mean(x.data(), 0)));
  EXPECT_TRUE(std::isnan(var(x.data(), 0)));
  // Plain summation in index order: 2^53 + 1 + 1 loses both ones (each sum
  // is a tie that rounds to even), where the reverse order would keep them.
  const double big = 9007199254740992.0;
  const std::vector<double> y{big, 1.0, 1.0};
  EXPECT_EQ(mean(y.data(), 3), big / 3.0);
}

// The after column pins the side effect: the caller's original order is lost. For an even count
// the two middle values are averaged, so 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
TEST(Statistics, MedianSortsTheArrayInPlace) {
  struct Case { std::vector<double> in; double expected; std::vector<double> after; };
  const Case cases[] = {
      {{3, 1, 2}, 2.0, {1, 2, 3}},
      {{4, 1, 3, 2}, 2.5, {1, 2, 3, 4}},
      {{-5}, -5.0, {-5}},
      {{2, 2, 1, 2}, 2.0, {1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.in;
    EXPECT_EQ(median(x.data(), static_cast<int>(x.size())), c.expected);
    EXPECT_EQ(x, c.after);
  }
}

// The median is 3, the absolute deviations are 2, 1, 0, 1 and 97, and their median is 1.
// Afterwards the array holds the sorted deviations, so the samples are gone.
TEST(Statistics, MadLeavesSortedAbsoluteDeviationsWithNegativeZero) {
  std::vector<double> x{1, 2, 3, 4, 100};
  EXPECT_EQ(mad(x.data(), 5), 1.0);
  EXPECT_EQ(x, (std::vector<double>{0, 1, 1, 2, 97}));
  // The vector comparison above treats -0.0 and 0.0 as equal, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(x[0])) << "a zero deviation is stored as -0.0";
  for (std::size_t i = 1; i < x.size(); ++i) EXPECT_FALSE(std::signbit(x[i]));
}

TEST(Statistics, MedianAndMadOfNoValuesAreNan) {
  // Sentinels around the pointer: nothing may be read or written.
  double cell[3] = {7.0, 8.0, 9.0};
  for (int n : {0, -1, -100}) {
    EXPECT_TRUE(std::isnan(median(cell + 1, n))) << n;
    EXPECT_TRUE(std::isnan(mad(cell + 1, n))) << n;
  }
  EXPECT_EQ(cell[0], 7.0);
  EXPECT_EQ(cell[1], 8.0);
  EXPECT_EQ(cell[2], 9.0);
}

// Index 0 has two meanings: the first element is the smallest, or no element is below the largest
// finite double, as with an empty range or all infinities. NaN entries are passed over, so NaN, 2,
// NaN, 1 gives 3, and ties keep the earlier index.
TEST(Statistics, MinindexTakesTheFirstSmallestBelowTheLargestFinite) {
  const double big = std::numeric_limits<double>::max();
  struct Case { std::vector<double> in; int n; int expected; };
  const Case cases[] = {
      {{3, 1, 1, 2}, 4, 1},
      {{}, 0, 0},
      {{5, 4}, -3, 0},
      {{inf_value, inf_value}, 2, 0},
      {{big, big}, 2, 0},
      {{nan_value, 2.0, nan_value, 1.0}, 4, 3},
      {{big, 3.0}, 2, 1},
      {{-0.0, 0.0}, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(minindex(c.in.data(), c.n), c.expected);
}

}  // namespace

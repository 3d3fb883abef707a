// autocovar and autocorr: the biased estimate, the effective lag count and
// the messages of a request beyond the signal's length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "child_process.hpp"
#include <korvane/signal_aux.h>

namespace {

// Compared as a whole with the child's output, so the leading newlines and the missing final one
// count too.
const char* const kTooManyLags =
    "\n Lag is greater than the length N of the input vector. It is automatically set to length "
    "N - 1.\n"
    "\n The Output Vector only contains N calculated values.";

// Values such as 0.3 and 1/3 are inexact in binary, so the exact comparisons below also depend on
// the order of the arithmetic.
const std::vector<double> kSignal{0.3, -1.7, 2.9, 0.4, 5.5, -0.25, 1.0 / 3.0, 7.125, -2.0};

TEST(Autocovariance, FourSamples) {
  const double x[] = {1, 2, 3, 4};
  double acov[4] = {9, 9, 9, 9}, acorr[4] = {9, 9, 9, 9};
  autocovar(x, 4, acov, 3);
  autocorr(x, 4, acorr, 3);
  EXPECT_EQ(acov[0], 5.0 / 4.0);
  // The mean is 2.5 and the deviations are -1.5, -0.5, 0.5, 1.5. Lag 1 sums 0.75 - 0.25 + 0.75 =
  // 1.25 and divides by N = 4, not by the 3 pairs, giving 5/16.
  EXPECT_EQ(acov[1], 5.0 / 16.0);
  EXPECT_EQ(acov[2], -3.0 / 8.0);
  // A count of 3 covers lags 0 to 2, so the fourth entry keeps its fill value.
  EXPECT_EQ(acov[3], 9.0);
  EXPECT_EQ(acorr[0], 1.0);
  EXPECT_EQ(acorr[1], 1.0 / 4.0);
  EXPECT_EQ(acorr[2], -3.0 / 10.0);
  EXPECT_EQ(acorr[3], 9.0);
}

TEST(Autocovariance, EveryLagOfTheSignal) {
  const int N = static_cast<int>(kSignal.size());
  std::vector<double> acov(kSignal.size());
  autocovar(kSignal.data(), N, acov.data(), N);
  const double m = mean(kSignal.data(), N);
  // The last lag has a single pair, the first and last samples, and is still divided by N.
  EXPECT_EQ(acov[static_cast<std::size_t>(N - 1)], (kSignal[0] - m) * (kSignal.back() - m) / N);
  // Lag 0 is the population variance, to the last bit.
  EXPECT_EQ(acov[0], var(kSignal.data(), N));
}

TEST(Autocovariance, OneLagIsTheVariance) {
  const int N = static_cast<int>(kSignal.size());
  double acov = 0, acorr = 0;
  autocovar(kSignal.data(), N, &acov, 1);
  autocorr(kSignal.data(), N, &acorr, 1);
  EXPECT_EQ(acov, var(kSignal.data(), N));
  EXPECT_EQ(acorr, 1.0);
}

TEST(Autocovariance, NoLagsWriteOnlyTheUnitOfAutocorr) {
  const int N = static_cast<int>(kSignal.size());
  for (int M : {0, -1, -50}) {
    // The child lets the test capture whatever is printed; its own check of the values comes back
    // as exit status 3.
    auto o = korvane_test::run_in_child([N, M] {
      double acov[2] = {9, 9}, acorr[2] = {9, 9};
      autocovar(kSignal.data(), N, acov, M);
      autocorr(kSignal.data(), N, acorr, M);
      // autocorr writes its leading 1 even for a zero or negative count, so its output array needs
      // room for at least one value.
      if (acov[0] != 9 || acov[1] != 9 || acorr[0] != 1 || acorr[1] != 9) std::exit(3);
    });
    EXPECT_EQ(o.status, 0) << "M = " << M;
    EXPECT_EQ(o.output, "") << "M = " << M;
  }
}

TEST(Autocovariance, TooManyLagsComputeEveryLagAfterTheMessages) {
  const int N = static_cast<int>(kSignal.size());
  using Op = void (*)(const double*, int, double*, int);
  for (Op op : {Op(autocovar), Op(autocorr)}) {
    std::vector<double> full(kSignal.size());
    op(kSignal.data(), N, full.data(), N);
    auto o = korvane_test::run_in_child([op, N, &full] {
      // Five entries beyond the signal's 9 lags, matching the request of N + 5 = 14; they must
      // still hold 9.0 afterwards.
      std::vector<double> got(kSignal.size() + 5, 9.0);
      op(kSignal.data(), N, got.data(), N + 5);
      for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != (i < full.size() ? full[i] : 9.0)) std::exit(3);
    });
    EXPECT_EQ(o.status, 0) << (op == Op(autocovar) ? "autocovar" : "autocorr");
    // Printed once, also by autocorr, which passes the adjusted count on.
    EXPECT_EQ(o.output, kTooManyLags) << (op == Op(autocovar) ? "autocovar" : "autocorr");
  }
}

TEST(Autocorrelation, IsTheAutocovarianceOverLagZero) {
  const int N = static_cast<int>(kSignal.size());
  std::vector<double> acov(kSignal.size()), acorr(kSignal.size());
  autocovar(kSignal.data(), N, acov.data(), 6);
  autocorr(kSignal.data(), N, acorr.data(), 6);
  EXPECT_EQ(acorr[0], 1.0);
  // Exact equality holds only if each value is a single division by lag 0; multiplying by a
  // reciprocal could round differently.
  for (int i = 1; i < 6; ++i) EXPECT_EQ(acorr[static_cast<std::size_t>(i)], acov[static_cast<std::size_t>(i)] / acov[0]);
}

}  // namespace

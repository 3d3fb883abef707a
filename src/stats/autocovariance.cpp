/*
 * Takes the mean once, then spends up to N products on each lag; the autocorrelation normalises
 * that result in place.
 */
#include "stats/autocovariance.hpp"

#include "stats/statistics.hpp"

namespace korvane::detail {

void autocovariance(const double* x, int N, double* acov, int K) {
  const double m = mean(x, N);
  for (int i = 0; i < K; ++i) {
    double sum = 0.0;
    for (int j = 0; j < N - i; ++j) sum += (x[j] - m) * (x[i + j] - m);
    acov[i] = sum / N;
  }
}

void autocorrelation(const double* x, int N, double* acorr, int K) {
  autocovariance(x, N, acorr, K);
  if (K > 0) {
    // Zero when every sample equals the mean; the later lags then become NaN.
    const double r0 = acorr[0];
    for (int i = 1; i < K; ++i) acorr[i] /= r0;
  }
  acorr[0] = 1.0;
}

}  // namespace korvane::detail

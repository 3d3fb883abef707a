// Biased sample autocovariance (the mean of all N samples, divisor N at
// every lag) by direct sums, and the autocorrelation built on it.
#pragma once

namespace korvane::detail {

// acov[i], i < K (0 <= K <= N): sum_{j < N - i} (x[j] - m)(x[i + j] - m) / N.
void autocovariance(const double* x, int N, double* acov, int K);
// The autocovariance divided by its lag 0, with acorr[0] = 1 (written even when K = 0).
void autocorrelation(const double* x, int N, double* acorr, int K);

}  // namespace korvane::detail

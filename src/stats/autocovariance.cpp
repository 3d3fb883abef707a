// autocovar, autocorr: biased sample autocovariance (mean of all N samples,
// divisor N at every lag) by direct sums, and the autocorrelation built on it.
#include <cstdio>

#include <korvane/signal_aux.h>

namespace {

// Lags actually computed for a request of M: none for a negative M, and at
// most N. A request beyond N is announced and then served with N lags.
int effective_count(int M, int N) {
  if (M < 0) return 0;
  if (M > N) {
    std::printf(
        "\n Lag is greater than the length N of the input vector. It is automatically set to "
        "length N - 1.\n");
    std::printf("\n The Output Vector only contains N calculated values.");
    return N;
  }
  return M;
}

}  // namespace

extern "C" void autocovar(const double* x, int N, double* acov, int M) {
  const double m = mean(x, N);
  const int K = effective_count(M, N);
  for (int i = 0; i < K; ++i) {
    double sum = 0.0;
    for (int j = 0; j < N - i; ++j) sum += (x[j] - m) * (x[i + j] - m);
    acov[i] = sum / N;
  }
}

extern "C" void autocorr(const double* x, int N, double* acorr, int M) {
  const int K = effective_count(M, N);  // at most N now: autocovar stays silent
  autocovar(x, N, acorr, K);
  if (K > 0) {
    const double r0 = acorr[0];
    for (int i = 1; i < K; ++i) acorr[i] /= r0;
  }
  acorr[0] = 1.0;
}

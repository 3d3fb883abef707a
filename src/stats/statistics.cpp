// compare_double, mean, var, median, mad, minindex: plain sums in index
// order and full sorts, so results are reproducible to the last bit.
#include <cmath>
#include <cstdlib>
#include <limits>

#include <korvane/signal_aux.h>

extern "C" int compare_double(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

extern "C" double mean(const double* x, int N) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += x[i];
  return sum / static_cast<double>(N);
}

extern "C" double var(const double* x, int N) {
  const double m = mean(x, N);
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += (x[i] - m) * (x[i] - m);
  return sum / static_cast<double>(N);
}

extern "C" double median(double* x, int N) {
  if (N < 1) return std::numeric_limits<double>::quiet_NaN();
  std::qsort(x, static_cast<std::size_t>(N), sizeof(double), compare_double);
  const int h = N / 2;
  if (N % 2 == 1) return x[h];
  return (x[h - 1] + x[h]) / 2.0;
}

extern "C" double mad(double* x, int N) {
  if (N < 1) return std::numeric_limits<double>::quiet_NaN();
  const double m = median(x, N);
  for (int i = 0; i < N; ++i) {
    const double d = x[i] - m;
    x[i] = d > 0 ? d : -d;  // a zero deviation is stored as -0.0
  }
  return median(x, N);
}

extern "C" int minindex(const double* x, int N) {
  double smallest = std::numeric_limits<double>::max();
  int index = 0;
  for (int i = 0; i < N; ++i) {
    if (x[i] < smallest) {
      smallest = x[i];
      index = i;
    }
  }
  return index;
}

// Error measures shared by the transform tests.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace korvane_test {

// The largest absolute value of v (0 for an empty v).
inline double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// The largest absolute difference of b from a, relative to a's largest value.
inline double relative_error(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m / max_abs(a);
}

// How far a wavelet's four filters are from perfect reconstruction as
// published: max |(dec_lo * rec_lo + dec_hi * rec_hi)[n] - 2 delta(n - L + 1)| / 2
// over the full convolution. The table's digits leave about 1e-16 for most
// wavelets, up to about 1e-11 for some symlets, and 2.2e-3 for dmey, whose taps
// approximate the Meyer wavelet.
inline double reconstruction_defect(const double* dec_lo, const double* dec_hi, const double* rec_lo,
                                    const double* rec_hi, int L) {
  double worst = 0.0;
  for (int n = 0; n < 2 * L - 1; ++n) {
    double p = 0.0;
    for (int k = std::max(0, n - L + 1); k <= std::min(n, L - 1); ++k)
      p += dec_lo[k] * rec_lo[n - k] + dec_hi[k] * rec_hi[n - k];
    worst = std::max(worst, std::fabs(p - (n == L - 1 ? 2.0 : 0.0)) / 2.0);
  }
  return worst;
}

// The largest relative error a round trip may leave: J levels with filters
// of L taps over N samples, whose own defect (above) each level passes on.
// Each output of a level sums about L products, the levels add their
// errors, and the longest sums (FFT, many levels) grow slowly with N: 64
// units in the last place per tap and level, times log2(N + 2). That is far
// above what rounding leaves and far below a fault.
inline double roundtrip_tolerance(int N, int L, int J, double defect = 0.0) {
  const double levels = std::max(J, 1);
  return 64.0 * DBL_EPSILON * L * levels * std::log2(N + 2.0) + 8.0 * levels * defect;
}

// The same for a wavelet record (anything with the four filters and filter_length).
template <class Wave>
double roundtrip_tolerance(int N, const Wave& w, int J) {
  return roundtrip_tolerance(N, w.filter_length, J,
                             reconstruction_defect(w.dec_lo, w.dec_hi, w.rec_lo, w.rec_hi, w.filter_length));
}

}  // namespace korvane_test

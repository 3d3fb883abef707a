#include "kernels/branch_passes.hpp"

#include <algorithm>

namespace signal_aux::detail {
namespace {

// Outputs 2l and 2l + 1 for l0 <= l < l1, where a[l - h + 1 .. l] all lie
// inside the sequence: no boundary test in the loop.
template <int H>
void interior_fixed(const double* a, const double* f, int l0, int l1, double* y) {
  for (int l = l0; l < l1; ++l) {
    const double* p = a + l;
    double even = 0.0, odd = 0.0;
    for (int j = 0; j < H; ++j) {
      even += f[2 * j] * p[-j];
      odd += f[2 * j + 1] * p[-j];
    }
    y[2 * l] = even;
    y[2 * l + 1] = odd;
  }
}

void interior_any(const double* a, const double* f, int h, int l0, int l1, double* y) {
  for (int l = l0; l < l1; ++l) {
    const double* p = a + l;
    double even = 0.0, odd = 0.0;
    for (int j = 0; j < h; ++j) {
      even += f[2 * j] * p[-j];
      odd += f[2 * j + 1] * p[-j];
    }
    y[2 * l] = even;
    y[2 * l + 1] = odd;
  }
}

void interior(const double* a, const double* f, int h, int l0, int l1, double* y) {
  switch (h) {
    case 1: return interior_fixed<1>(a, f, l0, l1, y);
    case 2: return interior_fixed<2>(a, f, l0, l1, y);
    case 3: return interior_fixed<3>(a, f, l0, l1, y);
    case 4: return interior_fixed<4>(a, f, l0, l1, y);
    case 5: return interior_fixed<5>(a, f, l0, l1, y);
    case 6: return interior_fixed<6>(a, f, l0, l1, y);
    case 7: return interior_fixed<7>(a, f, l0, l1, y);
    case 8: return interior_fixed<8>(a, f, l0, l1, y);
    case 9: return interior_fixed<9>(a, f, l0, l1, y);
    case 10: return interior_fixed<10>(a, f, l0, l1, y);
    default: return interior_any(a, f, h, l0, l1, y);
  }
}

// Edge outputs of the periodic pass, with the wrapped index.
void periodic_edge(const double* a, int n, const double* f, int h, int l0, int l1, double* y) {
  for (int l = l0; l < l1; ++l) {
    double even = 0.0, odd = 0.0;
    for (int j = 0; j < h; ++j) {
      int d = l - j;
      if (d < 0)
        d += n;
      else if (d >= n)
        d -= n;
      even += f[2 * j] * a[d];
      odd += f[2 * j + 1] * a[d];
    }
    y[2 * l] = even;
    y[2 * l + 1] = odd;
  }
}

}  // namespace

void periodic_pass(const double* a, int n, const double* f, int h, double* y) {
  const int last = n + h - 1;                 // one past the last l
  const int left = std::min(h - 1, last);     // l < left reach before a[0]
  const int right = std::max(n, left);        // l >= right reach past a[n - 1]
  periodic_edge(a, n, f, h, 0, left, y);
  interior(a, f, h, left, right, y);
  periodic_edge(a, n, f, h, right, last, y);
}

void symmetric_pass(const double* a, int n, const double* f, int h, double* y) {
  // l < h - 1: the sums stop at a[0] (j <= l).
  const int left = std::min(h - 1, n);
  for (int l = 0; l < left; ++l) {
    double even = 0.0, odd = 0.0;
    for (int j = 0; j <= l; ++j) {
      even += f[2 * j] * a[l - j];
      odd += f[2 * j + 1] * a[l - j];
    }
    y[2 * l] = even;
    y[2 * l + 1] = odd;
  }
  interior(a, f, h, left, n, y);
}

}  // namespace signal_aux::detail

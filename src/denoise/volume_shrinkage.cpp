#include "denoise/volume_shrinkage.hpp"
#include "denoise/large_storage.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"
#include "stats/statistics.hpp"

namespace korvane::detail {
namespace {

inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

struct Shape {
  std::size_t d, r, c;
  std::size_t size() const { return d * r * c; }
  std::size_t length(int axis) const { return axis == 0 ? d : axis == 1 ? r : c; }
};

large_array grid(std::size_t n) { return large_storage(n); }

// The 8-point Walsh-Hadamard transform in place: v[b] <- sum over d of
// (-1)^popcount(b & d) v[d].
inline void hadamard8(double v[8]) {
  for (int h = 1; h < 8; h <<= 1)
    for (int i = 0; i < 8; i += 2 * h)
      for (int j = i; j < i + h; ++j) {
        const double a = v[j], b = v[j + h];
        v[j] = a + b;
        v[j + h] = a - b;
      }
}

inline std::size_t wrap_add(std::size_t i, std::size_t s, std::size_t L) { return (i + s) % L; }

// One level of the analysis in one sweep: band b (bit 2 axis 0, bit 1 axis
// 1, bit 0 axis 2 high) = (1/8) sum over the 8 corners d of (-1)^popcount(b
// & d) a[v - D d]; out[0] receives the approximation, out[1..7] the
// details, or with kGain the details already in out[1..7] are multiplied
// by the Wiener gain q^2 / (q^2 + s2) of the band values q computed here.
template <bool kGain>
void analysis_level(const double* a, const Shape& sh, std::size_t D, double* const out[8], double s2) {
  const std::size_t C = sh.c, R = sh.r;
  const std::size_t dc = D % C, sp = sh.d - D % sh.d, sr = R - D % R;  // backward shifts as forward ones
  std::vector<double> shifted(4 * C);
  for (std::size_t p = 0; p < sh.d; ++p) {
    const std::size_t pm = wrap_add(p, sp, sh.d);
    for (std::size_t i = 0; i < R; ++i) {
      const std::size_t im = wrap_add(i, sr, R);
      const double* rows[4] = {a + (p * R + i) * C, a + (p * R + im) * C, a + (pm * R + i) * C, a + (pm * R + im) * C};
      // Each corner row moved right by D (column k - D at k).
      for (int r = 0; r < 4; ++r) {
        double* m = shifted.data() + static_cast<std::size_t>(r) * C;
        std::copy_n(rows[r] + (C - dc), dc, m);
        std::copy_n(rows[r], C - dc, m + dc);
      }
      const double* rm[4] = {shifted.data(), shifted.data() + C, shifted.data() + 2 * C, shifted.data() + 3 * C};
      const std::size_t base = (p * R + i) * C;
      double* o[8];
      for (int b = 0; b < 8; ++b) o[b] = out[b] + base;
      for (std::size_t k = 0; k < C; ++k) {
        // corner d: bit 2 axis 0 (plane - D), bit 1 axis 1 (row - D), bit 0 axis 2 (col - D)
        double v[8] = {rows[0][k], rm[0][k], rows[1][k], rm[1][k], rows[2][k], rm[2][k], rows[3][k], rm[3][k]};
        hadamard8(v);
        if constexpr (kGain) {
          o[0][k] = 0.125 * v[0];
          for (int b = 1; b < 8; ++b) {
            const double q = 0.125 * v[b], q2 = q * q;
            o[b][k] *= q2 / (q2 + s2);
          }
        } else {
          for (int b = 0; b < 8; ++b) o[b][k] = 0.125 * v[b];
        }
      }
    }
  }
}

// One level of the synthesis in one sweep: x[v] = (1/8) sum over the
// corners d of g_d[v + D d], g_d = sum over bands b of (-1)^popcount(b & d)
// band_b (shrink(b, value) applied to each detail value as it is read).
template <class Shrink>
void synthesis_level(const double* const in[8], const Shape& sh, std::size_t D, Shrink shrink, double* x) {
  const std::size_t C = sh.c, R = sh.r;
  const std::size_t dc = D % C;
  // The 8 band rows of one corner row, shrunk; g for its two corners; the sum.
  std::vector<double> buf(8 * C), g0(C), g1(C), acc(C);
  for (std::size_t p = 0; p < sh.d; ++p) {
    const std::size_t pp = wrap_add(p, D % sh.d, sh.d);
    for (std::size_t i = 0; i < R; ++i) {
      const std::size_t ip = wrap_add(i, D % R, R);
      // corner rows: bit 2 plane + D, bit 1 row + D
      const std::size_t row_of[4] = {(p * R + i) * C, (p * R + ip) * C, (pp * R + i) * C, (pp * R + ip) * C};
      std::fill(acc.begin(), acc.end(), 0.0);
      for (int r = 0; r < 4; ++r) {
        const double* src0 = in[0] + row_of[r];
        std::copy_n(src0, C, buf.data());
        for (int b = 1; b < 8; ++b) {
          const double* src = in[b] + row_of[r];
          double* dst = buf.data() + static_cast<std::size_t>(b) * C;
          for (std::size_t k = 0; k < C; ++k) dst[k] = shrink(b, src[k]);
        }
        const int d0 = r << 1, d1 = d0 | 1;
        std::fill(g0.begin(), g0.end(), 0.0);
        std::fill(g1.begin(), g1.end(), 0.0);
        for (int b = 0; b < 8; ++b) {
          const double s0 = (__builtin_popcount(static_cast<unsigned>(b & d0)) & 1) ? -1.0 : 1.0;
          const double s1 = (__builtin_popcount(static_cast<unsigned>(b & d1)) & 1) ? -1.0 : 1.0;
          const double* v = buf.data() + static_cast<std::size_t>(b) * C;
          for (std::size_t k = 0; k < C; ++k) {
            g0[k] += s0 * v[k];
            g1[k] += s1 * v[k];
          }
        }
        for (std::size_t k = 0; k + dc < C; ++k) acc[k] += g0[k] + g1[k + dc];
        for (std::size_t k = C - dc; k < C; ++k) acc[k] += g0[k] + g1[k + dc - C];
      }
      double* o = x + (p * R + i) * C;
      for (std::size_t k = 0; k < C; ++k) o[k] = 0.125 * acc[k];
    }
  }
}

// ---- the decimated path: the orthonormal 3-D Haar transform, cycle-spun ----

struct Box {
  std::size_t d, r, c;  // the region [0, d) x [0, r) x [0, c) of the full grid
};

// One level of the orthonormal Haar transform (or its inverse) on a box of
// even sides inside the full grid: each axis in turn, whole rows at a time
// (tmp holds the box).
void haar_level(double* x, const Shape& sh, const Box& b, bool inverse, std::vector<double>& tmp) {
  const double h = 1.0 / std::sqrt(2.0);
  const std::size_t R = sh.r, C = sh.c;
  tmp.resize(b.d * b.r * b.c);
  auto row = [&](std::size_t p, std::size_t i) { return x + (p * R + i) * C; };
  auto trow = [&](std::size_t p, std::size_t i) { return tmp.data() + (p * b.r + i) * b.c; };
  // A pair of rows u, v into the rows s = h (u + v), t = h (u - v).
  auto butterfly = [&](const double* u, const double* v, double* s, double* t, std::size_t len) {
    for (std::size_t k = 0; k < len; ++k) {
      s[k] = h * (u[k] + v[k]);
      t[k] = h * (u[k] - v[k]);
    }
  };
  auto columns = [&](bool inv) {  // axis 2, within each row
    const std::size_t half = b.c / 2;
    for (std::size_t p = 0; p < b.d; ++p)
      for (std::size_t i = 0; i < b.r; ++i) {
        double* r = row(p, i);
        double* t = trow(0, 0);
        if (!inv) {
          for (std::size_t k = 0; k < half; ++k) {
            t[k] = h * (r[2 * k] + r[2 * k + 1]);
            t[half + k] = h * (r[2 * k] - r[2 * k + 1]);
          }
        } else {
          for (std::size_t k = 0; k < half; ++k) {
            t[2 * k] = h * (r[k] + r[half + k]);
            t[2 * k + 1] = h * (r[k] - r[half + k]);
          }
        }
        std::copy_n(t, b.c, r);
      }
  };
  auto rows_axis = [&](bool inv) {  // axis 1, within each plane
    const std::size_t half = b.r / 2;
    for (std::size_t p = 0; p < b.d; ++p) {
      for (std::size_t i = 0; i < half; ++i) {
        if (!inv) {
          butterfly(row(p, 2 * i), row(p, 2 * i + 1), trow(0, i), trow(0, half + i), b.c);
        } else {
          butterfly(row(p, i), row(p, half + i), trow(0, 2 * i), trow(0, 2 * i + 1), b.c);
        }
      }
      for (std::size_t i = 0; i < b.r; ++i) std::copy_n(trow(0, i), b.c, row(p, i));
    }
  };
  auto planes_axis = [&](bool inv) {  // axis 0
    const std::size_t half = b.d / 2;
    for (std::size_t p = 0; p < half; ++p)
      for (std::size_t i = 0; i < b.r; ++i) {
        if (!inv) {
          butterfly(row(2 * p, i), row(2 * p + 1, i), trow(p, i), trow(half + p, i), b.c);
        } else {
          butterfly(row(p, i), row(half + p, i), trow(2 * p, i), trow(2 * p + 1, i), b.c);
        }
      }
    for (std::size_t p = 0; p < b.d; ++p)
      for (std::size_t i = 0; i < b.r; ++i) std::copy_n(trow(p, i), b.c, row(p, i));
  };
  if (!inverse) {
    planes_axis(false);
    rows_axis(false);
    columns(false);
  } else {
    columns(true);
    rows_axis(true);
    planes_axis(true);
  }
}

// ---- the decimated path's first level, fused -------------------------------------------
//
// The first level of the orthonormal Haar transform touches every voxel:
// done axis by axis it costs six passes over the volume each way. Here it
// is one: each 2 x 2 x 2 block's 8 values go through the 8-point
// Walsh-Hadamard butterfly (over 2 sqrt 2) straight into the 8 octants of
// the layout (band b, bit 2 axis 0, bit 1 axis 1, bit 0 axis 2 high, at
// plane P + (b & 4 ? d / 2 : 0), row I + (b & 2 ? r / 2 : 0), column K +
// (b & 1 ? c / 2 : 0)). The cycle spinning's circular shift is folded
// into the reading and the shift back into the writing.

constexpr double kOctant = 0.35355339059327376220;  // 1 / (2 sqrt 2)

// The source row of voxel row (p, i) of x moved by (a, b, e): the row of
// x at ((p - a) mod d, (i - b) mod r), its columns moved right by e, into m.
void moved_row(const double* x, const Shape& sh, std::size_t p, std::size_t i, std::size_t a, std::size_t b,
               std::size_t e, double* m) {
  const std::size_t sp = (p + sh.d - a % sh.d) % sh.d, si = (i + sh.r - b % sh.r) % sh.r, C = sh.c;
  const double* src = x + (sp * sh.r + si) * C;
  const std::size_t s = e % C;
  std::copy_n(src + (C - s), s, m);
  std::copy_n(src, C - s, m + s);
}

// The 8-point butterfly over 8 rows of hc values at once (t[d * hc + K]),
// each stage a loop the compiler can vectorise.
void hadamard8_rows(double* __restrict t, std::size_t hc) {
  for (std::size_t h = 1; h < 8; h <<= 1)
    for (std::size_t i = 0; i < 8; i += 2 * h)
      for (std::size_t j = i; j < i + h; ++j) {
        double* __restrict u = t + j * hc;
        double* __restrict v = t + (j + h) * hc;
        for (std::size_t K = 0; K < hc; ++K) {
          const double a = u[K], b = v[K];
          u[K] = a + b;
          v[K] = a - b;
        }
      }
}

// The corners of a row of blocks: t[d][K] = row (2 dp + di)[2 K + dk] for
// d = 4 dp + 2 di + dk, from the block's 4 voxel rows.
void corners_of(const double* const r[4], std::size_t hc, double* __restrict t) {
  for (std::size_t d = 0; d < 8; ++d) {
    const double* __restrict src = r[d >> 1] + (d & 1);
    double* __restrict dst = t + d * hc;
    for (std::size_t K = 0; K < hc; ++K) dst[K] = src[2 * K];
  }
}

// Octant row of band b for block row (P, I).
inline std::size_t octant_row(const Shape& sh, int band, std::size_t P, std::size_t I) {
  return ((P + ((band & 4) ? sh.d / 2 : 0)) * sh.r + I + ((band & 2) ? sh.r / 2 : 0)) * sh.c +
         ((band & 1) ? sh.c / 2 : 0);
}

// Level 1 of x moved by shift (a, b, e) into c; sums[b - 1] += the
// squares of band b's values.
void fused_forward1(const double* x, const Shape& sh, const std::size_t shift[3], double* c, double* sums,
                    std::vector<double>& rows) {
  const std::size_t C = sh.c, hd = sh.d / 2, hr = sh.r / 2, hc = C / 2;
  rows.resize(12 * C);
  double* const t = rows.data() + 4 * C;
  double ss[8] = {};
  for (std::size_t P = 0; P < hd; ++P)
    for (std::size_t I = 0; I < hr; ++I) {
      for (std::size_t r = 0; r < 4; ++r)
        moved_row(x, sh, 2 * P + (r >> 1), 2 * I + (r & 1), shift[0], shift[1], shift[2], rows.data() + r * C);
      const double* const r4[4] = {rows.data(), rows.data() + C, rows.data() + 2 * C, rows.data() + 3 * C};
      corners_of(r4, hc, t);
      hadamard8_rows(t, hc);
      for (int band = 0; band < 8; ++band) {
        const double* __restrict v = t + static_cast<std::size_t>(band) * hc;
        double* __restrict o = c + octant_row(sh, band, P, I);
        double acc = 0.0;
        for (std::size_t K = 0; K < hc; ++K) {
          const double w = kOctant * v[K];
          o[K] = w;
          acc += w * w;
        }
        ss[band] += acc;
      }
    }
  if (sums)
    for (int band = 1; band < 8; ++band) sums[band - 1] += ss[band];
}

// The inverse of level 1: the approximation from a's octant 0, the details
// from the octants 1..7 of c through shrink(band, value), into the voxels of
// out moved back by shift (voxel v of the estimate to v - shift), added to
// them when accumulate.
template <class Shrink>
void fused_inverse1(const double* a, const double* c, const Shape& sh, const std::size_t shift[3], Shrink shrink,
                    bool accumulate, double* out, std::vector<double>& rows) {
  const std::size_t C = sh.c, hd = sh.d / 2, hr = sh.r / 2, hc = C / 2;
  rows.resize(12 * C);
  double* const t = rows.data() + 4 * C;
  for (std::size_t P = 0; P < hd; ++P)
    for (std::size_t I = 0; I < hr; ++I) {
      for (int band = 0; band < 8; ++band) {
        const double* __restrict in = (band == 0 ? a : c) + octant_row(sh, band, P, I);
        double* __restrict v = t + static_cast<std::size_t>(band) * hc;
        if (band == 0)
          std::copy_n(in, hc, v);
        else
          for (std::size_t K = 0; K < hc; ++K) v[K] = shrink(band, in[K]);
      }
      hadamard8_rows(t, hc);
      // Row r of the block is voxel row (2P + dp, 2I + di) of the moved
      // volume: it goes to ((2P + dp - a) mod d, (2I + di - b) mod r), its
      // columns moved left by e.
      for (std::size_t r = 0; r < 4; ++r) {
        double* __restrict row = rows.data() + r * C;
        const double* __restrict even = t + (2 * r) * hc;
        const double* __restrict odd = t + (2 * r + 1) * hc;
        for (std::size_t K = 0; K < hc; ++K) {
          row[2 * K] = kOctant * even[K];
          row[2 * K + 1] = kOctant * odd[K];
        }
        const std::size_t p = (2 * P + (r >> 1) + sh.d - shift[0] % sh.d) % sh.d;
        const std::size_t i = (2 * I + (r & 1) + sh.r - shift[1] % sh.r) % sh.r;
        double* __restrict dst = out + (p * sh.r + i) * C;
        const std::size_t s = shift[2] % C;
        // dst[k] = row[(k + s) mod C]
        if (accumulate) {
          for (std::size_t k = 0; k < C - s; ++k) dst[k] += row[k + s];
          for (std::size_t k = C - s; k < C; ++k) dst[k] += row[k + s - C];
        } else {
          std::copy_n(row + s, C - s, dst);
          std::copy_n(row, s, dst + (C - s));
        }
      }
    }
}

// Level 1 of the pilot x (unshifted): its approximation into a's octant 0,
// and each detail of c in octants 1..7 multiplied by the Wiener gain q^2 /
// (q^2 + s2) of the pilot's value q in its place.
void fused_wiener1(const double* x, const Shape& sh, double s2, double* a, double* c, std::vector<double>& rows) {
  const std::size_t C = sh.c, R = sh.r, hd = sh.d / 2, hr = sh.r / 2, hc = C / 2;
  rows.resize(12 * C);
  double* const t = rows.data() + 4 * C;
  for (std::size_t P = 0; P < hd; ++P)
    for (std::size_t I = 0; I < hr; ++I) {
      const double* const r4[4] = {x + ((2 * P) * R + 2 * I) * C, x + ((2 * P) * R + 2 * I + 1) * C,
                                   x + ((2 * P + 1) * R + 2 * I) * C, x + ((2 * P + 1) * R + 2 * I + 1) * C};
      corners_of(r4, hc, t);
      hadamard8_rows(t, hc);
      for (int band = 0; band < 8; ++band) {
        const double* __restrict v = t + static_cast<std::size_t>(band) * hc;
        double* __restrict o = (band == 0 ? a : c) + octant_row(sh, band, P, I);
        if (band == 0) {
          for (std::size_t K = 0; K < hc; ++K) o[K] = kOctant * v[K];
        } else {
          for (std::size_t K = 0; K < hc; ++K) {
            const double q = kOctant * v[K], q2 = q * q;
            o[K] *= q2 / (q2 + s2);
          }
        }
      }
    }
}

// The coefficients of levels 2 .. J inside octant 0 (box of the full grid
// of the level-1 approximation's sides): calls f(level, band, index).
template <class F>
void for_each_inner_detail(const Shape& sh, int J, F f) {
  for (int j = 2; j <= J; ++j) {
    const std::size_t hd = sh.d >> j, hr = sh.r >> j, hc = sh.c >> j;
    for (int band = 1; band < 8; ++band) {
      const std::size_t p0 = (band & 4) ? hd : 0, i0 = (band & 2) ? hr : 0, k0 = (band & 1) ? hc : 0;
      for (std::size_t p = p0; p < p0 + hd; ++p)
        for (std::size_t i = i0; i < i0 + hr; ++i) {
          const std::size_t row = (p * sh.r + i) * sh.c;
          for (std::size_t k = k0; k < k0 + hc; ++k) f(j, band, row + k);
        }
    }
  }
}

// Copies octant 0 (the box d/2 x r/2 x c/2) of src into dst.
void copy_octant(const double* src, const Shape& sh, double* dst) {
  for (std::size_t p = 0; p < sh.d / 2; ++p)
    for (std::size_t i = 0; i < sh.r / 2; ++i) {
      const std::size_t at = (p * sh.r + i) * sh.c;
      std::copy_n(src + at, sh.c / 2, dst + at);
    }
}

// Levels 2 .. J forward (or inverse) on octant 0.
void inner_forward(double* x, const Shape& sh, int J, std::vector<double>& line) {
  for (int j = 2; j <= J; ++j) haar_level(x, sh, {sh.d >> (j - 1), sh.r >> (j - 1), sh.c >> (j - 1)}, false, line);
}
void inner_inverse(double* x, const Shape& sh, int J, std::vector<double>& line) {
  for (int j = J; j >= 2; --j) haar_level(x, sh, {sh.d >> (j - 1), sh.r >> (j - 1), sh.c >> (j - 1)}, true, line);
}

// One estimate of the decimated path on x moved by shift, added (moved
// back) into acc: the BayesShrink pilot, then the Wiener gain from its
// coefficients. c, p, e are working grids.
void decimated_estimate_into(const double* x, const Shape& sh, int J, double sigma, const std::size_t shift[3],
                             double* c, double* p, double* e, double* acc, bool first, std::vector<double>& line,
                             std::vector<double>& rows) {
  std::vector<double> ss(sz(7 * J), 0.0), T(ss.size());
  fused_forward1(x, sh, shift, c, ss.data(), rows);
  inner_forward(c, sh, J, line);
  for_each_inner_detail(sh, J, [&](int j, int b, std::size_t i) { ss[sz(7 * (j - 1) + b - 1)] += c[i] * c[i]; });
  for (int j = 1; j <= J; ++j) {
    const double count = static_cast<double>((sh.d >> j) * (sh.r >> j) * (sh.c >> j));
    for (int b = 1; b < 8; ++b)
      T[sz(7 * (j - 1) + b - 1)] = bayes_threshold(sigma, ss[sz(7 * (j - 1) + b - 1)] / count);
  }
  auto soft = [](double w, double t) {
    const double m = std::fabs(w) - t;
    return m > 0 ? std::copysign(m, w) : 0.0;
  };
  // The pilot: levels J .. 2 of the thresholded coefficients in p's octant
  // 0, then level 1 with the thresholds applied as it reads, into e.
  copy_octant(c, sh, p);
  for_each_inner_detail(sh, J, [&](int j, int b, std::size_t i) { p[i] = soft(p[i], T[sz(7 * (j - 1) + b - 1)]); });
  inner_inverse(p, sh, J, line);
  const std::size_t none[3] = {0, 0, 0};
  fused_inverse1(p, c, sh, none, [&](int b, double w) { return soft(w, T[sz(b - 1)]); }, false, e, rows);
  // The Wiener gain from the pilot's coefficients, level 1 fused, then the
  // levels inside octant 0.
  const double s2 = sigma * sigma;
  fused_wiener1(e, sh, s2, p, c, rows);
  inner_forward(p, sh, J, line);
  for_each_inner_detail(sh, J, [&](int, int, std::size_t i) {
    const double q2 = p[i] * p[i];
    c[i] *= q2 / (q2 + s2);
  });
  inner_inverse(c, sh, J, line);
  fused_inverse1(c, c, sh, shift, [](int, double w) { return w; }, !first, acc, rows);
}

}  // namespace

int decimated_volume_levels(int depth, int rows, int cols) {
  int J = 0;
  while (J < 3 && depth % (2 << J) == 0 && rows % (2 << J) == 0 && cols % (2 << J) == 0) ++J;
  return J;
}

int default_volume_levels(int depth, int rows, int cols) {
  return std::min(3, max_level(std::min({depth, rows, cols})));
}

void check_volume(int depth, int rows, int cols, const VolumeOptions& o) {
  if (depth < 1 || rows < 1 || cols < 1) refuse(msg::volume_shape, depth, rows, cols);
  if (static_cast<long long>(depth) * rows * cols > INT_MAX) refuse(msg::volume_beyond_int, depth, rows, cols);
  const int limit = max_level(std::min({depth, rows, cols}));
  if (o.levels < 0 || o.levels > limit) refuse(msg::volume_levels, depth, rows, cols, limit, o.levels);
  // (a shift by 1 along a side of 1 is no shift: 2 is accepted for any volume)
  const int most = std::max(2, std::min({depth, rows, cols}));
  if (o.shifts < 1 || o.shifts > most) refuse(msg::volume_shifts, depth, rows, cols, most, o.shifts);
  if (o.sigma && !(std::isfinite(*o.sigma) && *o.sigma >= 0.0)) refuse(msg::known_sigma, *o.sigma);
  if (std::isnan(o.low) || std::isnan(o.high) || o.low > o.high) refuse(msg::image_range, o.low, o.high);
}

double estimate_volume_noise(const double* x, int depth, int rows, int cols) {
  if (depth < 2 || rows < 2 || cols < 2) refuse(msg::volume_no_block, depth, rows, cols);
  const std::size_t bd = sz(depth / 2), br = sz(rows / 2), bc = sz(cols / 2), R = sz(rows), C = sz(cols);
  std::vector<double> d(bd * br * bc), work(d.size());
  const double scale = 1.0 / (2.0 * std::sqrt(2.0));
  for (std::size_t p = 0; p < bd; ++p)
    for (std::size_t i = 0; i < br; ++i)
      for (std::size_t k = 0; k < bc; ++k) {
        double v = 0;
        for (std::size_t dp = 0; dp < 2; ++dp)
          for (std::size_t di = 0; di < 2; ++di)
            for (std::size_t dk = 0; dk < 2; ++dk) {
              const double sign = ((dp + di + dk) % 2) ? -1.0 : 1.0;
              v += sign * x[((2 * p + dp) * R + 2 * i + di) * C + 2 * k + dk];
            }
        d[(p * br + i) * bc + k] = v * scale;
      }
  return median_magnitude(d, work) / 0.6745;
}

void denoise_volume(const double* x, int depth, int rows, int cols, const VolumeOptions& o,
                    double* out) {
  check_volume(depth, rows, cols, o);
  const Shape sh{sz(depth), sz(rows), sz(cols)};
  const std::size_t n = sh.size();
  if (o.refuse_non_finite && !all_finite(x, static_cast<long long>(n)))
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(x[i])) refuse(msg::not_finite, i, x[i]);
  const double sigma = o.sigma ? *o.sigma : estimate_volume_noise(x, depth, rows, cols);
  if (!o.maximal_overlap && o.levels == 0 && sigma > 0.0) {
    // Sides that 2^J does not divide (J the levels the shortest side
    // allows) would cut the decimated path's levels, or send an odd side to
    // the maximal-overlap path: the volume is extended by its mirror image
    // (x[n - 1 - m] after x[n - 1 + m]) to the next multiples of 2^J,
    // denoised at J levels with this noise level, and cut back.
    const int J = default_volume_levels(depth, rows, cols);
    const int step = 1 << J;
    auto up = [step](int side) { return (side + step - 1) / step * step; };
    const long long padded = static_cast<long long>(up(depth)) * up(rows) * up(cols);
    if (J > decimated_volume_levels(depth, rows, cols) && padded <= INT_MAX) {
      const int D = up(depth), R = up(rows), C = up(cols);
      auto mirror = [](int i, int side) { return i < side ? i : 2 * side - 1 - i; };
      std::vector<double> big(sz(D) * sz(R) * sz(C));
      for (int q = 0; q < D; ++q)
        for (int i = 0; i < R; ++i) {
          const double* src = x + (sz(mirror(q, depth)) * sz(rows) + sz(mirror(i, rows))) * sz(cols);
          double* dst = big.data() + (sz(q) * sz(R) + sz(i)) * sz(C);
          for (int k = 0; k < C; ++k) dst[k] = src[mirror(k, cols)];
        }
      VolumeOptions inner = o;
      inner.levels = J;
      inner.sigma = sigma;
      inner.refuse_non_finite = false;
      denoise_volume(big.data(), D, R, C, inner, big.data());
      for (int q = 0; q < depth; ++q)
        for (int i = 0; i < rows; ++i)
          std::copy_n(big.data() + (sz(q) * sz(R) + sz(i)) * sz(C), cols,
                      out + (sz(q) * sz(rows) + sz(i)) * sz(cols));
      return;
    }
  }
  if (!o.maximal_overlap) {
    const int Jd = o.levels == 0 ? decimated_volume_levels(depth, rows, cols) : o.levels;
    if (Jd > 0 && o.levels <= decimated_volume_levels(depth, rows, cols) && sigma > 0.0) {
      // The shifts: every (a, b, f) in [0, K)^3, or along the diagonal (s, s, s), s in [0, K).
      const int K = o.shifts;
      std::vector<std::array<std::size_t, 3>> moves;
      if (o.diagonal_shifts) {
        for (int s = 0; s < K; ++s) moves.push_back({sz(s), sz(s), sz(s)});
      } else {
        for (int a = 0; a < K; ++a)
          for (int b = 0; b < K; ++b)
            for (int f = 0; f < K; ++f) moves.push_back({sz(a), sz(b), sz(f)});
      }
      const large_array c = grid(n), p = grid(n), e = grid(n);
      // The sum goes to out directly unless out is x, which every estimate reads.
      large_array own;
      double* const acc = out == x ? (own = grid(n)).get() : out;
      std::vector<double> line, rows;
      for (std::size_t m = 0; m < moves.size(); ++m)
        decimated_estimate_into(x, sh, Jd, sigma, moves[m].data(), c.get(), p.get(), e.get(), acc, m == 0, line, rows);
      const double count = static_cast<double>(moves.size());
      for (std::size_t i = 0; i < n; ++i) out[i] = std::min(std::max(acc[i] / count, o.low), o.high);
      return;
    }
  }
  const int J = o.levels == 0 ? default_volume_levels(depth, rows, cols) : o.levels;

  // The detail bands of every level, the approximation of the last, and
  // two working grids.
  std::vector<large_array> bands(sz(7 * J));
  for (auto& g : bands) g = grid(n);
  const large_array approx = grid(n), g1 = grid(n), g2 = grid(n);
  auto band = [&](int j, int b) { return bands[sz(7 * (j - 1) + (b - 1))].get(); };
  auto level_variance = [&](int j) { return sigma * sigma * std::pow(8.0, -j); };
  auto level_inputs = [&](int j, const double* a, const double** in) {
    in[0] = a;
    for (int b = 1; b < 8; ++b) in[b] = band(j, b);
  };

  // Analysis of x, the approximations alternating between g1 and g2.
  const double* a = x;
  for (int j = 1; j <= J; ++j) {
    double* next = (j & 1) ? g1.get() : g2.get();
    double* const to[8] = {next, band(j, 1), band(j, 2), band(j, 3), band(j, 4), band(j, 5), band(j, 6), band(j, 7)};
    analysis_level<false>(a, sh, std::size_t{1} << (j - 1), to, 0.0);
    a = next;
  }
  std::copy_n(a, n, approx.get());
  if (!(sigma > 0.0)) {
    // Without noise the method keeps every coefficient: the volume itself.
    if (out != x) std::copy_n(x, n, out);
  } else {
    // The pilot: soft BayesShrink thresholds, applied as the synthesis reads.
    std::vector<double> T(sz(7 * J));
    for (int j = 1; j <= J; ++j)
      for (int b = 1; b < 8; ++b) {
        const double* w = band(j, b);
        double ss = 0;
        for (std::size_t i = 0; i < n; ++i) ss += w[i] * w[i];
        T[sz(7 * (j - 1) + b - 1)] = bayes_threshold(std::sqrt(level_variance(j)), ss / static_cast<double>(n));
      }
    // Synthesis from approx; each level into g1 or g2 (out holds the last).
    auto synthesize = [&](bool pilot, double* last) {
      const double* cur = approx.get();
      for (int j = J; j >= 1; --j) {
        double* dst = j == 1 ? last : (j & 1) ? g1.get() : g2.get();
        const double* in[8];
        level_inputs(j, cur, in);
        const double* th = T.data() + 7 * (j - 1);
        if (pilot)
          synthesis_level(in, sh, std::size_t{1} << (j - 1),
                          [th](int b, double w) {
                            const double m = std::fabs(w) - th[b - 1];
                            return m > 0 ? std::copysign(m, w) : 0.0;
                          },
                          dst);
        else
          synthesis_level(in, sh, std::size_t{1} << (j - 1), [](int, double w) { return w; }, dst);
        cur = dst;
      }
    };
    synthesize(true, out);  // the pilot, in out (x is not read again)
    // The Wiener gain from the pilot's own coefficients, level by level.
    a = out;
    for (int j = 1; j <= J; ++j) {
      double* next = (j & 1) ? g1.get() : g2.get();
      double* const to[8] = {next, band(j, 1), band(j, 2), band(j, 3), band(j, 4), band(j, 5), band(j, 6), band(j, 7)};
      analysis_level<true>(a, sh, std::size_t{1} << (j - 1), to, level_variance(j));
      a = next;
    }
    // The result from the volume's approximation and the gained details.
    synthesize(false, out);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = std::min(std::max(out[i], o.low), o.high);
}

}  // namespace korvane::detail

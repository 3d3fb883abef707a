#include "denoise/image_dct_stage.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::detail {
namespace {

constexpr int B = kDctWindow;
inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

// F[v][r] = c_v cos(pi (2 r + 1) v / 16), the orthonormal DCT-II of 8
// points; F[v][7 - r] = (-1)^v F[v][r], so each transform is 4 x 4 even
// and 4 x 4 odd products.
struct Basis {
  float f[B][B];
  Basis() {
    for (int v = 0; v < B; ++v)
      for (int r = 0; r < B; ++r) {
        const double c = v == 0 ? std::sqrt(1.0 / B) : std::sqrt(2.0 / B);
        f[v][r] = static_cast<float>(c * std::cos(M_PI * (2 * r + 1) * v / (2.0 * B)));
      }
  }
};

// The products of one 8-point transform, f[v][r], passed by value so that
// the loops below see them as constants.
struct Taps {
  float f[B][B];
};

// The loops below run in 8-float vectors where the processor has them
// (one clone per instruction set, chosen when the library loads); each
// value is computed with the same operations in every clone, so the
// results are the same bits on every processor.
// Not under ThreadSanitizer: its run time is not ready when the clones'
// resolvers run, at load.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define KORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVANE_VECTOR_CLONES
#endif

// X[v] = sum_r f[v][r] x[r] over rows of n values (restrict parameters: no
// output row is an input row, which lets the loop be vectorised).
KORVANE_VECTOR_CLONES void forward_rows(const Taps t, const float* __restrict x0, const float* __restrict x1, const float* __restrict x2,
                  const float* __restrict x3, const float* __restrict x4, const float* __restrict x5,
                  const float* __restrict x6, const float* __restrict x7, float* __restrict X0, float* __restrict X1,
                  float* __restrict X2, float* __restrict X3, float* __restrict X4, float* __restrict X5,
                  float* __restrict X6, float* __restrict X7, std::size_t n) {
  const auto& f = t.f;
  for (std::size_t k = 0; k < n; ++k) {
    const float s0 = x0[k] + x7[k], s1 = x1[k] + x6[k], s2 = x2[k] + x5[k], s3 = x3[k] + x4[k];
    const float d0 = x0[k] - x7[k], d1 = x1[k] - x6[k], d2 = x2[k] - x5[k], d3 = x3[k] - x4[k];
    X0[k] = f[0][0] * s0 + f[0][1] * s1 + f[0][2] * s2 + f[0][3] * s3;
    X2[k] = f[2][0] * s0 + f[2][1] * s1 + f[2][2] * s2 + f[2][3] * s3;
    X4[k] = f[4][0] * s0 + f[4][1] * s1 + f[4][2] * s2 + f[4][3] * s3;
    X6[k] = f[6][0] * s0 + f[6][1] * s1 + f[6][2] * s2 + f[6][3] * s3;
    X1[k] = f[1][0] * d0 + f[1][1] * d1 + f[1][2] * d2 + f[1][3] * d3;
    X3[k] = f[3][0] * d0 + f[3][1] * d1 + f[3][2] * d2 + f[3][3] * d3;
    X5[k] = f[5][0] * d0 + f[5][1] * d1 + f[5][2] * d2 + f[5][3] * d3;
    X7[k] = f[7][0] * d0 + f[7][1] * d1 + f[7][2] * d2 + f[7][3] * d3;
  }
}

// x[r] = sum_v f[v][r] X[v], rows as above.
KORVANE_VECTOR_CLONES void inverse_rows(const Taps t, const float* __restrict X0, const float* __restrict X1, const float* __restrict X2,
                  const float* __restrict X3, const float* __restrict X4, const float* __restrict X5,
                  const float* __restrict X6, const float* __restrict X7, float* __restrict x0, float* __restrict x1,
                  float* __restrict x2, float* __restrict x3, float* __restrict x4, float* __restrict x5,
                  float* __restrict x6, float* __restrict x7, std::size_t n) {
  const auto& f = t.f;
  for (std::size_t k = 0; k < n; ++k) {
    const float a0 = X0[k], a1 = X1[k], a2 = X2[k], a3 = X3[k], a4 = X4[k], a5 = X5[k], a6 = X6[k], a7 = X7[k];
    const float e0 = f[0][0] * a0 + f[2][0] * a2 + f[4][0] * a4 + f[6][0] * a6;
    const float e1 = f[0][1] * a0 + f[2][1] * a2 + f[4][1] * a4 + f[6][1] * a6;
    const float e2 = f[0][2] * a0 + f[2][2] * a2 + f[4][2] * a4 + f[6][2] * a6;
    const float e3 = f[0][3] * a0 + f[2][3] * a2 + f[4][3] * a4 + f[6][3] * a6;
    const float o0 = f[1][0] * a1 + f[3][0] * a3 + f[5][0] * a5 + f[7][0] * a7;
    const float o1 = f[1][1] * a1 + f[3][1] * a3 + f[5][1] * a5 + f[7][1] * a7;
    const float o2 = f[1][2] * a1 + f[3][2] * a3 + f[5][2] * a5 + f[7][2] * a7;
    const float o3 = f[1][3] * a1 + f[3][3] * a3 + f[5][3] * a5 + f[7][3] * a7;
    x0[k] = e0 + o0;
    x7[k] = e0 - o0;
    x1[k] = e1 + o1;
    x6[k] = e1 - o1;
    x2[k] = e2 + o2;
    x5[k] = e2 - o2;
    x3[k] = e3 + o3;
    x4[k] = e3 - o3;
  }
}

// The pilot's coefficient in the gain: mostly the two-stage estimate's,
// with a share of the window's own coefficient kept by a hard threshold of
// 2.7 s (a pilot of another kind, whose errors differ).
constexpr float kEstimateShare = 0.85f, kHardShare = 0.15f, kHardThreshold = 2.7f;

// z *= g, g = c^2 / (c^2 + s2) with c = 0.85 q + 0.15 (z where |z| > t,
// else 0), and sum += g^2, elementwise.
KORVANE_VECTOR_CLONES void gain_row(float* __restrict z, const float* __restrict q, float s2, float t,
                                    float* __restrict sum, std::size_t n) {
  const std::int32_t tbits = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(t));
  for (std::size_t k = 0; k < n; ++k) {
    const float w = z[k];
    // |w| > t compared on the bits (t >= 0), so that the loop has no branch.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(w);
    const std::int32_t magnitude = static_cast<std::int32_t>(bits & 0x7fffffffu);
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(magnitude > tbits);
    const float kept = std::bit_cast<float>(bits & mask);
    const float c = kEstimateShare * q[k] + kHardShare * kept;
    const float c2 = c * c, g = c2 / (c2 + s2);
    z[k] = w * g;
    sum[k] += g * g;
  }
}

KORVANE_VECTOR_CLONES void scale_row(float* __restrict z, const float* __restrict w, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) z[k] *= w[k];
}

KORVANE_VECTOR_CLONES void add_row(float* __restrict a, const float* __restrict v, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) a[k] += v[k];
}

Taps taps_of(const Basis& F) {
  Taps t;
  std::copy_n(&F.f[0][0], B * B, &t.f[0][0]);
  return t;
}

void forward8(const Basis& F, const float* const x[B], float* const X[B], std::size_t n) {
  forward_rows(taps_of(F), x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], X[0], X[1], X[2], X[3], X[4], X[5], X[6],
               X[7], n);
}

void inverse8(const Basis& F, const float* const X[B], float* const x[B], std::size_t n) {
  inverse_rows(taps_of(F), X[0], X[1], X[2], X[3], X[4], X[5], X[6], X[7], x[0], x[1], x[2], x[3], x[4], x[5], x[6],
               x[7], n);
}

}  // namespace

void dct_wiener_stage(const double* y, const double* p, int rows, int cols, double s, double* out) {
  static const Basis F;
  const std::size_t R = sz(rows), C = sz(cols), W = C + B - 1;  // W: a row with its wrapped tail
  const float s2 = static_cast<float>(s * s), hard = kHardThreshold * static_cast<float>(s);
  // The stride of the coefficient rows: 16 floats times an odd number, so
  // that the 16 rows one transform reads and writes fall into different
  // cache sets (a power-of-two width put them all into a few).
  std::size_t L = (C + 15) / 16;
  if (L % 2 == 0) ++L;
  const std::size_t Cs = 16 * L;

  // The first B - 1 rows of both inputs, read again by the last windows
  // after out (which may be y or p) has been written over them.
  std::vector<double> head_y(y, y + (B - 1) * C), head_p(p, p + (B - 1) * C);
  auto row_of = [&](const double* x, const std::vector<double>& head, std::size_t r) {
    return r < B - 1 ? head.data() + r * C : x + r * C;
  };

  // The horizontal transforms of the B rows in view, for y and p: ring
  // slot r mod B holds H[u][k], u = 0..7, k = 0..C-1, of row r.
  std::vector<float> Hy(B * B * Cs), Hp(B * B * Cs), ext(W);
  auto horizontal = [&](const double* x, float* H) {
    for (std::size_t k = 0; k < W; ++k) ext[k] = static_cast<float>(x[k % C]);
    const float* in[B];
    float* to[B];
    for (int m = 0; m < B; ++m) in[m] = ext.data() + m;
    for (int u = 0; u < B; ++u) to[u] = H + sz(u) * Cs;
    forward8(F, in, to, C);
  };
  auto load = [&](std::size_t r) {
    const std::size_t slot = r % B;
    horizontal(row_of(y, head_y, r % R), Hy.data() + slot * B * Cs);
    horizontal(row_of(p, head_p, r % R), Hp.data() + slot * B * Cs);
  };

  // Accumulators of the weighted estimates and of the weights, rows of W
  // (columns C .. W - 1 fold onto 0 .. B - 2): rows 0 .. B - 2 whole image
  // long (the last windows wrap onto them), the others in a ring of B.
  std::vector<float> acc_head((B - 1) * W, 0.0f), den_head((B - 1) * W, 0.0f);
  std::vector<float> acc_ring(B * W), den_ring(B * W);
  auto acc_row = [&](std::size_t r) { return r < B - 1 ? acc_head.data() + r * W : acc_ring.data() + (r % B) * W; };
  auto den_row = [&](std::size_t r) { return r < B - 1 ? den_head.data() + r * W : den_ring.data() + (r % B) * W; };
  auto emit = [&](std::size_t r) {
    float* a = acc_row(r);
    float* d = den_row(r);
    for (std::size_t k = 0; k + C < W; ++k) {
      a[k] += a[C + k];
      d[k] += d[C + k];
    }
    double* o = out + r * C;
    for (std::size_t k = 0; k < C; ++k) o[k] = static_cast<double>(a[k]) / static_cast<double>(d[k]);
  };

  std::vector<float> Zy(B * B * Cs), Zp(B * B * Cs), S(C), Wsum(W), val(B * Cs);
  for (std::size_t r = 0; r < B - 1; ++r) load(r);
  for (std::size_t i = 0; i < R; ++i) {
    load(i + B - 1);
    const std::size_t fresh = i + B - 1;  // the row the window row i touches first
    if (fresh < R && fresh >= B - 1) {
      std::fill_n(acc_row(fresh), W, 0.0f);
      std::fill_n(den_row(fresh), W, 0.0f);
    }
    // The vertical transforms: Z[v * 8 + u][k] from H[u][k] of rows i .. i + 7.
    for (int u = 0; u < B; ++u) {
      const float* iy[B];
      const float* ip[B];
      float* oy[B];
      float* op[B];
      for (int r = 0; r < B; ++r) {
        const std::size_t slot = (i + sz(r)) % B;
        iy[r] = Hy.data() + (slot * B + sz(u)) * Cs;
        ip[r] = Hp.data() + (slot * B + sz(u)) * Cs;
        oy[r] = Zy.data() + sz(r * B + u) * Cs;  // coefficient (v = r, u)
        op[r] = Zp.data() + sz(r * B + u) * Cs;
      }
      forward8(F, iy, oy, C);
      forward8(F, ip, op, C);
    }
    // The gains, the pilot's mean, the window weights.
    std::copy_n(Zp.data(), C, Zy.data());
    std::fill(S.begin(), S.end(), 1.0f);
    for (std::size_t c = 1; c < sz(B * B); ++c)
      gain_row(Zy.data() + c * Cs, Zp.data() + c * Cs, s2, hard, S.data(), C);
    for (std::size_t k = 0; k < C; ++k) S[k] = 1.0f / S[k];
    for (std::size_t c = 0; c < sz(B * B); ++c) scale_row(Zy.data() + c * Cs, S.data(), C);
    // The inverse: vertical into Zp (T[r * 8 + u]), then along each row r
    // into the 8 columns of every window, added to the accumulators.
    for (int u = 0; u < B; ++u) {
      const float* iz[B];
      float* ot[B];
      for (int v = 0; v < B; ++v) iz[v] = Zy.data() + sz(v * B + u) * Cs;
      for (int r = 0; r < B; ++r) ot[r] = Zp.data() + sz(r * B + u) * Cs;
      inverse8(F, iz, ot, C);
    }
    std::fill(Wsum.begin(), Wsum.end(), 0.0f);
    for (int m = 0; m < B; ++m)
      for (std::size_t k = 0; k < C; ++k) Wsum[k + sz(m)] += S[k];
    for (int r = 0; r < B; ++r) {
      const float* it[B];
      float* ov[B];
      for (int u = 0; u < B; ++u) it[u] = Zp.data() + sz(r * B + u) * Cs;
      for (int m = 0; m < B; ++m) ov[m] = val.data() + sz(m) * Cs;
      inverse8(F, it, ov, C);
      const std::size_t row = (i + sz(r)) % R;
      float* a = acc_row(row);
      for (int m = 0; m < B; ++m) add_row(a + m, val.data() + sz(m) * Cs, C);
      add_row(den_row(row), Wsum.data(), W);
    }
    if (i >= B - 1) emit(i);
  }
  for (std::size_t r = 0; r < std::min<std::size_t>(B - 1, R); ++r) emit(r);
}

}  // namespace korvane::detail

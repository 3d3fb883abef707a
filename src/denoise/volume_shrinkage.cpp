#include "denoise/volume_shrinkage.hpp"

#include <algorithm>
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

std::unique_ptr<double[]> grid(std::size_t n) { return std::make_unique_for_overwrite<double[]>(n); }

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

}  // namespace

int default_volume_levels(int depth, int rows, int cols) {
  return std::min(3, max_level(std::min({depth, rows, cols})));
}

void check_volume(const char* function, int depth, int rows, int cols, const VolumeOptions& o) {
  if (depth < 1 || rows < 1 || cols < 1) refuse(msg::volume_shape, function, depth, rows, cols);
  if (static_cast<long long>(depth) * rows * cols > INT_MAX) refuse(msg::volume_beyond_int, function, depth, rows, cols);
  const int limit = max_level(std::min({depth, rows, cols}));
  if (o.levels < 0 || o.levels > limit) refuse(msg::volume_levels, function, depth, rows, cols, limit, o.levels);
  if (o.sigma && !(std::isfinite(*o.sigma) && *o.sigma >= 0.0)) refuse(msg::known_sigma, function, *o.sigma);
  if (std::isnan(o.low) || std::isnan(o.high) || o.low > o.high) refuse(msg::image_range, function, o.low, o.high);
}

double estimate_volume_noise(const char* function, const double* x, int depth, int rows, int cols) {
  if (depth < 2 || rows < 2 || cols < 2) refuse(msg::volume_no_block, function, depth, rows, cols);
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

void denoise_volume(const char* function, const double* x, int depth, int rows, int cols, const VolumeOptions& o,
                    double* out) {
  check_volume(function, depth, rows, cols, o);
  const Shape sh{sz(depth), sz(rows), sz(cols)};
  const std::size_t n = sh.size();
  if (o.refuse_non_finite && !all_finite(x, static_cast<long long>(n)))
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(x[i])) refuse(msg::not_finite, function, i, x[i]);
  const int J = o.levels == 0 ? default_volume_levels(depth, rows, cols) : o.levels;
  const double sigma = o.sigma ? *o.sigma : estimate_volume_noise(function, x, depth, rows, cols);

  // The detail bands of every level, the approximation of the last, and
  // two working grids.
  std::vector<std::unique_ptr<double[]>> bands(sz(7 * J));
  for (auto& g : bands) g = grid(n);
  const std::unique_ptr<double[]> approx = grid(n), g1 = grid(n), g2 = grid(n);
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

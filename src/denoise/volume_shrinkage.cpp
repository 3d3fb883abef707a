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

// One Haar MODWT pass along an axis: forward out[i] = (x[i] + s x[i - D]) / 2,
// inverse out[i] = (x[i] + s x[i + D]) / 2, s = +1 (lo) or -1 (hi); when
// add is set the result is added to out.
void axis_pass(const double* x, double* out, const Shape& sh, int axis, std::size_t D, bool high, bool inverse,
               bool add) {
  const double s = high ? -0.5 : 0.5;
  const std::size_t L = sh.length(axis);
  const std::size_t shift = inverse ? D % L : (L - D % L) % L;  // the neighbour at i + shift (mod L)
  auto emit = [&](double* o, double v) {
    if (add)
      *o += v;
    else
      *o = v;
  };
  if (axis == 2) {
    for (std::size_t row = 0; row < sh.d * sh.r; ++row) {
      const double* xr = x + row * sh.c;
      double* o = out + row * sh.c;
      for (std::size_t k = 0; k < sh.c; ++k) {
        std::size_t nb = k + shift;
        if (nb >= sh.c) nb -= sh.c;
        emit(o + k, 0.5 * xr[k] + s * xr[nb]);
      }
    }
    return;
  }
  // Along rows (axis 1) or planes (axis 0): whole contiguous lines at once.
  const std::size_t line = axis == 1 ? sh.c : sh.r * sh.c;   // values per step along the axis
  const std::size_t blocks = axis == 1 ? sh.d : 1;            // independent blocks
  const std::size_t block = L * line;
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t i = 0; i < L; ++i) {
      std::size_t nb = i + shift;
      if (nb >= L) nb -= L;
      const double* a = x + b * block + i * line;
      const double* n = x + b * block + nb * line;
      double* o = out + b * block + i * line;
      if (add)
        for (std::size_t k = 0; k < line; ++k) o[k] += 0.5 * a[k] + s * n[k];
      else
        for (std::size_t k = 0; k < line; ++k) o[k] = 0.5 * a[k] + s * n[k];
    }
}

std::unique_ptr<double[]> grid(std::size_t n) { return std::make_unique_for_overwrite<double[]>(n); }

// The band of code b (bit 2 - axis set: hi along that axis) of level D from a.
void analysis_band(const double* a, const Shape& sh, std::size_t D, int b, double* t1, double* t2, double* band) {
  axis_pass(a, t1, sh, 0, D, (b & 4) != 0, false, false);
  axis_pass(t1, t2, sh, 1, D, (b & 2) != 0, false, false);
  axis_pass(t2, band, sh, 2, D, (b & 1) != 0, false, false);
}

// acc += the inverse of band b of level D.
void synthesis_band(const double* band, const Shape& sh, std::size_t D, int b, double* t1, double* t2, double* acc) {
  axis_pass(band, t1, sh, 2, D, (b & 1) != 0, true, false);
  axis_pass(t1, t2, sh, 1, D, (b & 2) != 0, true, false);
  axis_pass(t2, acc, sh, 0, D, (b & 4) != 0, true, true);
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
  // working grids.
  std::vector<std::unique_ptr<double[]>> bands(sz(7 * J));
  for (auto& b : bands) b = grid(n);
  const std::unique_ptr<double[]> approx = grid(n), t1 = grid(n), t2 = grid(n), next = grid(n), pilot = grid(n);
  auto band = [&](int j, int b) { return bands[sz(7 * (j - 1) + (b - 1))].get(); };
  auto level_variance = [&](int j) { return sigma * sigma * std::pow(8.0, -j); };

  // Analysis of x: level by level, the approximation carried in approx.
  const double* a = x;
  for (int j = 1; j <= J; ++j) {
    const std::size_t D = std::size_t{1} << (j - 1);
    for (int b = 1; b < 8; ++b) analysis_band(a, sh, D, b, t1.get(), t2.get(), band(j, b));
    analysis_band(a, sh, D, 0, t1.get(), t2.get(), next.get());
    std::copy_n(next.get(), n, approx.get());
    a = approx.get();
  }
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
    std::copy_n(approx.get(), n, next.get());  // next: the running synthesis
    for (int j = J; j >= 1; --j) {
      const std::size_t D = std::size_t{1} << (j - 1);
      std::fill_n(pilot.get(), n, 0.0);
      synthesis_band(next.get(), sh, D, 0, t1.get(), t2.get(), pilot.get());
      for (int b = 1; b < 8; ++b) {
        const double th = T[sz(7 * (j - 1) + b - 1)];
        const double* w = band(j, b);
        double* s = t1.get();
        for (std::size_t i = 0; i < n; ++i) {
          const double m = std::fabs(w[i]) - th;
          s[i] = m > 0 ? std::copysign(m, w[i]) : 0.0;
        }
        // synthesis_band uses t1 and t2: the thresholded band goes to out first.
        std::copy_n(s, n, out);
        synthesis_band(out, sh, D, b, t1.get(), t2.get(), pilot.get());
      }
      std::copy_n(pilot.get(), n, next.get());
    }
    // The Wiener gain from the pilot's own coefficients, level by level.
    a = next.get();  // the pilot
    for (int j = 1; j <= J; ++j) {
      const std::size_t D = std::size_t{1} << (j - 1);
      const double s2 = level_variance(j);
      for (int b = 1; b < 8; ++b) {
        analysis_band(a, sh, D, b, t1.get(), t2.get(), out);
        double* w = band(j, b);
        for (std::size_t i = 0; i < n; ++i) {
          const double q2 = out[i] * out[i];
          w[i] *= q2 / (q2 + s2);
        }
      }
      analysis_band(a, sh, D, 0, t1.get(), t2.get(), pilot.get());
      std::copy_n(pilot.get(), n, next.get());
      a = next.get();
    }
    // The result from the image's approximation and the gained details.
    std::copy_n(approx.get(), n, next.get());
    for (int j = J; j >= 1; --j) {
      const std::size_t D = std::size_t{1} << (j - 1);
      std::fill_n(pilot.get(), n, 0.0);
      synthesis_band(next.get(), sh, D, 0, t1.get(), t2.get(), pilot.get());
      for (int b = 1; b < 8; ++b) synthesis_band(band(j, b), sh, D, b, t1.get(), t2.get(), pilot.get());
      std::copy_n(pilot.get(), n, next.get());
    }
    std::copy_n(next.get(), n, out);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = std::min(std::max(out[i], o.low), o.high);
}

}  // namespace korvane::detail

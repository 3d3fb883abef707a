#include "kernels/two_tap_grid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::detail {
namespace {

inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

// t + k taken modulo n, for |k| <= n.
inline int wrap(int t, int k, int n) {
  const int s = t + k;
  return s < 0 ? s + n : (s >= n ? s - n : s);
}

// The column ranges of one row over which the two taps read at constant
// offsets (first, second) from the output column: o = -D reads
// (t - D, t), o = 0 reads (t, t + D), both modulo n.
struct Range {
  int begin, end, first, second;
};
struct Ranges {
  Range part[2];
};
Ranges ranges(int n, int D, bool backward) {
  if (backward) return {{{0, D, n - D, 0}, {D, n, -D, 0}}};
  return {{{0, n - D, 0, D}, {n - D, n, 0, D - n}}};
}

// One output row over one column range: the approximation into a, the
// detail values into h, v, d, or (Wiener) their gains into the values
// already there.
template <bool Wiener>
void analysis_row(const double* __restrict x0, const double* __restrict x1, const Range& g,
                  const TwoTapFilters& f, double* __restrict a, double* __restrict h, double* __restrict v,
                  double* __restrict d, const double* s2) {
  const double lo0 = f.lo[0], lo1 = f.lo[1], hi0 = f.hi[0], hi1 = f.hi[1];
  const double s2h = Wiener ? s2[0] : 0.0, s2v = Wiener ? s2[1] : 0.0, s2d = Wiener ? s2[2] : 0.0;
  for (int c = g.begin; c < g.end; ++c) {
    const double a0 = x0[c + g.first], b0 = x0[c + g.second];
    const double a1 = x1[c + g.first], b1 = x1[c + g.second];
    // Along the rows first (rows i0 and i1 of the input), then down the columns.
    const double l0 = lo1 * a0 + lo0 * b0, h0 = hi1 * a0 + hi0 * b0;
    const double l1 = lo1 * a1 + lo0 * b1, h1 = hi1 * a1 + hi0 * b1;
    a[c] = lo1 * l0 + lo0 * l1;
    const double H = hi1 * l0 + hi0 * l1, V = lo1 * h0 + lo0 * h1, D = hi1 * h0 + hi0 * h1;
    if constexpr (Wiener) {
      const double H2 = H * H, V2 = V * V, D2 = D * D;
      h[c] *= H2 / (H2 + s2h);
      v[c] *= V2 / (V2 + s2v);
      d[c] *= D2 / (D2 + s2d);
    } else {
      h[c] = H;
      v[c] = V;
      d[c] = D;
    }
  }
}

template <bool Wiener>
void analysis(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a, DetailBlocks out,
              const double* s2, double* sums) {
  const bool backward = !f.swt;
  const int o = backward ? -D : 0;
  const Ranges cr = ranges(cols, D, backward);
  if (sums) sums[0] = sums[1] = sums[2] = 0.0;
  for (int r = 0; r < rows; ++r) {
    const double* x0 = x + sz(wrap(r, o, rows)) * sz(cols);
    const double* x1 = x + sz(wrap(r, o + D, rows)) * sz(cols);
    const std::size_t start = sz(r) * sz(cols);
    for (const Range& g : cr.part)
      analysis_row<Wiener>(x0, x1, g, f, a + start, out.h + start, out.v + start, out.d + start, s2);
    if (sums) {
      sums[0] += sum_of_squares(out.h + start, sz(cols));
      sums[1] += sum_of_squares(out.v + start, sz(cols));
      sums[2] += sum_of_squares(out.d + start, sz(cols));
    }
  }
}

// The detail value as the synthesis reads it.
struct Keep {
  double operator()(double x, int) const { return x; }
};
// apply_threshold's soft rule without branches: max(|x| - t, 0) with the
// sign of x (the same value; a zero may differ in sign).
struct Soft {
  double t[3];
  double operator()(double x, int k) const { return std::copysign(std::max(std::fabs(x) - t[k], 0.0), x); }
};
// apply_threshold's hard rule.
struct Hard {
  double t[3];
  double operator()(double x, int k) const { return t[k] > std::fabs(x) ? 0.0 : x; }
};

// Down the columns: low[c] from rows j0, j1 of (A, H); high[c] from (V, D).
template <class Map>
void synthesis_columns(const double* __restrict a0, const double* __restrict a1, const double* __restrict h0,
                       const double* __restrict h1, const double* __restrict v0, const double* __restrict v1,
                       const double* __restrict d0, const double* __restrict d1, int cols, const TwoTapFilters& f,
                       const Map& map, double* __restrict low, double* __restrict high) {
  const double g0 = f.inv_lo[0], g1 = f.inv_lo[1], k0 = f.inv_hi[0], k1 = f.inv_hi[1];
  for (int c = 0; c < cols; ++c) {
    low[c] = (g1 * a0[c] + k1 * map(h0[c], 0)) + (g0 * a1[c] + k0 * map(h1[c], 0));
    high[c] = (g1 * map(v0[c], 1) + k1 * map(d0[c], 2)) + (g0 * map(v1[c], 1) + k0 * map(d1[c], 2));
  }
}

// Along the row: out[c] from low and high.
template <bool Clamp>
void synthesis_row(const double* __restrict low, const double* __restrict high, const Range& g,
                   const TwoTapFilters& f, Clip clip, double* __restrict out) {
  const double g0 = f.inv_lo[0], g1 = f.inv_lo[1], k0 = f.inv_hi[0], k1 = f.inv_hi[1];
  for (int c = g.begin; c < g.end; ++c) {
    const double y = (g1 * low[c + g.first] + k1 * high[c + g.first]) +
                     (g0 * low[c + g.second] + k0 * high[c + g.second]);
    if constexpr (Clamp)
      out[c] = std::min(std::max(y, clip.low), clip.high);
    else
      out[c] = y;
  }
}

template <class Map>
void synthesis(const double* a, ConstDetailBlocks in, int rows, int cols, int D, const TwoTapFilters& f,
               const Map& map, const Clip* clip, double* out) {
  const bool backward = f.swt;  // u = -D for swt
  const int u = backward ? -D : 0;
  const Ranges cr = ranges(cols, D, backward);
  std::vector<double> low(sz(cols)), high(sz(cols));
  for (int r = 0; r < rows; ++r) {
    const std::size_t s0 = sz(wrap(r, u, rows)) * sz(cols), s1 = sz(wrap(r, u + D, rows)) * sz(cols);
    synthesis_columns(a + s0, a + s1, in.h + s0, in.h + s1, in.v + s0, in.v + s1, in.d + s0, in.d + s1, cols, f,
                      map, low.data(), high.data());
    double* o = out + sz(r) * sz(cols);
    for (const Range& g : cr.part) {
      if (clip)
        synthesis_row<true>(low.data(), high.data(), g, f, *clip, o);
      else
        synthesis_row<false>(low.data(), high.data(), g, f, Clip{0.0, 0.0}, o);
    }
  }
}

}  // namespace

double sum_of_squares(const double* x, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += x[i] * x[i];
    s1 += x[i + 1] * x[i + 1];
    s2 += x[i + 2] * x[i + 2];
    s3 += x[i + 3] * x[i + 3];
  }
  for (; i < n; ++i) s0 += x[i] * x[i];
  return (s0 + s1) + (s2 + s3);
}

void two_tap_analysis(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a,
                      DetailBlocks out, double* sums) {
  analysis<false>(x, rows, cols, D, f, a, out, nullptr, sums);
}

void two_tap_wiener(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a,
                    DetailBlocks w, const double* s2) {
  analysis<true>(x, rows, cols, D, f, a, w, s2, nullptr);
}

void two_tap_synthesis(const double* a, ConstDetailBlocks in, int rows, int cols, int D, const TwoTapFilters& f,
                       const double* thresholds, Rule rule, const Clip* clip, double* out) {
  if (!thresholds) {
    synthesis(a, in, rows, cols, D, f, Keep{}, clip, out);
  } else if (rule == Rule::soft) {
    synthesis(a, in, rows, cols, D, f, Soft{{thresholds[0], thresholds[1], thresholds[2]}}, clip, out);
  } else {
    synthesis(a, in, rows, cols, D, f, Hard{{thresholds[0], thresholds[1], thresholds[2]}}, clip, out);
  }
}

}  // namespace korvane::detail

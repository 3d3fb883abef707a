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
// offsets (first, second) from the output column: `backward` reads
// (t - D, t), otherwise (t, t + D), both modulo n.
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

// Down the columns, output row r combines rows i0 = r + o and i1 = i0 + D of
// what the row pass gives (analysis), or of the blocks (synthesis). Both
// passes walk the input rows k = 0 .. rows - 1 as i1, so that each input row
// is filtered along its length once: what row k contributes as i0 waits D
// steps in a ring of D rows (slot k mod D), whose first D slots start with
// the rows rows - D .. rows - 1 that steps 0 .. D - 1 pair with.
class RowRing {
 public:
  RowRing(int D, int cols, int width) : cols_(sz(cols)), width_(sz(width)), D_(D), rows_(sz(D) * sz(width)) {
    store_.resize(rows_ * cols_);
  }
  // The values of row k's slot: part p (< width) of the row D steps back.
  double* slot(int k, int p) { return store_.data() + (sz(k % D_) * width_ + sz(p)) * cols_; }

 private:
  std::size_t cols_, width_;
  int D_;
  std::size_t rows_;
  std::vector<double> store_;
};

// Along one row of x: l = the low band, h = the high band.
void row_filter(const double* __restrict x, const Ranges& cr, const double* lo, const double* hi,
                double* __restrict l, double* __restrict h) {
  const double lo0 = lo[0], lo1 = lo[1], hi0 = hi[0], hi1 = hi[1];
  for (const Range& g : cr.part)
    for (int c = g.begin; c < g.end; ++c) {
      const double a = x[c + g.first], b = x[c + g.second];
      l[c] = lo1 * a + lo0 * b;
      h[c] = hi1 * a + hi0 * b;
    }
}

// Down the columns for one output row: l0, h0 from row i0 and l1, h1 from
// row i1 of the row pass; the approximation into a, the detail values into
// h, v, d, or (Wiener) their gains into the values already there.
template <bool Wiener, bool Gains = false>
void column_combine(const double* __restrict l0, const double* __restrict h0, const double* __restrict l1,
                    const double* __restrict h1, int cols, const TwoTapFilters& f, double* __restrict a,
                    double* __restrict h, double* __restrict v, double* __restrict d, const double* s2,
                    double* __restrict gains) {
  const double lo0 = f.lo[0], lo1 = f.lo[1], hi0 = f.hi[0], hi1 = f.hi[1];
  const double s2h = Wiener ? s2[0] : 0.0, s2v = Wiener ? s2[1] : 0.0, s2d = Wiener ? s2[2] : 0.0;
  const double ih = Wiener ? 2.0 / s2h : 0.0, iv = Wiener ? 2.0 / s2v : 0.0, id = Wiener ? 2.0 / s2d : 0.0;
  for (int c = 0; c < cols; ++c) {
    a[c] = lo1 * l0[c] + lo0 * l1[c];
    const double H = hi1 * l0[c] + hi0 * l1[c], V = lo1 * h0[c] + lo0 * h1[c], D = hi1 * h0[c] + hi0 * h1[c];
    if constexpr (Wiener) {
      const double H2 = H * H, V2 = V * V, D2 = D * D;
      const double ph = H2 + s2h, pv = V2 + s2v, pd = D2 + s2d;
      const double kh = H2 / ph, kv = V2 / pv, kd = D2 / pd;
      if constexpr (Gains) {
        // The gain, and the value times the gain's derivative by the
        // pilot's value, 2 p s2 / (p p + s2)^2 = 2 p (1 - k)^2 / s2.
        const double uh = 1.0 - kh, uv = 1.0 - kv, ud = 1.0 - kd;
        gains[c] += kh + h[c] * H * (uh * uh) * ih;
        gains[cols + c] += kv + v[c] * V * (uv * uv) * iv;
        gains[2 * cols + c] += kd + d[c] * D * (ud * ud) * id;
      }
      h[c] *= kh;
      v[c] *= kv;
      d[c] *= kd;
    } else {
      h[c] = H;
      v[c] = V;
      d[c] = D;
    }
  }
}

// The gain sums of two_tap_wiener take every kGainRowStep-th input row
// (scaled to all of them) on a grid of kGainAllRows rows or more: a
// sample of some 16000 values a block or more, at a quarter of the cost.
constexpr int kGainRowStep = 4, kGainAllRows = 128;

template <bool Wiener>
void analysis(const double* x, int rows, int cols, int D, const TwoTapFilters& f, double* a, DetailBlocks out,
              const double* s2, double* sums, double* gains = nullptr) {
  const Ranges cr = ranges(cols, D, !f.swt);
  const int o = f.swt ? 0 : -D;  // output row r pairs input rows r + o and r + o + D
  RowRing ring(D, cols, 2);
  std::vector<double> l(sz(cols)), h(sz(cols));
  const std::size_t C = sz(cols);
  for (int k = 0; k < D; ++k)
    row_filter(x + sz(rows - D + k) * C, cr, f.lo, f.hi, ring.slot(k, 0), ring.slot(k, 1));
  if (sums) sums[0] = sums[1] = sums[2] = 0.0;
  // Per column sums of the gains (column_combine adds one row to each).
  std::vector<double> column_gains(gains ? 3 * C : 0, 0.0);
  for (int k = 0; k < rows; ++k) {
    row_filter(x + sz(k) * C, cr, f.lo, f.hi, l.data(), h.data());
    double* l0 = ring.slot(k, 0);
    double* h0 = ring.slot(k, 1);
    const std::size_t start = sz(wrap(k, -o - D, rows)) * C;
    if (gains && (k % kGainRowStep == 0 || rows < kGainAllRows))
      column_combine<Wiener, true>(l0, h0, l.data(), h.data(), cols, f, a + start, out.h + start, out.v + start,
                                   out.d + start, s2, column_gains.data());
    else
      column_combine<Wiener>(l0, h0, l.data(), h.data(), cols, f, a + start, out.h + start, out.v + start,
                             out.d + start, s2, nullptr);
    std::copy(l.begin(), l.end(), l0);
    std::copy(h.begin(), h.end(), h0);
    if (sums) {
      sums[0] += sum_of_squares(out.h + start, C);
      sums[1] += sum_of_squares(out.v + start, C);
      sums[2] += sum_of_squares(out.d + start, C);
    }
  }
  if (gains) {
    const int taken = rows < kGainAllRows ? rows : (rows + kGainRowStep - 1) / kGainRowStep;
    const double scale = static_cast<double>(rows) / taken;
    for (int b = 0; b < 3; ++b) {
      double g = 0.0;
      for (std::size_t c = 0; c < C; ++c) g += column_gains[sz(b) * C + c];
      gains[b] = g * scale;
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

// Down the columns, what input row k of (A, H) and of (V, D) gives: as row
// i0 of an output row (p: low, q: high), kept in the ring, and as row i1,
// added at once to what the ring holds from row k - D.
template <class Map>
void column_step(const double* __restrict a, const double* __restrict h, const double* __restrict v,
                 const double* __restrict d, int cols, const TwoTapFilters& f, const Map& map,
                 double* __restrict ring_low, double* __restrict ring_high, double* __restrict low,
                 double* __restrict high) {
  const double g0 = f.inv_lo[0], g1 = f.inv_lo[1], k0 = f.inv_hi[0], k1 = f.inv_hi[1];
  for (int c = 0; c < cols; ++c) {
    const double H = map(h[c], 0), V = map(v[c], 1), D = map(d[c], 2);
    low[c] = ring_low[c] + (g0 * a[c] + k0 * H);
    high[c] = ring_high[c] + (g0 * V + k0 * D);
    ring_low[c] = g1 * a[c] + k1 * H;
    ring_high[c] = g1 * V + k1 * D;
  }
}

// The first D slots of the ring: rows rows - D .. rows - 1 as rows i0.
template <class Map>
void column_start(const double* __restrict a, const double* __restrict h, const double* __restrict v,
                  const double* __restrict d, int cols, const TwoTapFilters& f, const Map& map,
                  double* __restrict ring_low, double* __restrict ring_high) {
  const double g1 = f.inv_lo[1], k1 = f.inv_hi[1];
  for (int c = 0; c < cols; ++c) {
    ring_low[c] = g1 * a[c] + k1 * map(h[c], 0);
    ring_high[c] = g1 * map(v[c], 1) + k1 * map(d[c], 2);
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
  const Ranges cr = ranges(cols, D, f.swt);
  const int u = f.swt ? -D : 0;  // output row r pairs block rows r + u and r + u + D
  const std::size_t C = sz(cols);
  RowRing ring(D, cols, 2);
  std::vector<double> low(C), high(C);
  for (int k = 0; k < D; ++k) {
    const std::size_t s = sz(rows - D + k) * C;
    column_start(a + s, in.h + s, in.v + s, in.d + s, cols, f, map, ring.slot(k, 0), ring.slot(k, 1));
  }
  for (int k = 0; k < rows; ++k) {
    const std::size_t s = sz(k) * C;
    column_step(a + s, in.h + s, in.v + s, in.d + s, cols, f, map, ring.slot(k, 0), ring.slot(k, 1), low.data(),
                high.data());
    double* o = out + sz(wrap(k, -u - D, rows)) * C;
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
                    DetailBlocks w, const double* s2, double* gains) {
  analysis<true>(x, rows, cols, D, f, a, w, s2, nullptr, gains);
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

#include "kernels/axis_pass.hpp"

#include "kernels/conv_kernels.hpp"
#include "kernels/tap_kernels.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace korvane::detail {

namespace {

using idx = std::ptrdiff_t;

// Floor division and the matching remainder for a positive divisor.
inline idx floordiv(idx a, idx b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline idx floormod(idx a, idx b) { return a - floordiv(a, b) * b; }

// The index of the line that extension i (outside [0, n)) copies, and its
// sign, for the modes that copy; false for the modes that compute.
bool copied_index(idx n, idx i, Mode m, idx& src, double& sign) {
  sign = 1.0;
  switch (m) {
    case Mode::constant:
      src = i < 0 ? 0 : n - 1;
      return true;
    case Mode::periodic:
    case Mode::periodization:
      src = floormod(i, n);
      return true;
    case Mode::symmetric: {
      const idx r = floormod(i, 2 * n);
      src = r < n ? r : 2 * n - 1 - r;
      return true;
    }
    case Mode::reflect: {
      if (n == 1) {
        src = 0;
        return true;
      }
      const idx r = floormod(i, 2 * n - 2);
      src = r < n ? r : 2 * n - 2 - r;
      return true;
    }
    case Mode::antisymmetric: {
      const idx r = floormod(i, 2 * n);
      if (r < n) {
        src = r;
      } else {
        src = 2 * n - 1 - r;
        sign = -1.0;
      }
      return true;
    }
    case Mode::smooth:
    case Mode::antireflect:
      if (n == 1) {
        src = 0;
        return true;
      }
      return false;
    case Mode::zero:
      return false;
  }
  return false;
}

// The lines of one tile: `width` lines of an n-D array, line w starting at
// base + w * lane_stride, its samples `stride` apart.
struct Tile {
  idx base = 0;  // offset of line 0
  int width = 1;
};

// Iterates over every line of an array along `axis`, in tiles of up to
// `lanes` neighbouring lines along `lane_axis` (-1: one line at a time),
// calling f(offsets of the tile's first line in each array, width).
template <std::size_t K, class F>
void for_each_tile(const std::vector<idx>& shape, int axis, int lane_axis, int lanes,
                   const std::array<const std::vector<idx>*, K>& strides, F&& f) {
  const int rank = static_cast<int>(shape.size());
  for (idx s : shape)
    if (s == 0) return;
  std::vector<idx> counter(static_cast<std::size_t>(rank), 0);
  std::array<idx, K> off{};
  const idx lane_count = lane_axis >= 0 ? shape[static_cast<std::size_t>(lane_axis)] : 1;
  while (true) {
    for (idx l0 = 0; l0 < lane_count; l0 += lanes) {
      const int width = static_cast<int>(std::min<idx>(lanes, lane_count - l0));
      std::array<idx, K> o = off;
      if (lane_axis >= 0)
        for (std::size_t k = 0; k < K; ++k) o[k] += l0 * (*strides[k])[static_cast<std::size_t>(lane_axis)];
      f(o, width);
    }
    // next outer index
    int ax = rank - 1;
    for (; ax >= 0; --ax) {
      if (ax == axis || ax == lane_axis) continue;
      const auto u = static_cast<std::size_t>(ax);
      if (++counter[u] < shape[u]) {
        for (std::size_t k = 0; k < K; ++k) off[k] += (*strides[k])[u];
        break;
      }
      for (std::size_t k = 0; k < K; ++k) off[k] -= (counter[u] - 1) * (*strides[k])[u];
      counter[u] = 0;
    }
    if (ax < 0) return;
  }
}

// The other axis with the smallest stride in `strides` (-1 for rank 1).
int pick_lane_axis(const std::vector<idx>& shape, const std::vector<idx>& strides, int axis) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(shape.size()); ++i) {
    if (i == axis || shape[static_cast<std::size_t>(i)] <= 1) continue;
    if (best < 0 || std::llabs(strides[static_cast<std::size_t>(i)]) <
                        std::llabs(strides[static_cast<std::size_t>(best)]))
      best = i;
  }
  return best;
}

// How many lines one tile holds: the buffer rows * lanes stays near 32K
// doubles (256 KB), at most 16 lanes.
int lanes_for(idx rows) {
  const idx w = 32768 / std::max<idx>(rows, 1);
  return static_cast<int>(std::clamp<idx>(w, 1, 16));
}

// Gathers `width` lines (n samples each) into rows [before, before + n) of
// buf (row r at buf + r * W), and fills rows [0, before) and
// [before + n, before + n + after) with the extension by m.
void gather_extended(const double* x, idx stride, idx lane_stride, idx n, int width, int W, idx before, idx after,
                     Mode m, double* buf) {
  for (idx i = 0; i < n; ++i) {
    const double* src = x + i * stride;
    double* row = buf + (before + i) * W;
    for (int w = 0; w < width; ++w) row[w] = src[w * lane_stride];
  }
  idx nn = n;
  if (m == Mode::periodization && (n & 1)) {
    // the odd line's last sample once more, as the line's own
    if (after > 0) {
      std::copy_n(buf + (before + n - 1) * W, width, buf + (before + n) * W);
    }
    nn = n + 1;
  }
  auto row_of = [&](idx i) { return buf + (before + i) * W; };
  auto fill = [&](idx i) {
    double* row = row_of(i);
    idx src;
    double sign;
    if (m == Mode::zero) {
      std::fill_n(row, width, 0.0);
    } else if (copied_index(nn, i, m, src, sign)) {
      const double* s = row_of(src);
      if (sign > 0)
        std::copy_n(s, width, row);
      else
        for (int w = 0; w < width; ++w) row[w] = -s[w];
    } else if (m == Mode::smooth) {
      const double* e = i < 0 ? row_of(0) : row_of(nn - 1);
      const double* f = i < 0 ? row_of(1) : row_of(nn - 2);
      const double t = static_cast<double>(i < 0 ? i : i - (nn - 1));
      // x0 + i (x1 - x0) on the left, x_{n-1} + t (x_{n-1} - x_{n-2}) on the right
      if (i < 0)
        for (int w = 0; w < width; ++w) row[w] = e[w] + t * (f[w] - e[w]);
      else
        for (int w = 0; w < width; ++w) row[w] = e[w] + t * (e[w] - f[w]);
    } else {
      // antireflect: point reflection about the nearest reflection point
      // toward the line, repeated outwards (period 2 (n - 1))
      const idx p = nn - 1;
      const idx c = i < 0 ? -p * floordiv(-i - 1, p) : (nn - 1) + p * floordiv(i - nn, p);
      const double* e = row_of(c);
      const double* s = row_of(2 * c - i);
      for (int w = 0; w < width; ++w) row[w] = 2.0 * e[w] - s[w];
    }
  };
  // left outwards, right outwards: each value reads only values nearer the line
  for (idx i = -1; i >= -before; --i) fill(i);
  for (idx i = nn; i < n + after; ++i) fill(i);
}

}  // namespace

namespace {

void generic_dwt(const ConstStrided& in, int axis, std::span<const double> lo, std::span<const double> hi, Mode m,
                 const Strided& a, const Strided& d) {
  const auto ax = static_cast<std::size_t>(axis);
  const idx n = in.shape[ax];
  const idx L = static_cast<idx>(lo.size());
  const bool per = m == Mode::periodization;
  const idx c = per ? L / 2 : 1;
  const idx nb = per ? (n + 1) / 2 : (n + L - 1) / 2;
  // output k reads x~[2k + c - L + 1 .. 2k + c]
  const idx before = std::max<idx>(0, L - 1 - c);
  const idx after = std::max<idx>(0, 2 * (nb - 1) + c - (n - 1));
  const idx rows = before + n + after;
  const int lane_axis = pick_lane_axis(in.shape, in.strides, axis);
  const int W = lane_axis >= 0 ? lanes_for(rows) : 1;
  std::vector<double> buf(static_cast<std::size_t>(rows * W));
  std::vector<double> acc_a(static_cast<std::size_t>(W)), acc_d(static_cast<std::size_t>(W));
  const idx lane_in = lane_axis >= 0 ? in.strides[static_cast<std::size_t>(lane_axis)] : 0;
  const Strided& shape_ref = a.data ? a : d;
  const idx lane_a = lane_axis >= 0 && a.data ? a.strides[static_cast<std::size_t>(lane_axis)] : 0;
  const idx lane_d = lane_axis >= 0 && d.data ? d.strides[static_cast<std::size_t>(lane_axis)] : 0;
  const idx sa = a.data ? a.strides[ax] : 0, sd = d.data ? d.strides[ax] : 0;
  std::array<const std::vector<idx>*, 3> strides{&in.strides, a.data ? &a.strides : &shape_ref.strides,
                                                 d.data ? &d.strides : &shape_ref.strides};
  for_each_tile<3>(in.shape, axis, lane_axis, W, strides, [&](const std::array<idx, 3>& o, int width) {
    gather_extended(in.data + o[0], in.strides[ax], lane_in, n, width, W, before, after, m, buf.data());
    for (idx k = 0; k < nb; ++k) {
      std::fill_n(acc_a.data(), width, 0.0);
      std::fill_n(acc_d.data(), width, 0.0);
      // x~[2k + c - j] is buffer row 2k + c - j + before
      const double* top = buf.data() + (2 * k + c + before) * W;
      for (idx j = 0; j < L; ++j) {
        const double* r = top - j * W;
        const double fl = lo[static_cast<std::size_t>(j)], fh = hi[static_cast<std::size_t>(j)];
        for (int w = 0; w < width; ++w) {
          acc_a[static_cast<std::size_t>(w)] += fl * r[w];
          acc_d[static_cast<std::size_t>(w)] += fh * r[w];
        }
      }
      if (a.data) {
        double* dst = a.data + o[1] + k * sa;
        for (int w = 0; w < width; ++w) dst[w * lane_a] = acc_a[static_cast<std::size_t>(w)];
      }
      if (d.data) {
        double* dst = d.data + o[2] + k * sd;
        for (int w = 0; w < width; ++w) dst[w * lane_d] = acc_d[static_cast<std::size_t>(w)];
      }
    }
  });
}

void generic_idwt(const ConstStrided& a, const ConstStrided& d, int axis, std::span<const double> lo,
                  std::span<const double> hi, bool periodization, const Strided& out) {
  const auto ax = static_cast<std::size_t>(axis);
  const ConstStrided& ref = a.data ? a : d;
  const idx nb = ref.shape[ax];
  const idx nout = out.shape[ax];
  const idx L = static_cast<idx>(lo.size());
  const idx c = periodization ? L / 2 - 1 : L - 2;
  // output i reads band k = (i + c - j) / 2 for j of the parity of i + c:
  // k from floor((i + c - L + 1) / 2) to floor((i + c) / 2)
  const idx kmin = periodization ? floordiv(c - L + 1, 2) : 0;
  const idx kmax = periodization ? floordiv(nout - 1 + c, 2) : nb - 1;
  const idx before = -kmin, rows = kmax - kmin + 1;
  const int lane_axis = pick_lane_axis(out.shape, out.strides, axis);
  const int W = lane_axis >= 0 ? lanes_for(2 * rows) : 1;
  const std::size_t tile = static_cast<std::size_t>(rows * W);
  std::vector<double> ba(a.data ? tile : 0), bd(d.data ? tile : 0), acc(static_cast<std::size_t>(W));
  auto lane_of = [&](const auto& s) {
    return lane_axis >= 0 && s.data ? s.strides[static_cast<std::size_t>(lane_axis)] : 0;
  };
  const idx lane_a = lane_of(a), lane_d = lane_of(d), lane_o = lane_of(out);
  std::array<const std::vector<idx>*, 3> strides{a.data ? &a.strides : &ref.strides,
                                                 d.data ? &d.strides : &ref.strides, &out.strides};
  auto load = [&](const double* x, idx stride, idx lane, int width, double* b) {
    // band k at row k - kmin, indices modulo nb (periodization) or zero outside
    for (idx r = 0; r < rows; ++r) {
      const idx k = r + kmin;
      double* row = b + r * W;
      if (k >= 0 && k < nb) {
        const double* s = x + k * stride;
        for (int w = 0; w < width; ++w) row[w] = s[w * lane];
      } else if (periodization) {
        const double* s = x + floormod(k, nb) * stride;
        for (int w = 0; w < width; ++w) row[w] = s[w * lane];
      } else {
        std::fill_n(row, width, 0.0);
      }
    }
  };
  for_each_tile<3>(out.shape, axis, lane_axis, W, strides, [&](const std::array<idx, 3>& o, int width) {
    if (a.data) load(a.data + o[0], a.strides[ax], lane_a, width, ba.data());
    if (d.data) load(d.data + o[1], d.strides[ax], lane_d, width, bd.data());
    double* dst0 = out.data + o[2];
    for (idx i = 0; i < nout; ++i) {
      std::fill_n(acc.data(), width, 0.0);
      const idx j0 = (i + c) & 1;
      for (idx j = j0; j < L; j += 2) {
        const idx r = floordiv(i + c - j, 2) + before;   // i + c - j is even
        if (r < 0 || r >= rows) continue;
        const double fl = lo[static_cast<std::size_t>(j)], fh = hi[static_cast<std::size_t>(j)];
        if (a.data) {
          const double* s = ba.data() + r * W;
          for (int w = 0; w < width; ++w) acc[static_cast<std::size_t>(w)] += fl * s[w];
        }
        if (d.data) {
          const double* s = bd.data() + r * W;
          for (int w = 0; w < width; ++w) acc[static_cast<std::size_t>(w)] += fh * s[w];
        }
      }
      double* dst = dst0 + i * out.strides[ax];
      for (int w = 0; w < width; ++w) dst[w * lane_o] = acc[static_cast<std::size_t>(w)];
    }
  });
}

// ---- fast paths over C-ordered memory --------------------------------------------
//
// Along a contiguous axis each line runs through the one-line kernels of
// conv_kernels.hpp, whose interior reads the line in place; along another
// axis of a C-ordered block the lines are the columns of n rows of `inner`
// values and run through the tap kernels row by row. "sym" and "per" are
// those kernels' own extensions; for the other modes the interior outputs
// are the same and only the outputs that read the extension are computed
// here, from extended rows of a small buffer. The synthesis does not depend
// on the mode (periodization aside).

inline Extension kernel_extension(Mode m) { return m == Mode::periodization ? Extension::per : Extension::sym; }
inline bool kernel_mode(Mode m) { return m == Mode::symmetric || m == Mode::periodization; }

// True when axes [from, rank) of (shape, strides) are laid out in C order.
bool c_ordered_from(const std::vector<idx>& shape, const std::vector<idx>& strides, std::size_t from) {
  idx expect = 1;
  for (std::size_t i = shape.size(); i-- > from;) {
    if (shape[i] != 1 && strides[i] != expect) return false;
    expect *= shape[i];
  }
  return true;
}

// The offsets of every index of the axes before `axis` (C order), in each of K arrays.
template <std::size_t K, class F>
void for_each_outer(const std::vector<idx>& shape, std::size_t axis, const std::array<const std::vector<idx>*, K>& st,
                    F&& f) {
  std::vector<idx> counter(axis, 0);
  std::array<idx, K> off{};
  while (true) {
    f(off);
    std::size_t i = axis;
    for (; i-- > 0;) {
      if (++counter[i] < shape[i]) {
        for (std::size_t k = 0; k < K; ++k) off[k] += (*st[k])[i];
        break;
      }
      for (std::size_t k = 0; k < K; ++k) off[k] -= (counter[i] - 1) * (*st[k])[i];
      counter[i] = 0;
    }
    if (i == static_cast<std::size_t>(-1)) return;
  }
}

constexpr idx kLaneChunk = 1024;

// Columns [0, width) of n rows ldx apart: the bands a, d (rows ldo apart).
// With skip_begin < skip_end, the outputs [skip_begin, skip_end) are left alone.
// Only the outputs [k_begin, k_end) are computed (k_end < 0: to the last).
// Row i of the input is xrow(i) (its first column). Only the rows that the
// outputs asked for read are asked for: the extension at an end is built
// only when those outputs reach past it.
template <class RowOf>
void slab_dwt_at(const RowOf& xrow, idx n, idx width, std::span<const double> lo, std::span<const double> hi,
                 Mode m, double* a, double* d, idx ldo, idx skip_begin, idx skip_end, idx k_begin, idx k_end) {
  const idx L = static_cast<idx>(lo.size());
  const bool per = m == Mode::periodization;
  const idx c = per ? L / 2 : 1;
  const idx nb = per ? (n + 1) / 2 : (n + L - 1) / 2;
  const idx before = std::max<idx>(0, L - 1 - c);
  const idx after = std::max<idx>(0, 2 * (nb - 1) + c - (n - 1));
  if (k_end < 0 || k_end > nb) k_end = nb;
  if (k_begin >= k_end) return;
  // the outputs asked for read rows [first_row, last_row] of x~: the
  // extension is built only when they reach past the ends
  const idx first_row = 2 * k_begin + c - L + 1, last_row = 2 * (k_end - 1) + c;
  const bool left_ext = first_row < 0, right_ext = last_row >= n;
  const bool needs_ext = left_ext || right_ext;
  std::vector<double> rev(2 * static_cast<std::size_t>(L));
  for (idx j = 0; j < L; ++j) {
    rev[static_cast<std::size_t>(j)] = lo[static_cast<std::size_t>(L - 1 - j)];
    rev[static_cast<std::size_t>(L + j)] = hi[static_cast<std::size_t>(L - 1 - j)];
  }
  const TapKernels& tk = tap_kernels();
  // the extension rows (and the interior rows the edges read) in a small buffer per chunk of lanes
  const idx edge_rows = before + after;
  const idx W = std::min<idx>(width, kLaneChunk);
  std::vector<double> ext(needs_ext ? static_cast<std::size_t>(std::max<idx>(edge_rows, 1) * W) : 0);
  std::vector<const double*> src(static_cast<std::size_t>(L));
  // rows of x~ for one chunk: interior rows in place, the others from ext
  for (idx w0 = 0; w0 < width; w0 += W) {
    const idx cw = std::min(W, width - w0);
    // row of extended index i
    auto row = [&](idx i) -> const double* {
      if (i >= 0 && i < n) return xrow(i) + w0;
      return i < 0 ? ext.data() + (i + before) * W : ext.data() + (before + (i - n)) * W;
    };
    auto mutable_row = [&](idx i) { return const_cast<double*>(row(i)); };
    const idx nn = per && (n & 1) ? n + 1 : n;
    if (needs_ext && nn > n) std::copy_n(xrow(n - 1) + w0, cw, mutable_row(n));
    auto fill = [&](idx i) {
      double* r = mutable_row(i);
      idx srci;
      double sign;
      if (m == Mode::zero) {
        std::fill_n(r, cw, 0.0);
      } else if (copied_index(nn, i, m, srci, sign)) {
        const double* s = row(srci);
        if (sign > 0)
          std::copy_n(s, cw, r);
        else
          for (idx w = 0; w < cw; ++w) r[w] = -s[w];
      } else if (m == Mode::smooth) {
        const double* e = i < 0 ? row(0) : row(nn - 1);
        const double* f = i < 0 ? row(1) : row(nn - 2);
        const double t = static_cast<double>(i < 0 ? i : i - (nn - 1));
        if (i < 0)
          for (idx w = 0; w < cw; ++w) r[w] = e[w] + t * (f[w] - e[w]);
        else
          for (idx w = 0; w < cw; ++w) r[w] = e[w] + t * (e[w] - f[w]);
      } else {
        const idx p = nn - 1;
        const idx cc = i < 0 ? -p * floordiv(-i - 1, p) : (nn - 1) + p * floordiv(i - nn, p);
        const double* e = row(cc);
        const double* s2 = row(2 * cc - i);
        for (idx w = 0; w < cw; ++w) r[w] = 2.0 * e[w] - s2[w];
      }
    };
    if (left_ext)
      for (idx i = -1; i >= -before; --i) fill(i);
    if (right_ext)
      for (idx i = nn; i < n + after; ++i) fill(i);
    for (idx k = k_begin; k < k_end; ++k) {
      if (k >= skip_begin && k < skip_end) {
        k = skip_end - 1;
        continue;
      }
      // x~[2k + c - L + 1 + j], j < L, against the reversed taps
      const idx first = 2 * k + c - L + 1;
      for (idx j = 0; j < L; ++j) src[static_cast<std::size_t>(j)] = row(first + j);
      tk.analysis(src.data(), rev.data(), rev.data() + L, static_cast<int>(L), static_cast<std::size_t>(cw),
                  a + k * ldo + w0, d + k * ldo + w0);
    }
  }
}

void slab_dwt(const double* x, idx ldx, idx n, idx width, std::span<const double> lo, std::span<const double> hi,
              Mode m, double* a, double* d, idx ldo, idx skip_begin = 0, idx skip_end = 0, idx k_begin = 0,
              idx k_end = -1) {
  slab_dwt_at([x, ldx](idx i) { return x + i * ldx; }, n, width, lo, hi, m, a, d, ldo, skip_begin, skip_end, k_begin,
              k_end);
}

}  // namespace

void rows_dwt(const double* x, idx ldx, idx n, idx width, std::span<const double> lo, std::span<const double> hi,
              Mode m, idx k_begin, idx k_end, double* a, double* d, idx ldo) {
  slab_dwt(x, ldx, n, width, lo, hi, m, a, d, ldo, 0, 0, k_begin, k_end);
}

void rows_dwt(const RowAt& row, idx n, idx width, std::span<const double> lo, std::span<const double> hi, Mode m,
              idx k_begin, idx k_end, double* a, double* d, idx ldo) {
  slab_dwt_at(row, n, width, lo, hi, m, a, d, ldo, 0, 0, k_begin, k_end);
}

namespace {

void line_dwt(const double* x, idx n, std::span<const double> lo, std::span<const double> hi, Mode m, double* a,
              double* d) {
  DwtLevel level(lo, hi, kernel_extension(m), static_cast<int>(n));
  const idx nb = level.band_length();
  if (kernel_mode(m)) {
    level.compute(x, 0, nb, a, d);
    return;
  }
  // the interior in place, the outputs that read the extension as one-lane columns
  const idx b = level.interior_begin(), e = level.interior_end();
  if (b < e) level.compute(x, b, e, a, d);
  slab_dwt(x, 1, n, 1, lo, hi, m, a, d, 1, b, e);
}

}  // namespace

void axis_dwt(const ConstStrided& in, int axis, std::span<const double> lo, std::span<const double> hi, Mode m,
              const Strided& a, const Strided& d) {
  const auto ax = static_cast<std::size_t>(axis);
  const std::size_t rank = in.shape.size();
  const bool outputs = a.data && d.data;
  const idx n = in.shape[ax];
  if (!outputs && rank == 1 && in.strides[0] == 1) {
    // one band of one line: the other into a scratch line, through the line kernels
    const Strided& given = a.data ? a : d;
    if (given.strides[0] == 1) {
      std::vector<double> other(static_cast<std::size_t>(given.shape[0]));
      line_dwt(in.data, n, lo, hi, m, a.data ? a.data : other.data(), d.data ? d.data : other.data());
      return;
    }
  }
  if (outputs && c_ordered_from(in.shape, in.strides, ax + 1) && c_ordered_from(a.shape, a.strides, ax + 1) &&
      c_ordered_from(d.shape, d.strides, ax + 1)) {
    idx inner = 1;
    for (std::size_t i = ax + 1; i < rank; ++i) inner *= in.shape[i];
    std::array<const std::vector<idx>*, 3> st{&in.strides, &a.strides, &d.strides};
    if (inner == 1 && in.strides[ax] == 1 && a.strides[ax] == 1 && d.strides[ax] == 1) {
      for_each_outer<3>(in.shape, ax, st, [&](const std::array<idx, 3>& o) {
        line_dwt(in.data + o[0], n, lo, hi, m, a.data + o[1], d.data + o[2]);
      });
      return;
    }
    if (inner > 1 && in.strides[ax] == inner && a.strides[ax] == inner && d.strides[ax] == inner) {
      for_each_outer<3>(in.shape, ax, st, [&](const std::array<idx, 3>& o) {
        slab_dwt(in.data + o[0], inner, n, inner, lo, hi, m, a.data + o[1], d.data + o[2], inner);
      });
      return;
    }
  }
  generic_dwt(in, axis, lo, hi, m, a, d);
}

int synthesis_taps(std::span<const double> lo) { return static_cast<int>(lo.size()) / 2; }

idx synthesis_first_row(idx i, std::span<const double> lo, bool periodization) {
  const int L = static_cast<int>(lo.size());
  const idx c = synthesis_offset(L, periodization ? Extension::per : Extension::sym);
  return (i + c) >> 1;
}

void row_idwt(const double* const* a, const double* const* d, idx i, idx width, std::span<const double> lo,
              std::span<const double> hi, bool periodization, double* out) {
  const int L = static_cast<int>(lo.size());
  const int H = L / 2;
  const idx c = synthesis_offset(L, periodization ? Extension::per : Extension::sym);
  const int e = static_cast<int>((i + c) & 1);
  // the taps of phase e, as the lane kernels order them
  std::array<double, 64> kl{}, kh{};
  std::vector<double> klv, khv;
  double* pl = kl.data();
  double* ph = kh.data();
  if (H > 64) {
    klv.resize(static_cast<std::size_t>(H));
    khv.resize(static_cast<std::size_t>(H));
    pl = klv.data();
    ph = khv.data();
  }
  for (int m = 0; m < H; ++m) {
    pl[m] = lo[static_cast<std::size_t>(2 * m + e)];
    ph[m] = hi[static_cast<std::size_t>(2 * m + e)];
  }
  const TapKernels& tk = tap_kernels();
  std::vector<const double*> pa(static_cast<std::size_t>(H)), pd(static_cast<std::size_t>(H));
  // in chunks of the lanes axis_idwt takes at once
  for (idx w0 = 0; w0 < width; w0 += kLaneChunk) {
    for (int m = 0; m < H; ++m) {
      pa[static_cast<std::size_t>(m)] = a[m] + w0;
      pd[static_cast<std::size_t>(m)] = d[m] + w0;
    }
    tk.synthesis(pa.data(), pd.data(), pl, ph, H, static_cast<std::size_t>(std::min(kLaneChunk, width - w0)),
                 out + w0);
  }
}

void axis_idwt(const ConstStrided& a, const ConstStrided& d, int axis, std::span<const double> lo,
               std::span<const double> hi, bool periodization, const Strided& out) {
  const auto ax = static_cast<std::size_t>(axis);
  const std::size_t rank = out.shape.size();
  const Extension ext = periodization ? Extension::per : Extension::sym;
  if (rank == 1 && (!a.data || !d.data) && (a.data || d.data) && out.strides[0] == 1) {
    // one band of one line: the single-branch synthesis of the line kernels
    // (the detail branch as the approximation's with the detail filter)
    const ConstStrided& given = a.data ? a : d;
    if (given.strides[0] == 1) {
      const idx nb = given.shape[0], nout = out.shape[0];
      std::vector<double> scratch;
      idwt_step(std::span<const double>(given.data, static_cast<std::size_t>(nb)), {}, a.data ? lo : hi, {}, ext,
                std::span<double>(out.data, static_cast<std::size_t>(nout)), scratch);
      return;
    }
  }
  if (a.data && d.data && c_ordered_from(a.shape, a.strides, ax + 1) && c_ordered_from(d.shape, d.strides, ax + 1) &&
      c_ordered_from(out.shape, out.strides, ax + 1)) {
    const idx nb = a.shape[ax], nout = out.shape[ax];
    idx inner = 1;
    for (std::size_t i = ax + 1; i < rank; ++i) inner *= out.shape[i];
    std::array<const std::vector<idx>*, 3> st{&a.strides, &d.strides, &out.strides};
    std::vector<double> scratch;
    if (inner == 1 && a.strides[ax] == 1 && d.strides[ax] == 1 && out.strides[ax] == 1) {
      for_each_outer<3>(out.shape, ax, st, [&](const std::array<idx, 3>& o) {
        idwt_step(std::span<const double>(a.data + o[0], static_cast<std::size_t>(nb)),
                  std::span<const double>(d.data + o[1], static_cast<std::size_t>(nb)), lo, hi, ext,
                  std::span<double>(out.data + o[2], static_cast<std::size_t>(nout)), scratch);
      });
      return;
    }
    if (inner > 1 && a.strides[ax] == inner && d.strides[ax] == inner && out.strides[ax] == inner) {
      for_each_outer<3>(out.shape, ax, st, [&](const std::array<idx, 3>& o) {
        for (idx w0 = 0; w0 < inner; w0 += kLaneChunk)
          idwt_step_lanes(a.data + o[0] + w0, d.data + o[1] + w0, inner, static_cast<int>(nb),
                          static_cast<int>(std::min(kLaneChunk, inner - w0)), lo, hi, ext, out.data + o[2] + w0,
                          inner, static_cast<int>(nout));
      });
      return;
    }
  }
  generic_idwt(a, d, axis, lo, hi, periodization, out);
}

namespace {

// One circular pass: out_f[t] = sum_m f[m] x[(t + shift - D m) mod n] for
// each given (x, f) pair summed (synthesis) or each f alone (analysis).
void circular_pass(const ConstStrided* xs[2], std::span<const double> fs[2], const Strided* outs[2], bool sum,
                   int axis, int D, long long shift, const std::vector<idx>& shape) {
  const auto ax = static_cast<std::size_t>(axis);
  const idx n = shape[ax];
  const idx L = static_cast<idx>(fs[0].size());
  const ConstStrided& ref_in = xs[0] && xs[0]->data ? *xs[0] : *xs[1];
  const Strided& ref_out = outs[0] && outs[0]->data ? *outs[0] : *outs[1];
  const int lane_axis = pick_lane_axis(shape, ref_in.strides, axis);
  // buffer row r holds x[(r - before) mod n]: t + shift - D m from
  // shift - D (L - 1) to n - 1 + shift
  const idx lo_i = shift - static_cast<idx>(D) * (L - 1), hi_i = n - 1 + shift;
  const idx before = -lo_i, rows = hi_i - lo_i + 1;
  const int W = lane_axis >= 0 ? lanes_for(2 * rows) : 1;
  const int inputs = sum ? 2 : 1;
  std::vector<double> buf[2];
  for (int q = 0; q < inputs; ++q) buf[q].resize(static_cast<std::size_t>(rows * W));
  std::vector<double> acc(static_cast<std::size_t>(W));
  auto lane_of = [&](const std::vector<idx>& s) {
    return lane_axis >= 0 ? s[static_cast<std::size_t>(lane_axis)] : 0;
  };
  std::array<const std::vector<idx>*, 4> strides{
      xs[0] && xs[0]->data ? &xs[0]->strides : &ref_in.strides,
      xs[1] && xs[1]->data ? &xs[1]->strides : &ref_in.strides,
      outs[0] && outs[0]->data ? &outs[0]->strides : &ref_out.strides,
      outs[1] && outs[1]->data ? &outs[1]->strides : &ref_out.strides};
  for_each_tile<4>(shape, axis, lane_axis, W, strides, [&](const std::array<idx, 4>& o, int width) {
    for (int q = 0; q < inputs; ++q) {
      const ConstStrided* x = sum ? xs[q] : xs[0];
      if (!x || !x->data) continue;
      const idx ln = lane_of(x->strides);
      for (idx r = 0; r < rows; ++r) {
        const double* s = x->data + o[static_cast<std::size_t>(sum ? q : 0)] + floormod(r - before, n) * x->strides[ax];
        double* row = buf[q].data() + r * W;
        for (int w = 0; w < width; ++w) row[w] = s[w * ln];
      }
    }
    const int passes = sum ? 1 : 2;
    for (int p = 0; p < passes; ++p) {
      const Strided* out = outs[p];
      if (!out || !out->data) continue;
      const idx lo_ = lane_of(out->strides);
      for (idx t = 0; t < n; ++t) {
        std::fill_n(acc.data(), width, 0.0);
        for (int q = 0; q < inputs; ++q) {
          if (sum && (!xs[q] || !xs[q]->data)) continue;
          const std::span<const double> f = sum ? fs[q] : fs[p];
          const double* base = buf[q].data() + (t + shift + before) * W;
          for (idx m = 0; m < L; ++m) {
            const double* s = base - m * D * W;
            const double fm = f[static_cast<std::size_t>(m)];
            for (int w = 0; w < width; ++w) acc[static_cast<std::size_t>(w)] += fm * s[w];
          }
        }
        double* dst = out->data + o[static_cast<std::size_t>(2 + p)] + t * out->strides[ax];
        for (int w = 0; w < width; ++w) dst[w * lo_] = acc[static_cast<std::size_t>(w)];
      }
    }
  });
}

}  // namespace

// The lines of C-ordered memory along `axis` as the circular kernels take
// them: 1 for one contiguous line per outer index, the row length for
// columns of rows, 0 when the layout is neither.
template <class A, class B, class C>
idx circular_inner(const A& x, const B& y, const C& z, int axis) {
  const auto ax = static_cast<std::size_t>(axis);
  if (!x.data || !y.data || !z.data) return 0;
  if (!c_ordered_from(x.shape, x.strides, ax + 1) || !c_ordered_from(y.shape, y.strides, ax + 1) ||
      !c_ordered_from(z.shape, z.strides, ax + 1))
    return 0;
  idx inner = 1;
  for (std::size_t i = ax + 1; i < x.shape.size(); ++i) inner *= x.shape[i];
  if (x.strides[ax] != inner || y.strides[ax] != inner || z.strides[ax] != inner) return 0;
  return inner;
}

void axis_swt(const ConstStrided& in, int axis, std::span<const double> lo, std::span<const double> hi, int D,
              long long shift, const Strided& a, const Strided& d) {
  const auto ax = static_cast<std::size_t>(axis);
  if (const idx inner = circular_inner(in, a, d, axis); inner > 0) {
    const idx n = in.shape[ax];
    std::array<const std::vector<idx>*, 3> st{&in.strides, &a.strides, &d.strides};
    std::vector<double> scratch;
    for_each_outer<3>(in.shape, ax, st, [&](const std::array<idx, 3>& o) {
      if (inner == 1) {
        circular_analysis(std::span<const double>(in.data + o[0], static_cast<std::size_t>(n)), lo, hi, D, shift,
                          std::span<double>(a.data + o[1], static_cast<std::size_t>(n)),
                          std::span<double>(d.data + o[2], static_cast<std::size_t>(n)), scratch);
        return;
      }
      for (idx w0 = 0; w0 < inner; w0 += kLaneChunk)
        circular_analysis_lanes(in.data + o[0] + w0, inner, static_cast<int>(n),
                                static_cast<int>(std::min(kLaneChunk, inner - w0)), lo, hi, D, shift,
                                a.data + o[1] + w0, d.data + o[2] + w0, inner);
    });
    return;
  }
  const ConstStrided* xs[2] = {&in, nullptr};
  std::span<const double> fs[2] = {lo, hi};
  const Strided* outs[2] = {&a, &d};
  circular_pass(xs, fs, outs, false, axis, D, shift, in.shape);
}

void axis_iswt(const ConstStrided& a, const ConstStrided& d, int axis, std::span<const double> lo,
               std::span<const double> hi, int D, long long shift, const Strided& out) {
  const auto ax = static_cast<std::size_t>(axis);
  if (const idx inner = circular_inner(a, d, out, axis); inner > 0) {
    const idx n = out.shape[ax];
    std::array<const std::vector<idx>*, 3> st{&a.strides, &d.strides, &out.strides};
    std::vector<double> scratch;
    for_each_outer<3>(out.shape, ax, st, [&](const std::array<idx, 3>& o) {
      if (inner == 1) {
        circular_synthesis(std::span<const double>(a.data + o[0], static_cast<std::size_t>(n)), lo,
                           std::span<const double>(d.data + o[1], static_cast<std::size_t>(n)), hi, D, shift,
                           std::span<double>(out.data + o[2], static_cast<std::size_t>(n)), scratch);
        return;
      }
      for (idx w0 = 0; w0 < inner; w0 += kLaneChunk)
        circular_synthesis_lanes(a.data + o[0] + w0, d.data + o[1] + w0, inner, static_cast<int>(n),
                                 static_cast<int>(std::min(kLaneChunk, inner - w0)), lo, hi, D, shift,
                                 out.data + o[2] + w0, inner);
    });
    return;
  }
  const ConstStrided* xs[2] = {&a, &d};
  std::span<const double> fs[2] = {lo, hi};
  const Strided* outs[2] = {&out, nullptr};
  circular_pass(xs, fs, outs, true, axis, D, shift, out.shape);
}

void axis_pad(const ConstStrided& in, int axis, idx before, idx after, Mode m, const Strided& out) {
  const auto ax = static_cast<std::size_t>(axis);
  const idx n = in.shape[ax];
  // periodization: an odd line gains its last sample once more, then extends periodically
  if (m == Mode::periodization && (n & 1)) ++after;
  const idx rows = before + n + after;
  const int lane_axis = pick_lane_axis(in.shape, in.strides, axis);
  const int W = lane_axis >= 0 ? lanes_for(rows) : 1;
  std::vector<double> buf(static_cast<std::size_t>(rows * W));
  const idx lane_in = lane_axis >= 0 ? in.strides[static_cast<std::size_t>(lane_axis)] : 0;
  const idx lane_o = lane_axis >= 0 ? out.strides[static_cast<std::size_t>(lane_axis)] : 0;
  const Mode mm = m == Mode::periodization && !(n & 1) ? Mode::periodic : m;
  std::array<const std::vector<idx>*, 2> strides{&in.strides, &out.strides};
  for_each_tile<2>(in.shape, axis, lane_axis, W, strides, [&](const std::array<idx, 2>& o, int width) {
    gather_extended(in.data + o[0], in.strides[ax], lane_in, n, width, W, before, after, mm, buf.data());
    for (idx r = 0; r < rows; ++r) {
      double* dst = out.data + o[1] + r * out.strides[ax];
      const double* s = buf.data() + r * W;
      for (int w = 0; w < width; ++w) dst[w * lane_o] = s[w];
    }
  });
}

}  // namespace korvane::detail

#include "denoise/image_shrinkage.hpp"
#include "denoise/image_dct_stage.hpp"
#include "denoise/large_storage.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"
#include "kernels/two_tap_grid.hpp"
#include "stats/statistics.hpp"
#include "transforms/transform_2d.hpp"
#include "transforms/transform_steps.hpp"

namespace korvane::detail {
namespace {

// The argument must not be negative: -1 would turn into a huge index.
inline std::size_t sz(long long v) { return static_cast<std::size_t>(v); }

// This order fixes the block number b = 3(j-1)+k used for factors, sums and thresholds; the V
// block of level 2 is number 4. subband_noise_factors fills its result in the same order, so the
// two must change together.
constexpr Kind kDetailKinds[3] = {Kind::H, Kind::V, Kind::D};

int levels_of(const ImageOptions& o, int rows, int cols) {
  return o.levels == 0 ? default_image_levels(rows, cols) : o.levels;
}

// One finite bound is enough. With both infinite the clamp would change nothing, so its pass is
// skipped.
bool has_range(const ImageOptions& o) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return o.low > -inf || o.high < inf;
}

// ---- the transform of one setting on grids of one shape ------------------------------

class GridTransform {
 public:
  GridTransform(const FilterBank& fb, Method m, Extension e, int rows, int cols, int J)
      : fb_(fb), filters_(fb), method_(m), ext_(e), rows_(rows), cols_(cols) {
    if (m == Method::dwt) {
      layout_ = decimated_layout({rows, cols}, fb.length(), e, J);
    } else {
      // Mirroring doubles both sides, so a 5 x 7 image is transformed on a 10 x 14 grid, and
      // layout_ describes the doubled grid, not the image.
      const int scale = mirrored() ? 2 : 1;
      layout_ = undecimated_layout({rows * scale, cols * scale}, J);
    }
  }

  // Only modwt needs this: check_image_options refuses swt with any extension but the periodic
  // one, and dwt receives the extension itself.
  bool mirrored() const { return method_ == Method::modwt && ext_ == Extension::sym; }
  const Grid2Layout& layout() const { return layout_; }
  const UndecimatedFilters& filters() const { return filters_; }

  void forward(const double* x, double* c) const {
    if (method_ == Method::dwt) {
      dwt2_forward(x, layout_, fb_, ext_, c);
    } else if (mirrored()) {
      const std::vector<double> e = mirror_grid(x, {rows_, cols_});
      undecimated2_forward(Undecimated::modwt, e.data(), layout_, filters_, c);
    } else {
      undecimated2_forward(kind(), x, layout_, filters_, c);
    }
  }

  void inverse(const double* c, double* out) const {
    if (method_ == Method::dwt) {
      dwt2_inverse(c, layout_, fb_, ext_, out);
    } else if (mirrored()) {
      std::vector<double> e(layout_.shape(0).size());
      undecimated2_inverse(Undecimated::modwt, c, layout_, filters_, e.data());
      crop_mirrored(e.data(), out);
    } else {
      undecimated2_inverse(kind(), c, layout_, filters_, out);
    }
  }

  // The top-left rows x cols quarter of a mirrored grid.
  void crop_mirrored(const double* e, double* out) const {
    // Rows of the mirrored grid are 2C long. With C = 4, image row 2 is read from offset 16 and
    // written to offset 8.
    const std::size_t C = sz(cols_);
    for (std::size_t i = 0; i < sz(rows_); ++i) std::copy_n(e + i * 2 * C, C, out + i * C);
  }

 private:
  Undecimated kind() const { return method_ == Method::swt ? Undecimated::swt : Undecimated::modwt; }

  // Held by reference, so the filter bank must outlive the transform and the Estimator that
  // contains it.
  const FilterBank& fb_;
  UndecimatedFilters filters_;
  Method method_;
  Extension ext_;
  int rows_, cols_;
  Grid2Layout layout_;
};

// What one estimate needs beside the grid.
struct Plan {
  ImageMethod method;
  Rule rule;
  int J;
  double sigma;
  std::size_t pixels;
  std::vector<double> factors;  // noise variance factors, 3 per level
  bool guard = false;           // the estimate's divergence is wanted (the guard)

  // The first pass of bayeswiener is a plain bayesshrink estimate; the other methods use their own
  // rule.
  ImageMethod pilot_rule() const { return method == ImageMethod::bayeswiener ? ImageMethod::bayesshrink : method; }
  // The variance of the noise in block b. Thresholds take its square root, while the Wiener gains
  // use it as it is.
  double noise_variance(std::size_t b) const { return sigma * sigma * factors[b]; }
};

// The span points into c, so writing through it changes the coefficient array itself.
std::span<double> block_of(double* c, const Grid2Layout& layout, int j, int k) {
  return {c + layout.offset(j, kDetailKinds[k]), layout.shape(j).size()};
}

// Storage whose every value is written before it is read: left uncleared.
large_array storage(std::size_t n) { return large_storage(n); }

// The working storage of one fused estimate, kept across the strips of an
// image: the coefficients, two level buffers and the pilot.
struct FusedWork {
  std::size_t total = 0, n = 0;
  large_array coefficients, buffers, pilot;

  void reserve(std::size_t layout_total, std::size_t grid) {
    if (layout_total > total) {
      coefficients = storage(layout_total);
      total = layout_total;
    }
    if (grid > n) {
      buffers = storage(2 * grid);
      pilot.reset();
      n = grid;
    }
  }
  double* pilot_storage() {
    if (!pilot) pilot = storage(n);
    return pilot.get();
  }
};

// ---- the general path: whole coefficient arrays through the transforms ------------------

double general_estimate(const GridTransform& t, const Plan& p, const double* x, double* out) {
  const Grid2Layout& layout = t.layout();
  std::vector<double> c(layout.total()), work;
  t.forward(x, c.data());
  std::vector<double> pilot = p.method == ImageMethod::bayeswiener ? c : std::vector<double>();
  std::vector<double>& shrunk = p.method == ImageMethod::bayeswiener ? pilot : c;
  for (int j = 1; j <= p.J; ++j)
    for (int k = 0; k < 3; ++k) {
      const std::size_t b = sz(3 * (j - 1) + k);
      const std::span<double> block = block_of(shrunk.data(), layout, j, k);
      const double s = std::sqrt(p.noise_variance(b));
      const double sum_sq = p.pilot_rule() == ImageMethod::bayesshrink ? sum_of_squares(block.data(), block.size()) : 0.0;
      apply_threshold(block, block_threshold(p.pilot_rule(), block, s, sum_sq, p.pixels, work), p.rule);
    }
  if (p.method != ImageMethod::bayeswiener) {
    t.inverse(c.data(), out);
    return 0.0;
  }
  std::vector<double> P(p.pixels);
  t.inverse(pilot.data(), P.data());
  t.forward(P.data(), pilot.data());
  double detail_factors = 0.0, divergence = 0.0;
  for (int j = 1; j <= p.J; ++j)
    for (int k = 0; k < 3; ++k) {
      const std::size_t b = sz(3 * (j - 1) + k);
      const double s2 = p.noise_variance(b);
      detail_factors += p.factors[b];
      if (!(s2 > 0.0)) continue;
      const std::span<double> w = block_of(c.data(), layout, j, k), q = block_of(pilot.data(), layout, j, k);
      double gains = 0.0;
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double q2 = q[i] * q[i], pq = q2 + s2;
        const double g = q2 / pq;
        gains += g + w[i] * (2.0 * q[i] * s2 / (pq * pq));
        w[i] *= g;
      }
      divergence += p.factors[b] * gains;
    }
  t.inverse(c.data(), out);
  return divergence + (1.0 - detail_factors) * static_cast<double>(p.pixels);
}

// ---- the fused path: a two-tap wavelet over swt or modwt ---------------------------------

TwoTapFilters two_tap_filters(const UndecimatedFilters& f, Method m) {
  // Reads just the first two taps, so the filters must have length 2, which Estimator tests before
  // calling.
  TwoTapFilters t;
  const bool swt = m == Method::swt;
  const std::vector<double>& lo = swt ? f.swt_lo : f.modwt_lo;
  const std::vector<double>& hi = swt ? f.swt_hi : f.modwt_hi;
  const std::vector<double>& ilo = swt ? f.swt_inv_lo : f.modwt_inv_lo;
  const std::vector<double>& ihi = swt ? f.swt_inv_hi : f.modwt_inv_hi;
  for (int i = 0; i < 2; ++i) {
    t.lo[i] = lo[sz(i)];
    t.hi[i] = hi[sz(i)];
    t.inv_lo[i] = ilo[sz(i)];
    t.inv_hi[i] = ihi[sz(i)];
  }
  t.swt = swt;
  return t;
}

// The estimate of a periodic grid (rows x cols, the layout's level-0 shape):
// the levels one after another through the fused passes, the thresholds
// applied as the synthesis reads the coefficients, the Wiener gain as the
// second analysis makes its own.
//
// On a mirrored grid (modwt "sym") the general path crops the pilot to the
// image and mirrors it again before the second analysis; here that is not
// needed: the taps of a two-tap wavelet are symmetric or antisymmetric, so
// the thresholded coefficients of a mirrored grid keep its symmetry and the
// pilot is a mirrored grid already.
double fused_estimate(const Grid2Layout& layout, const TwoTapFilters& f, const Plan& p, const double* x,
                      double* out, FusedWork& ws, const std::vector<double>* given = nullptr) {
  const int R = layout.shape(0).rows, C = layout.shape(0).cols;
  const std::size_t n = layout.shape(0).size();
  ws.reserve(layout.total(), n);
  double* const c = ws.coefficients.get();
  double* const buf[2] = {ws.buffers.get(), ws.buffers.get() + n};
  std::vector<double> work;
  auto details = [&](int j) {
    return DetailBlocks{c + layout.offset(j, Kind::H), c + layout.offset(j, Kind::V), c + layout.offset(j, Kind::D)};
  };
  auto const_details = [&](int j) {
    const DetailBlocks d = details(j);
    return ConstDetailBlocks{d.h, d.v, d.d};
  };

  const bool sums_needed = !given && p.pilot_rule() == ImageMethod::bayesshrink;
  std::vector<double> sums(sz(3 * p.J));
  const double* in = x;
  for (int j = 1; j <= p.J; ++j) {
    double* a = j == p.J ? c : buf[j & 1];
    two_tap_analysis(in, R, C, 1 << (j - 1), f, a, details(j), sums_needed ? sums.data() + 3 * (j - 1) : nullptr);
    in = a;
  }
  std::vector<double> thresholds(sz(3 * p.J));
  if (given) thresholds = *given;
  for (int j = 1; j <= p.J && !given; ++j)
    for (int k = 0; k < 3; ++k) {
      const std::size_t b = sz(3 * (j - 1) + k);
      thresholds[b] = block_threshold(p.pilot_rule(), block_of(c, layout, j, k), std::sqrt(p.noise_variance(b)),
                                      sums[b], p.pixels, work);
    }

  // Levels J .. 1 of a synthesis into dst, reading the approximation of
  // level J from c, with or without the thresholds.
  auto synthesize = [&](const double* th, double* dst) {
    const double* a = c;
    for (int j = p.J; j >= 1; --j) {
      double* o = j == 1 ? dst : buf[j & 1];
      two_tap_synthesis(a, const_details(j), R, C, 1 << (j - 1), f, th ? th + 3 * (j - 1) : nullptr, p.rule,
                        nullptr, o);
      a = o;
    }
  };
  // Without noise the pilot and every gain keep the coefficients as they are.
  if (p.method != ImageMethod::bayeswiener || !(p.sigma > 0.0)) {
    synthesize(p.method == ImageMethod::bayeswiener ? nullptr : thresholds.data(), out);
    return static_cast<double>(n);
  }
  double* const P = ws.pilot_storage();
  synthesize(thresholds.data(), P);
  std::vector<double> s2(sz(3 * p.J)), gains(p.guard ? s2.size() : 0);
  for (std::size_t b = 0; b < s2.size(); ++b) s2[b] = p.noise_variance(b);
  in = P;
  for (int j = 1; j <= p.J; ++j) {
    // The pilot's own approximation is not kept: the result uses the image's.
    double* a = buf[j & 1];
    two_tap_wiener(in, R, C, 1 << (j - 1), f, a, details(j), s2.data() + 3 * (j - 1),
                   p.guard ? gains.data() + 3 * (j - 1) : nullptr);
    in = a;
  }
  synthesize(nullptr, out);
  double detail_factors = 0.0, divergence = 0.0;
  for (std::size_t b = 0; b < gains.size(); ++b) {
    detail_factors += p.factors[b];
    divergence += p.factors[b] * gains[b];
  }
  return divergence + (1.0 - detail_factors) * static_cast<double>(n);
}

// ---- the fused path in strips of rows ------------------------------------------------------
//
// Over a periodic grid each pass of the two-tap transforms reaches 2^J - 1
// rows to one side (the analysis to one, the synthesis to the other), so
// the four passes of an estimate reach at most 2 (2^J - 1) rows either way.
// A strip of the image's rows with that margin above and below, taken
// circularly and treated as a periodic grid of its own, gives the rows
// inside its margins exactly as the whole grid does: its own wrap stays in
// the margins. The thresholds come first, from the whole image's blocks
// (the sums of squares of each strip's inner rows for bayesshrink), so that
// every strip shrinks with the same ones. Working storage is then that of
// one strip, about 17 values per pixel of it, not of the whole image.

// The margin of rows a strip needs at J levels.
int strip_margin(int J) { return 2 * ((1 << J) - 1); }

// The strips' inner height: each strip's working set near kStripBytes,
// and at least four margins high; 0 (the whole grid at once) when the
// whole grid's working set is within kWholeBytes (up to about 700 x 700
// pixels at 4 levels, whose strips would cost more time than their storage).
constexpr std::size_t kStripBytes = std::size_t{16} << 20, kWholeBytes = std::size_t{64} << 20;
int strip_rows_for(int rows, int cols, int J, int asked) {
  const int m = strip_margin(J);
  int h = asked;
  if (h == 0) {
    // Values per pixel: 3 J + 1 coefficients, two buffers, the pilot, the
    // strip and its result.
    const std::size_t per_row = sz(cols) * sizeof(double) * sz(3 * J + 6);
    if (sz(cols) * sizeof(double) * sz(3 * J + 4) * sz(rows) <= kWholeBytes) return 0;
    h = static_cast<int>(std::min<std::size_t>(kStripBytes / per_row, sz(rows))) - 2 * m;
    h = std::max(h, 4 * m);
  }
  return h + 2 * m >= rows ? 0 : h;
}

// Rows r0 - m .. r0 + h + m - 1 of x (circularly) into s.
void take_rows(const double* x, int rows, int cols, int r0, int h, int m, double* s) {
  const std::size_t C = sz(cols);
  for (int i = 0; i < h + 2 * m; ++i) {
    const int r = ((r0 - m + i) % rows + rows) % rows;
    std::copy_n(x + sz(r) * C, C, s + sz(i) * C);
  }
}

double fused_in_strips(const TwoTapFilters& f, const Plan& p, const double* x, int rows, int cols, int h,
                       double* out) {
  const int m = strip_margin(p.J);
  const std::size_t C = sz(cols);
  const std::vector<double> none;
  std::vector<double> thresholds(sz(3 * p.J), 0.0);
  std::vector<double> strip(sz(h + 2 * m) * C), result(strip.size());
  FusedWork ws;
  double divergence = 0.0;
  if (p.pilot_rule() == ImageMethod::bayesshrink) {
    // The sums of squares of the detail blocks over the whole image.
    std::vector<double> sums(sz(3 * p.J), 0.0);
    for (int r0 = 0; r0 < rows; r0 += h) {
      const int inner = std::min(h, rows - r0);
      const Grid2Layout layout = undecimated_layout({inner + 2 * m, cols}, p.J);
      ws.reserve(layout.total(), layout.shape(0).size());
      double* const c = ws.coefficients.get();
      take_rows(x, rows, cols, r0, inner, m, strip.data());
      const double* in = strip.data();
      for (int j = 1; j <= p.J; ++j) {
        double* a = ws.buffers.get() + sz(j & 1) * layout.shape(0).size();
        const DetailBlocks d{c + layout.offset(j, Kind::H), c + layout.offset(j, Kind::V), c + layout.offset(j, Kind::D)};
        two_tap_analysis(in, inner + 2 * m, cols, 1 << (j - 1), f, a, d, nullptr);
        const double* blocks[3] = {d.h, d.v, d.d};
        for (int k = 0; k < 3; ++k)
          sums[sz(3 * (j - 1) + k)] += sum_of_squares(blocks[k] + sz(m) * C, sz(inner) * C);
        in = a;
      }
    }
    for (std::size_t b = 0; b < sums.size(); ++b)
      thresholds[b] = bayes_threshold(std::sqrt(p.noise_variance(b)), sums[b] / static_cast<double>(p.pixels));
  } else {
    std::vector<double> work;
    for (std::size_t b = 0; b < thresholds.size(); ++b)
      thresholds[b] = block_threshold(p.pilot_rule(), none, std::sqrt(p.noise_variance(b)), 0.0, p.pixels, work);
  }
  for (int r0 = 0; r0 < rows; r0 += h) {
    const int inner = std::min(h, rows - r0);
    const Grid2Layout layout = undecimated_layout({inner + 2 * m, cols}, p.J);
    take_rows(x, rows, cols, r0, inner, m, strip.data());
    // The strip's divergence, margins included, taken in proportion to its inner rows.
    const double d = fused_estimate(layout, f, p, strip.data(), result.data(), ws, &thresholds);
    divergence += d * inner / (inner + 2.0 * m);
    std::copy_n(result.data() + sz(m) * C, sz(inner) * C, out + sz(r0) * C);
  }
  return divergence;
}

// ---- one estimate, cycle spinning and the clamp -------------------------------------------

class Estimator {
 public:
  Estimator(const FilterBank& fb, const ImageOptions& o, int rows, int cols, Plan plan)
      : t_(fb, o.transform, o.ext, rows, cols, plan.J), plan_(std::move(plan)), rows_(rows), cols_(cols) {
    fused_ = o.fused && fb.length() == 2 && o.transform != Method::dwt;
    if (fused_) f_ = two_tap_filters(t_.filters(), o.transform);
    // Strips for the periodic fused path, where the thresholds do not need
    // a whole block at once (every method but sureshrink).
    if (fused_ && !t_.mirrored() && o.method != ImageMethod::sureshrink)
      strip_rows_ = strip_rows_for(rows, cols, plan_.J, o.strip_rows);
  }

  // The estimate of x into out; returns the estimate's divergence (the sum
  // of the derivatives of each output pixel by its input pixel, bounded
  // as denoise_image says) when the plan asks for the guard over a periodic
  // maximal-overlap grid, otherwise a value of no meaning.
  double operator()(const double* x, double* out) const {
    if (!fused_) return general_estimate(t_, plan_, x, out);
    if (t_.mirrored()) {
      const std::vector<double> e = mirror_grid(x, {rows_, cols_});
      std::vector<double> r(e.size());
      FusedWork ws;
      fused_estimate(t_.layout(), f_, plan_, e.data(), r.data(), ws);
      t_.crop_mirrored(r.data(), out);
      return 0.0;
    }
    if (strip_rows_ > 0) return fused_in_strips(f_, plan_, x, rows_, cols_, strip_rows_, out);
    FusedWork ws;
    return fused_estimate(t_.layout(), f_, plan_, x, out, ws);
  }

 private:
  GridTransform t_;
  Plan plan_;
  int rows_, cols_;
  bool fused_ = false;
  int strip_rows_ = 0;
  TwoTapFilters f_{};
};

// y[i][k] = x[(i - a) mod rows][(k - b) mod cols]: x moved down by a and right by b.
void circular_shift(const double* x, int rows, int cols, int a, int b, double* y) {
  const std::size_t C = sz(cols);
  // Each row is copied in two pieces. With 5 columns and b = 2, the last two samples go to the
  // front and the first three follow, so y[0] is x[3]. b must not exceed cols.
  const std::size_t right = sz(b), left = C - right;
  for (int i = 0; i < rows; ++i) {
    // Adding rows keeps the operand from going negative, since % in C++ takes the sign of its left
    // side; this needs a <= rows.
    const double* src = x + sz((i - a + rows) % rows) * C;
    double* dst = y + sz(i) * C;
    std::copy_n(src + left, right, dst);
    std::copy_n(src, left, dst + right);
  }
}

}  // namespace

// The shorter side limits the depth, and 4 is the cap however large the image is.
int default_image_levels(int rows, int cols) { return std::min(4, max_level(std::min(rows, cols))); }

void check_image_shape(int rows, int cols) {
  if (rows < 1 || cols < 1) refuse(msg::image_shape, rows, cols);
  if (static_cast<long long>(rows) * cols > INT_MAX) refuse(msg::image_beyond_int, rows, cols);
}

void check_image_options(int rows, int cols, const ImageOptions& o) {
  check_image_shape(rows, cols);
  const int limit = max_level(std::min(rows, cols));
  if (o.levels < 0 || o.levels > limit) refuse(msg::image_levels, rows, cols, limit, o.levels);
  if (o.transform == Method::swt && o.ext != Extension::per) refuse(msg::swt_periodic);
  const int most = std::min(rows, cols);
  if (o.shifts < 1 || o.shifts > most) refuse(msg::image_shifts, rows, cols, most, o.shifts);
  if (o.sigma && !(std::isfinite(*o.sigma) && *o.sigma >= 0.0)) refuse(msg::known_sigma, *o.sigma);
  if (std::isnan(o.low) || std::isnan(o.high) || o.low > o.high) refuse(msg::image_range, o.low, o.high);
}

namespace {

// The four bands of one decimated Haar level over the complete 2 x 2 blocks
// of a rows x cols grid (row order): b[0] the approximation, b[1] H, b[2] V,
// b[3] D, each (rows / 2) x (cols / 2).
struct HaarLevel {
  int rows = 0, cols = 0;
  std::vector<double> b[4];
};

HaarLevel haar_level(const double* x, int rows, int cols) {
  HaarLevel h;
  h.rows = rows / 2;
  h.cols = cols / 2;
  const std::size_t br = sz(h.rows), bc = sz(h.cols), C = sz(cols);
  for (auto& v : h.b) v.resize(br * bc);
  for (std::size_t i = 0; i < br; ++i) {
    const double* r0 = x + 2 * i * C;
    const double* r1 = r0 + C;
    for (std::size_t k = 0; k < bc; ++k) {
      const double a = r0[2 * k], b = r0[2 * k + 1], c = r1[2 * k], d = r1[2 * k + 1];
      const std::size_t at = i * bc + k;
      h.b[0][at] = 0.5 * ((a + b) + (c + d));
      h.b[1][at] = 0.5 * ((a + b) - (c + d));
      h.b[2][at] = 0.5 * ((a - b) + (c - d));
      h.b[3][at] = 0.5 * ((d - c) - (b - a));
    }
  }
  return h;
}

// A level-2 packet node is used when it holds at least this many values:
// below it the median of a node is too unsteady for the least of fifteen.
constexpr std::size_t kSmallestPacketNode = 256;

// min(least, median(|v|) / 0.6745), the same value as computing the median,
// but the selection is skipped where a count shows the median cannot be
// below least: too few magnitudes lie under least * 0.6745 (raised by a
// relative 1e-12 so that the division's rounding cannot decide). A node
// holding NaN is always selected.
double least_scale(std::span<const double> v, double least, std::vector<double>& work) {
  const std::size_t n = v.size();
  if (n == 0) return least;
  if (std::isfinite(least)) {
    const double t = least * 0.6745 * (1.0 + 1e-12);
    std::size_t below = 0, nan = 0;
    for (const double c : v) {
      below += std::fabs(c) < t;
      nan += c != c;
    }
    // Ranks h - 1 and h (h = n / 2) make the median of an even count, h
    // that of an odd one: when no more than the lower of them lie below t,
    // the median is at least t.
    const std::size_t rank = n % 2 == 0 ? n / 2 - 1 : n / 2;
    if (nan == 0 && below <= rank) return least;
  }
  if (work.size() < n) work.resize(n);
  return std::min(least, median_magnitude(v, std::span<double>(work.data(), n)) / 0.6745);
}

// The patch estimate replaces the Haar one only below this share of it.
constexpr double kPatchesOverrule = 0.8;

// The levels of the default setting on this image: 4, or more where the
// image is smooth at the scales below them. The approximation after J
// levels keeps its noise (sigma / 2^J a pixel): on a flat or very smooth
// image that is most of what is left. The means of the 2^J x 2^J blocks
// (noise sigma / 2^J) are split once more by the decimated Haar step;
// where those details hold less than kSmoothDetail times their noise
// energy, the image is taken one level deeper, up to kDeepestLevel (and
// the image's own limit), while each band keeps at least 16 values.
constexpr int kDeepestLevel = 6;
constexpr double kSmoothDetail = 2.0;

int smooth_image_levels(const double* x, int rows, int cols, int J, double sigma) {
  const int limit = std::min(kDeepestLevel, max_level(std::min(rows, cols)));
  if (J >= limit || !(sigma > 0.0)) return J;
  const int side = 1 << J;
  int br = rows / side, bc = cols / side;
  std::vector<double> m(sz(br) * sz(bc), 0.0);
  const std::size_t C = sz(cols);
  for (int i = 0; i < br * side; ++i) {
    const double* row = x + sz(i) * C;
    double* to = m.data() + sz(i >> J) * sz(bc);
    for (int b = 0; b < bc; ++b) {
      double sum = to[b];
      for (int k = b * side; k < (b + 1) * side; ++k) sum += row[k];
      to[b] = sum;
    }
  }
  const double scale = 1.0 / (static_cast<double>(side) * side);
  for (double& v : m) v *= scale;
  double noise2 = sigma * sigma * scale;  // the noise energy of a block mean
  while (J < limit) {
    const int hr = br / 2, hc = bc / 2;
    if (hr * hc < 16) break;
    double energy = 0.0;
    std::vector<double> next(sz(hr) * sz(hc));
    for (int i = 0; i < hr; ++i)
      for (int k = 0; k < hc; ++k) {
        const double a = m[sz(2 * i) * sz(bc) + sz(2 * k)], b = m[sz(2 * i) * sz(bc) + sz(2 * k + 1)];
        const double c = m[sz(2 * i + 1) * sz(bc) + sz(2 * k)], d = m[sz(2 * i + 1) * sz(bc) + sz(2 * k + 1)];
        const double h = 0.5 * ((a + b) - (c + d)), v = 0.5 * ((a - b) + (c - d)), g = 0.5 * ((a - b) - (c - d));
        energy += h * h + v * v + g * g;
        next[sz(i) * sz(hc) + sz(k)] = 0.25 * ((a + b) + (c + d));
      }
    // The detail's noise energy is that of a block mean (orthonormal step).
    if (energy / (3.0 * hr * hc) >= kSmoothDetail * noise2) break;
    ++J;
    m.swap(next);
    br = hr;
    bc = hc;
    noise2 *= 0.25;
  }
  return J;
}

}  // namespace

int image_levels(const double* x, int rows, int cols, const ImageOptions& o, double sigma) {
  const int J = levels_of(o, rows, cols);
  // Only with the image's own noise level: a given level read too high makes
  // any image look smooth to the test, and the deeper levels then take signal.
  if (o.levels == 0 && !o.sigma && o.method == ImageMethod::bayeswiener && o.transform == Method::modwt &&
      o.ext == Extension::per)
    return smooth_image_levels(x, rows, cols, J, sigma);
  return J;
}

double estimate_image_noise_diagonal(const double* x, int rows, int cols) {
  if (rows < 2 || cols < 2) refuse(msg::image_no_block, rows, cols);
  const HaarLevel h = haar_level(x, rows, cols);
  std::vector<double> work(h.b[3].size());
  return median_magnitude(h.b[3], work) / 0.6745;
}

double estimate_image_noise_haar(const double* x, int rows, int cols) {
  if (rows < 2 || cols < 2) refuse(msg::image_no_block, rows, cols);
  const HaarLevel h = haar_level(x, rows, cols);
  std::vector<double> work(h.b[3].size());
  const std::size_t node2 = sz(h.rows / 2) * sz(h.cols / 2);
  const bool packets = node2 >= kSmallestPacketNode;
  double least = std::numeric_limits<double>::infinity();
  // The diagonal band first: it is most often the least, and the nodes
  // after it are then mostly passed over by a count.
  for (const int k : {3, 1, 2}) {
    least = least_scale(h.b[k], least, work);
    if (!packets) continue;
    const HaarLevel p = haar_level(h.b[k].data(), h.rows, h.cols);
    for (int q : {3, 0, 1, 2}) least = least_scale(p.b[q], least, work);
  }
  // On pure noise each node's scale is near normal about sigma with
  // relative deviation 1.166 / sqrt(n) (n its values), and the least of K
  // such lies 0.846 (K = 3) or 1.629 (K = 12, the smaller level-2 nodes
  // decide) deviations below: divided out, the estimate is unbiased there.
  const double n = static_cast<double>(packets ? node2 : h.b[3].size());
  const double low = (packets ? 1.629 : 0.846) * 1.166 / std::sqrt(n);
  return least / (1.0 - std::min(low, 0.5));
}

namespace {

// The eigenvalues of a symmetric d x d matrix (row order, overwritten) by
// cyclic Jacobi rotations.
std::vector<double> symmetric_eigenvalues(std::vector<double>& a, int d) {
  const std::size_t D = sz(d);
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, diag = 0.0;
    for (std::size_t p = 0; p < D; ++p) {
      diag += a[p * D + p] * a[p * D + p];
      for (std::size_t q = p + 1; q < D; ++q) off += a[p * D + q] * a[p * D + q];
    }
    if (off <= 1e-30 * diag || off == 0.0) break;
    for (std::size_t p = 0; p < D; ++p)
      for (std::size_t q = p + 1; q < D; ++q) {
        const double apq = a[p * D + q];
        if (apq == 0.0) continue;
        const double theta = (a[q * D + q] - a[p * D + p]) / (2.0 * apq);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < D; ++k) {
          const double akp = a[k * D + p], akq = a[k * D + q];
          a[k * D + p] = c * akp - s * akq;
          a[k * D + q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < D; ++k) {
          const double apk = a[p * D + k], aqk = a[q * D + k];
          a[p * D + k] = c * apk - s * aqk;
          a[q * D + k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> ev(D);
  for (std::size_t p = 0; p < D; ++p) ev[p] = a[p * D + p];
  return ev;
}

// The patch part: the covariance of the 5 x 5 patches of the image taken on
// a stride (about 12000 patches at most), its eigenvalues in decreasing
// order, and sigma^2 the mean of the longest tail of them whose mean splits
// the tail into halves (as many above as below): white noise adds sigma^2 to
// every eigenvalue, a texture lifts the leading few. NaN when the image has
// fewer than 200 patches.
double patch_covariance_noise(const double* x, int rows, int cols) {
  constexpr int r = 5, d = r * r;
  if (rows < r || cols < r) return std::numeric_limits<double>::quiet_NaN();
  const double places = static_cast<double>(rows - r + 1) * static_cast<double>(cols - r + 1);
  const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(places / 12000.0))));
  const int pr = (rows - r) / stride + 1, pc = (cols - r) / stride + 1;
  const double n = static_cast<double>(pr) * static_cast<double>(pc);
  if (n < 200.0) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t C = sz(cols);
  double shift = 0.0;
  for (int i = 0; i < rows; i += stride) shift += x[sz(i) * C + sz(cols / 2)];
  shift /= static_cast<double>((rows + stride - 1) / stride);
  std::vector<double> sum(sz(d), 0.0), prod(sz(d) * sz(d), 0.0);
  double v[d];
  for (int i = 0; i < pr; ++i)
    for (int k = 0; k < pc; ++k) {
      const double* top = x + sz(i * stride) * C + sz(k * stride);
      for (int a = 0; a < r; ++a)
        for (int b = 0; b < r; ++b) v[a * r + b] = top[sz(a) * C + sz(b)] - shift;
      for (int p = 0; p < d; ++p) {
        sum[sz(p)] += v[p];
        double* row = prod.data() + sz(p) * sz(d);
        const double vp = v[p];
        for (int q = p; q < d; ++q) row[q] += vp * v[q];
      }
    }
  std::vector<double> cov(sz(d) * sz(d));
  for (std::size_t p = 0; p < sz(d); ++p)
    for (std::size_t q = p; q < sz(d); ++q) {
      const double c = (prod[p * sz(d) + q] - sum[p] * sum[q] / n) / (n - 1.0);
      cov[p * sz(d) + q] = c;
      cov[q * sz(d) + p] = c;
    }
  std::vector<double> ev = symmetric_eigenvalues(cov, d);
  std::sort(ev.begin(), ev.end(), std::greater<>());
  for (std::size_t i = 0; i < ev.size(); ++i) {
    double tau = 0.0;
    for (std::size_t j = i; j < ev.size(); ++j) tau += ev[j];
    tau /= static_cast<double>(ev.size() - i);
    std::size_t above = 0, below = 0;
    for (std::size_t j = i; j < ev.size(); ++j) {
      above += ev[j] > tau;
      below += ev[j] < tau;
    }
    if (above == below) return std::sqrt(std::max(tau, 0.0));
  }
  return std::sqrt(std::max(ev.back(), 0.0));
}

// The spectral-floor part: the orthonormal 8 x 8 DCT-II of non-overlapping
// blocks (on a stride of blocks, about 8192 of them at most), the robust
// scale median(|c|) / 0.6745 of each of the 63 non-constant frequencies over
// the blocks, and the least of them: white noise is flat over the
// frequencies, a natural texture seldom is. On pure noise the least of 63
// such scales lies 2.339 relative deviations 1.166 / sqrt(n) below sigma (n
// the blocks used), divided out. NaN below 256 blocks.
double dct_floor_noise(const double* x, int rows, int cols) {
  constexpr int B = 8;
  const int br = rows / B, bc = cols / B;
  if (br * bc < 256) return std::numeric_limits<double>::quiet_NaN();
  const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(br) * bc / 8192.0))));
  const int ur = (br + step - 1) / step, uc = (bc + step - 1) / step;
  const std::size_t n = sz(ur) * sz(uc);
  double f[B][B];
  for (int v = 0; v < B; ++v)
    for (int r = 0; r < B; ++r)
      f[v][r] = (v == 0 ? std::sqrt(1.0 / B) : std::sqrt(2.0 / B)) * std::cos(M_PI * (2 * r + 1) * v / (2.0 * B));
  // Frequency q's coefficients at coef + q * L: L is n padded to an odd
  // number of cache lines, so that one block's 63 writes do not all fall
  // into the same cache set (n is often a power of two).
  const std::size_t L = (n + 7) / 8 % 2 == 0 ? (n + 7) / 8 * 8 + 8 : (n + 7) / 8 * 8;
  std::vector<double> coef(sz(B * B - 1) * L);
  const std::size_t C = sz(cols);
  std::size_t at = 0;
  // ft[c][u] = f[u][c]. Each sum below runs over its index in ascending
  // order from 0, the innermost loops over the independent outputs (so
  // that they vectorise).
  double ft[B][B];
  for (int u = 0; u < B; ++u)
    for (int c = 0; c < B; ++c) ft[c][u] = f[u][c];
  double t[B][B], z[B][B];
  for (int i = 0; i < br; i += step)
    for (int k = 0; k < bc; k += step, ++at) {
      const double* top = x + sz(i * B) * C + sz(k * B);
      for (int v = 0; v < B; ++v) {
        double acc[B] = {};
        for (int r = 0; r < B; ++r) {
          const double w = f[v][r];
          const double* row = top + sz(r) * C;
          for (int c = 0; c < B; ++c) acc[c] += w * row[c];
        }
        for (int c = 0; c < B; ++c) t[v][c] = acc[c];
      }
      for (int v = 0; v < B; ++v) {
        double acc[B] = {};
        for (int c = 0; c < B; ++c) {
          const double w = t[v][c];
          for (int u = 0; u < B; ++u) acc[u] += w * ft[c][u];
        }
        for (int u = 0; u < B; ++u) z[v][u] = acc[u];
      }
      for (int q = 1; q < B * B; ++q) coef[sz(q - 1) * L + at] = z[q / B][q % B];
    }
  std::vector<double> work(n);
  double least = std::numeric_limits<double>::infinity();
  // The highest frequencies first: on most images the floor is there.
  for (int q = B * B - 2; q >= 0; --q) least = least_scale(std::span<const double>(coef.data() + sz(q) * L, n), least, work);
  const double low = 2.339 * 1.166 / std::sqrt(static_cast<double>(n));
  return least / (1.0 - std::min(low, 0.5));
}

}  // namespace

double estimate_image_noise(const double* x, int rows, int cols) {
  const double haar = estimate_image_noise_haar(x, rows, cols);
  // The Haar bands read a texture that fills them as noise; the patches
  // see it in their leading eigenvalues and the spectral floor in the
  // frequencies it leaves quiet. The lesser of those two replaces the Haar
  // estimate only below kPatchesOverrule of it (so pure noise keeps the Haar
  // level, unbiased, and so do the images every rule here was tuned on).
  double other = patch_covariance_noise(x, rows, cols);
  const double floor = dct_floor_noise(x, rows, cols);
  if (std::isnan(other) || floor < other) other = floor;
  if (std::isnan(other) || other >= kPatchesOverrule * haar) return haar;
  return other;
}

// Computes how much each detail block scales the variance of white noise. The 2D filters are
// products of a row and a column filter, so a factor is the product of two filter energies. With
// taps (0.5, 0.5) and (0.5, -0.5), each level 1 energy is 0.5 and each factor 0.25; at level 2
// they are 0.25 and 0.0625.
std::vector<double> subband_noise_factors(const FilterBank& fb, Method m, int J) {
  const UndecimatedFilters uf(fb);
  const std::vector<double>& lo = m == Method::modwt ? uf.modwt_lo : fb.dec_lo;
  const std::vector<double>& hi = m == Method::modwt ? uf.modwt_hi : fb.dec_hi;
  // The level-j filters: the lowpass chain of the levels before, then the
  // level's own filter dilated by 2^(j-1).
  auto dilated_product = [](const std::vector<double>& chain, const std::vector<double>& f, std::size_t D) {
    // The dilated filter has D - 1 gaps between taps; a chain of 2 with 2 taps at D = 2 gives 2 +
    // 2 * 1 = 4 values.
    std::vector<double> out(chain.size() + D * (f.size() - 1), 0.0);
    for (std::size_t i = 0; i < chain.size(); ++i)
      for (std::size_t m2 = 0; m2 < f.size(); ++m2) out[i + D * m2] += chain[i] * f[m2];
    return out;
  };
  auto energy = [](const std::vector<double>& f) {
    double e = 0.0;
    for (const double v : f) e += v * v;
    return e;
  };
  std::vector<double> factors(sz(3 * J)), chain{1.0};
  for (int j = 1; j <= J; ++j) {
    const std::size_t D = std::size_t{1} << (j - 1);
    const double el = energy(dilated_product(chain, lo, D)), eh = energy(dilated_product(chain, hi, D));
    factors[sz(3 * (j - 1))] = el * eh;
    factors[sz(3 * (j - 1) + 1)] = eh * el;
    factors[sz(3 * (j - 1) + 2)] = eh * eh;
    // Extended last, because the energies of level j need the lowpass chain of the levels before
    // it.
    chain = dilated_product(chain, lo, D);
  }
  return factors;
}

// s is the noise standard deviation of this block, N the pixel count of the whole grid, and work
// scratch space that callers reuse between blocks. sum_sq matters to the Bayes rule alone.
double block_threshold(ImageMethod rule, std::span<const double> b, double s, double sum_sq, std::size_t N,
                       std::vector<double>& work) {
  switch (rule) {
    case ImageMethod::visushrink: {
      // The universal threshold s * sqrt(2 ln N), the same multiple for every block. For 256 x 256
      // pixels ln N is about 11.09, giving roughly 4.71 s.
      const double ln_n = std::log(static_cast<double>(N));
      return s * std::sqrt(ln_n + ln_n);
    }
    case ImageMethod::sureshrink: {
      const std::size_t n = b.size();
      work.resize(3 * n);
      const std::span<double> w(work);
      // The three scratch parts have n values each and do not overlap. The result is multiplied by
      // s because sure_threshold answers in units of the noise level.
      return s * sure_threshold(b, s, w.first(n), w.subspan(n, n), w.subspan(2 * n, n));
    }
    case ImageMethod::bayesshrink:
    case ImageMethod::bayeswiener:
      break;
  }
  // The sum becomes the mean square of the block, so sum_sq has to cover exactly the coefficients
  // in b.
  return bayes_threshold(s, sum_sq / static_cast<double>(b.size()));
}

void denoise_image(const double* x, int rows, int cols, const FilterBank& fb,
                   const ImageOptions& o, double* out, ImageGuardReport* report) {
  check_image_options(rows, cols, o);
  const std::size_t n = sz(rows) * sz(cols);
  if (o.refuse_non_finite && !all_finite(x, static_cast<long long>(n)))
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(x[i])) refuse(msg::not_finite, i, x[i]);

  Plan plan;
  plan.method = o.method;
  plan.rule = o.rule;
  plan.sigma = o.sigma ? *o.sigma : estimate_image_noise(x, rows, cols);
  plan.J = image_levels(x, rows, cols, o, plan.sigma);
  plan.pixels = n;
  plan.factors = subband_noise_factors(fb, o.transform, plan.J);
  plan.guard = o.guard && o.method == ImageMethod::bayeswiener && o.transform == Method::modwt &&
               o.ext == Extension::per && plan.sigma > 0.0;
  const bool guard = plan.guard;
  const double sigma = plan.sigma;
  const bool dct_stage = o.dct_stage && o.method == ImageMethod::bayeswiener && o.transform == Method::modwt &&
                         o.ext == Extension::per && plan.sigma > 0.0 && rows >= kDctWindow && cols >= kDctWindow;
  bool report_fired = false;
  const Estimator estimate(fb, o, rows, cols, std::move(plan));
  if (report) *report = ImageGuardReport{};

  // With the guard the noisy image is needed after the estimate: the
  // estimate goes to storage of its own when out is x.
  std::vector<double> own;
  double* const est = (guard || dct_stage) && out == x ? (own.resize(n), own.data()) : out;
  double divergence = 0.0;
  if (o.shifts == 1) {
    divergence = estimate(x, est);
  } else {
    // The sum of the shifted-back estimates; out is written last, so it
    // may be x itself.
    std::vector<double> sum(n, 0.0), shifted(n), e(n);
    const std::size_t C = sz(cols);
    for (int a = 0; a < o.shifts; ++a)
      for (int b = 0; b < o.shifts; ++b) {
        circular_shift(x, rows, cols, a, b, shifted.data());
        divergence += estimate(shifted.data(), e.data());
        for (int i = 0; i < rows; ++i) {
          const double* src = e.data() + sz((i + a) % rows) * C;
          double* dst = sum.data() + sz(i) * C;
          for (std::size_t k = 0; k < C; ++k) dst[k] += src[(k + sz(b)) % C];
        }
      }
    const double count = static_cast<double>(o.shifts) * o.shifts;
    for (std::size_t i = 0; i < n; ++i) est[i] = sum[i] / count;
    divergence /= count;
  }
  if (guard) {
    // Stein's unbiased risk of the blend y + a (e - y) of the noisy image y
    // and the estimate e, with E = |e - y|^2 and div the estimate's
    // divergence: a^2 E + 2 sigma^2 (a div + (1 - a) N) - N sigma^2. The
    // estimate (a = 1) is kept unless its risk exceeds the noisy image's
    // (a = 0); then the blend of least risk, a = sigma^2 (N - div) / E,
    // is returned instead.
    double E = 0.0;
    for (std::size_t i = 0; i < n; ++i) E += (est[i] - x[i]) * (est[i] - x[i]);
    const double N = static_cast<double>(n), s2 = sigma * sigma;
    const double gap = E + 2.0 * s2 * (divergence - N);  // risk(estimate) - risk(noisy image)
    double weight = 1.0;
    report_fired = gap > 0.0;
    if (gap > 0.0) {
      weight = std::clamp(s2 * (N - divergence) / E, 0.0, 1.0);
      for (std::size_t i = 0; i < n; ++i) est[i] = x[i] + weight * (est[i] - x[i]);
    }
    if (report) {
      report->checked = true;
      report->fired = gap > 0.0;
      report->weight = weight;
      report->estimate_risk = (E + 2.0 * s2 * divergence) / N - s2;
      report->noisy_risk = s2;
    }
    if (est != out && !(dct_stage && !report_fired)) std::copy_n(est, n, out);
    if (dct_stage && !report_fired) dct_wiener_stage(x, est, rows, cols, sigma, out);
  } else if (dct_stage) {
    dct_wiener_stage(x, est, rows, cols, sigma, out);
  }
  if (has_range(o))
    for (std::size_t i = 0; i < n; ++i) out[i] = std::min(std::max(out[i], o.low), o.high);
}

}  // namespace korvane::detail

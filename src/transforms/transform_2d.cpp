/*
 * Applies the one-dimensional steps to grids, rows first and then columns on the way down, columns
 * first and then rows on the way back. Two shared level loops serve the three methods; a step
 * factory supplies the row step and a small column type the matching column step. The modwt with
 * "sym" works on a grid mirrored to twice its size in both directions. Transform2D keeps two
 * descriptions: the settings for the next forward, and the layout and extension of the array last
 * written, which inverse and block_offset use.
 */
#include "transforms/transform_2d.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "kernels/grid_passes.hpp"
#include "transforms/transform_nd.hpp"

namespace korvane::detail {

namespace {

// The column passes of the undecimated transforms: the circular step of the
// level on all columns at once, its loops running along the rows.
struct UndecimatedColumns {
  // Held by reference, so an object of this type must not outlive the filters; the callers below
  // build it just for one call.
  const UndecimatedFilters& f;
  Undecimated method;
  void analysis(int j, const double* x, int rows, int cols, double* band0, double* band1) const {
    const CircularStep c = method == Undecimated::swt ? swt_analysis(f, j) : modwt_analysis(f, j);
    circular_analysis_lanes(x, cols, rows, cols, c.f0, c.f1, c.D, c.shift, band0, band1, cols);
  }
  // The unnamed last argument is the row count of the finer grid, which only the decimated columns
  // need.
  void synthesis(int j, const double* band0, const double* band1, int nb, int cols, double* out, int) const {
    const CircularStep c = method == Undecimated::swt ? swt_synthesis(f, j) : modwt_synthesis(f, j);
    circular_synthesis_lanes(band0, band1, cols, nb, cols, c.f0, c.f1, c.D, c.shift, out, cols);
  }
};

// The column passes of the decimated transform: the step on all columns at
// once, its loops running along the rows.
struct DecimatedColumns {
  const FilterBank& fb;
  Extension ext;
  // The level is ignored because the decimated step uses the same filters at every level.
  void analysis(int, const double* x, int rows, int cols, double* band0, double* band1) const {
    dwt_step_lanes(x, cols, rows, cols, fb.dec_lo, fb.dec_hi, ext, band0, band1, cols);
  }
  // rows has to be passed in, since halving maps two neighbouring lengths to the same band length
  // and nb alone cannot tell them apart.
  void synthesis(int, const double* band0, const double* band1, int nb, int cols, double* out, int rows) const {
    idwt_step_lanes(band0, band1, cols, nb, cols, fb.rec_lo, fb.rec_hi, ext, out, cols, rows);
  }
};

// Levels 1..J: rows of the current approximation, then the columns of both
// row bands. step_for(j) gives the analysis step of level j. A non-null
// `kept` receives the approximations of the levels before J, one after
// another.
template <class StepFor, class Columns>
void forward_levels(const double* x, const Grid2Layout& layout, StepFor&& step_for,
                    const Columns& columns, double* coeffs, double* kept = nullptr) {
  const int J = layout.levels();
  PassScratch s;
  BlockVector<double> low, high, approx[2];
  const double* cur = x;
  for (int j = 1; j <= J; ++j) {
    const GridShape in = layout.shape(j - 1), out = layout.shape(j);
    auto step = step_for(j);
    // After the row pass only the columns have changed in number: going from 8 x 8 to 4 x 4, low
    // and high hold 8 x 4 = 32 values each.
    const std::size_t band = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(out.cols);
    low.resize(band);
    high.resize(band);
    rows_analysis(cur, in.rows, in.cols, low.data(), high.data(), out.cols, step, s);
    // Writing A_J at coeffs relies on the layout placing the approximation first; inverse_levels
    // starts reading it from the same place.
    double* a = coeffs;  // A_J goes straight into place
    if (j < J && kept) {
      a = kept;
      // The caller's array thus receives J - 1 grids, level 1 first, and the next level reads its
      // input straight from there.
      kept += out.size();
    } else if (j < J) {
      auto& buf = approx[j & 1];
      buf.resize(out.size());
      a = buf.data();
    }
    // The row low-pass band splits into A and H, the row high-pass band below into V and D.
    // inverse_levels has to pair them the same way.
    columns.analysis(j, low.data(), in.rows, out.cols, a, coeffs + layout.offset(j, Kind::H));
    columns.analysis(j, high.data(), in.rows, out.cols, coeffs + layout.offset(j, Kind::V),
                     coeffs + layout.offset(j, Kind::D));
    cur = a;
  }
}

// Levels J..1: the columns of (A, H) and of (V, D), then the rows of both
// results, into a grid of the next finer shape.
template <class StepFor, class Columns>
void inverse_levels(const double* coeffs, const Grid2Layout& layout, StepFor&& step_for,
                    const Columns& columns, double* out) {
  // Undoes forward_levels in the opposite order: the column pass came last there, so it is
  // reversed first, giving back the two row bands that the row synthesis joins.
  const int J = layout.levels();
  PassScratch s;
  BlockVector<double> low, high, approx[2];
  const double* a = coeffs;
  for (int j = J; j >= 1; --j) {
    const GridShape b = layout.shape(j), target = layout.shape(j - 1);
    auto step = step_for(j);
    // Here the rows have already grown to the finer count while the columns are still those of
    // level j.
    const std::size_t band = static_cast<std::size_t>(target.rows) * static_cast<std::size_t>(b.cols);
    low.resize(band);
    high.resize(band);
    columns.synthesis(j, a, coeffs + layout.offset(j, Kind::H), b.rows, b.cols, low.data(), target.rows);
    columns.synthesis(j, coeffs + layout.offset(j, Kind::V), coeffs + layout.offset(j, Kind::D), b.rows,
                      b.cols, high.data(), target.rows);
    // Level 1 writes straight into the caller's array, which must hold the whole of
    // layout.shape(0); coarser levels go to a buffer.
    double* dst = out;
    if (j > 1) {
      auto& buf = approx[j & 1];
      buf.resize(target.size());
      dst = buf.data();
    }
    rows_synthesis(low.data(), high.data(), target.rows, b.cols, dst, target.cols, step, s);
    a = dst;
  }
}

}  // namespace

void dwt2_forward(const double* x, const Grid2Layout& layout, const FilterBank& fb, Extension ext,
                  double* coeffs) {
  auto step = [&](std::span<const double> in, std::span<double> a, std::span<double> d,
                  std::vector<double>& scratch) { dwt_step(in, fb.dec_lo, fb.dec_hi, ext, a, d, scratch); };
  // The factory hands out the same step for every level. It captures the bank and ext by
  // reference, which is enough because it is used only during this call.
  forward_levels(x, layout, [&](int) { return step; }, DecimatedColumns{fb, ext}, coeffs);
}

void dwt2_inverse(const double* coeffs, const Grid2Layout& layout, const FilterBank& fb,
                  Extension ext, double* out) {
  auto step = [&](std::span<const double> a, std::span<const double> d, std::span<double> o,
                  std::vector<double>& scratch) { idwt_step(a, d, fb.rec_lo, fb.rec_hi, ext, o, scratch); };
  inverse_levels(coeffs, layout, [&](int) { return step; }, DecimatedColumns{fb, ext}, out);
}

// approximations may be null; otherwise it needs room for J - 1 grids of the layout's shape.
void undecimated2_forward(Undecimated method, const double* x, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* coeffs, double* approximations) {
  const auto level_step = method == Undecimated::swt ? swt_step : modwt_step;
  forward_levels(x, layout,
                 [&](int j) {
                   // j is captured by value because the step outlives the factory call that
                   // received it.
                   return [&f, j, level_step](std::span<const double> in, std::span<double> a,
                                              std::span<double> d, std::vector<double>& scratch) {
                     level_step(in, f, j, a, d, scratch);
                   };
                 },
                 UndecimatedColumns{f, method}, coeffs, approximations);
}

// With a layout made for a mirrored grid, out receives the whole doubled grid, four times the
// samples of the original.
void undecimated2_inverse(Undecimated method, const double* coeffs, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* out) {
  const auto level_step = method == Undecimated::swt ? iswt_step : imodwt_step;
  inverse_levels(coeffs, layout,
                 [&](int j) {
                   return [&f, j, level_step](std::span<const double> a, std::span<const double> d,
                                              std::span<double> o, std::vector<double>& scratch) {
                     level_step(a, d, f, j, o, scratch);
                   };
                 },
                 UndecimatedColumns{f, method}, out);
}

// out needs four times the grid's values and must not overlap x. The rows 1 2 and 3 4 become 1 2 2
// 1, 3 4 4 3, 3 4 4 3 and 1 2 2 1.
void mirror_grid(const double* x, GridShape grid, double* out) {
  const std::size_t R = static_cast<std::size_t>(grid.rows), C = static_cast<std::size_t>(grid.cols);
  for (std::size_t i = 0; i < 2 * R; ++i) {
    // Rows past R are read backwards: with R = 3, row 3 copies row 2 and row 5 copies row 0, so
    // the edge row appears twice.
    const double* src = x + (i < R ? i : 2 * R - 1 - i) * C;
    double* dst = out + i * 2 * C;
    std::copy_n(src, C, dst);
    std::reverse_copy(src, src + C, dst + C);
  }
}

std::vector<double> mirror_grid(const double* x, GridShape grid) {
  std::vector<double> e(4 * grid.size());
  mirror_grid(x, grid, e.data());
  return e;
}

Transform2D::Transform2D(const FilterBank& fb, Method m, int rows, int cols, int J)
    : bank_(fb), undecimated_(bank_), method_(m), ext_(m == Method::dwt ? Extension::sym : Extension::per),
      rows_(rows), cols_(cols), J_(J) {
  if (rows < 1 || cols < 1) refuse(msg::grid_empty, rows, cols);
  // Widened before multiplying, as the product of two ints could overflow. Later code relies on
  // rows * cols fitting an int.
  if (static_cast<long long>(rows) * cols > INT_MAX) refuse(msg::grid_beyond_int, rows, cols);
  // As in one dimension, with the shorter side as the length.
  const int limit = max_level(std::min(rows, cols));
  if (J < 1 || J > limit) refuse(msg::wt2_levels, name_of(m), rows, cols, limit, J);
  layout_ = make_layout();
  mode_ = ext_ == Extension::sym ? Mode::symmetric : Mode::periodization;
  // Lets inverse and block_offset work on a caller's array before any forward has run.
  array_ext_ = ext_;
  array_layout_ = layout_;
}

// Builds the layout from the current ext_ without touching any member, so a refusal leaves layout_
// intact.
Grid2Layout Transform2D::make_layout() const {
  const GridShape grid{rows_, cols_};
  Grid2Layout layout;
  if (method_ == Method::dwt) {
    layout = decimated_layout(grid, bank_.length(), ext_, J_);
  } else {
    // Mirroring doubles both sides and so quadruples the size. Each level has three detail grids
    // and there is one approximation: a 100 x 100 grid mirrored with J = 2 takes 200 * 200 * 7 =
    // 280000 values.
    const int scale = mirrored() ? 2 : 1;
    // rows * cols fits an int, so this cannot overflow.
    if (static_cast<long long>(grid.rows) * scale * grid.cols * scale * (3LL * J_ + 1) > INT_MAX)
      refuse(msg::array_too_large, J_, rows_, cols_);
    layout = undecimated_layout({grid.rows * scale, grid.cols * scale}, J_);
  }
  if (layout.total() > static_cast<std::size_t>(INT_MAX)) refuse(msg::array_too_large, J_, rows_, cols_);
  return layout;
}

void Transform2D::set_extension(Extension e) {
  if (method_ == Method::swt && e != Extension::per) refuse(msg::swt_periodic);
  const Extension before = ext_;
  ext_ = e;
  try {
    // layout_ is assigned only once make_layout has succeeded, so putting ext_ back is enough to
    // undo a refusal.
    layout_ = make_layout();
  } catch (...) {
    ext_ = before;
    throw;
  }
  // Once a forward has run, the caller's array keeps its old arrangement, and a new extension
  // counts only from the next forward. Until then the array description follows the settings.
  if (!forward_done_) {
    array_ext_ = ext_;
    array_layout_ = layout_;
  }
  mode_ = e == Extension::sym ? Mode::symmetric : Mode::periodization;
}

void Transform2D::set_mode(Mode m) {
  if (m == Mode::symmetric || m == Mode::periodization) {
    set_extension(m == Mode::symmetric ? Extension::sym : Extension::per);
    return;
  }
  if (method_ == Method::swt) refuse(msg::swt_periodic);
  if (method_ != Method::dwt) refuse(msg::mode_dwt_only, name_of(m), name_of(method_));
  set_extension(Extension::sym);
  // Stored last, because set_extension has just set mode_ to symmetric.
  mode_ = m;
}

// Serves the modes that dwt2_forward cannot take, as that function knows only an Extension. The
// layout is the one made for "sym".
void Transform2D::dwt2_forward_mode(const double* grid, double* coeffs) const {
  // level by level: both axes of the approximation (axis 0 first), the
  // bands copied into their blocks: H detail along the rows' axis ("da"),
  // V along the columns' ("ad"), D both
  const AxisFilters f{bank_.dec_lo, bank_.dec_hi, bank_.rec_lo, bank_.rec_hi, mode_};
  const AxisFilters fs[] = {f, f};
  const int axes[] = {0, 1};
  // Declared outside the loop because cur is a view into its data and has to stay valid through
  // the next dwtn call.
  NdArray a;
  ConstStrided cur{grid, {rows_, cols_}, {cols_, 1}};
  for (int j = 1; j <= J_; ++j) {
    Bands b = dwtn(cur, fs, axes);
    auto put = [&](const char* key, Kind kind) {
      const NdArray& band = b.at(key);
      std::copy(band.data.begin(), band.data.end(), coeffs + layout_.offset(j, kind));
    };
    put("da", Kind::H);
    put("ad", Kind::V);
    put("dd", Kind::D);
    if (j == J_) put("aa", Kind::A);
    // Moving empties the "aa" band, so it has to follow the put that copies A_J into coeffs.
    a = std::move(b.at("aa"));
    cur = std::as_const(a).view();
  }
}

// coeffs must hold layout_.total() values. The approximations pointer is used by swt and modwt and
// ignored by dwt.
void Transform2D::forward(const double* grid, double* coeffs, double* approximations) {
  switch (method_) {
    case Method::dwt:
      if (mode_ == Mode::symmetric || mode_ == Mode::periodization)
        dwt2_forward(grid, layout_, bank_, ext_, coeffs);
      else
        dwt2_forward_mode(grid, coeffs);
      break;
    case Method::swt:
    case Method::modwt: {
      const Undecimated u = method_ == Method::swt ? Undecimated::swt : Undecimated::modwt;
      if (mirrored()) {
        BlockVector<double> e(4 * GridShape{rows_, cols_}.size());
        mirror_grid(grid, {rows_, cols_}, e.data());
        undecimated2_forward(u, e.data(), layout_, undecimated_, coeffs, approximations);
      } else {
        undecimated2_forward(u, grid, layout_, undecimated_, coeffs, approximations);
      }
      break;
    }
  }
  // Recorded after the transform has finished, so that a throwing forward leaves the description
  // of the earlier array in force.
  array_ext_ = ext_;
  array_layout_ = layout_;
  forward_done_ = true;
}

// Goes by the array's own extension and layout, so coefficients stay invertible after
// set_extension has changed the settings for the next forward.
void Transform2D::inverse(const double* coeffs, double* out) {
  if (method_ == Method::dwt) {
    dwt2_inverse(coeffs, array_layout_, bank_, array_ext_, out);
    return;
  }
  const Undecimated u = method_ == Method::swt ? Undecimated::swt : Undecimated::modwt;
  if (!(method_ == Method::modwt && array_ext_ == Extension::sym)) {
    undecimated2_inverse(u, coeffs, array_layout_, undecimated_, out);
    return;
  }
  // The mirrored grid comes back whole; its top-left quarter is the grid.
  const GridShape big = array_layout_.shape(0);
  BlockVector<double> e(big.size());
  undecimated2_inverse(u, coeffs, array_layout_, undecimated_, e.data());
  const std::size_t C = static_cast<std::size_t>(cols_);
  // Rows of the mirrored result are 2C values long but only the first C of each are taken, from
  // the first rows_ rows.
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows_); ++i)
    std::copy_n(e.data() + i * static_cast<std::size_t>(big.cols), C, out + i * C);
}

// Offsets refer to the array last written. A is accepted at level J only, since coarser steps
// consumed the others; shape is set after the checks and stays unchanged on a refusal.
std::size_t Transform2D::block_offset(int level, Kind kind, GridShape& shape) const {
  if (level < 1 || level > J_) refuse(msg::level_outside, level, J_);
  if (kind == Kind::A && level != J_) refuse(msg::approximation_level, J_, level);
  shape = array_layout_.shape(level);
  return array_layout_.offset(level, kind);
}

}  // namespace korvane::detail

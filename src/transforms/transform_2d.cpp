#include "transforms/transform_2d.hpp"

#include <algorithm>
#include <utility>

#include "kernels/grid_passes.hpp"

namespace korvane::detail {

Grid2Layout::Grid2Layout(std::vector<GridShape> shapes) : shapes_(std::move(shapes)) {
  const int J = levels();
  detail_offsets_.assign(static_cast<std::size_t>(J) + 1, 0);
  std::size_t at = shape(J).size();  // A_J comes first
  for (int j = J; j >= 1; --j) {
    detail_offsets_[static_cast<std::size_t>(j)] = at;
    at += 3 * shape(j).size();
  }
  total_ = at;
}

std::size_t Grid2Layout::offset(int level, Kind kind) const {
  if (kind == Kind::A) return 0;
  const std::size_t index = kind == Kind::H ? 0 : kind == Kind::V ? 1 : 2;
  return detail_offsets_[static_cast<std::size_t>(level)] + index * shape(level).size();
}

Grid2Layout decimated_layout(GridShape grid, int L, Extension ext, int J) {
  std::vector<GridShape> shapes{grid};
  for (int j = 1; j <= J; ++j) {
    const GridShape& prev = shapes.back();
    shapes.push_back({dwt_band_length(prev.rows, L, ext), dwt_band_length(prev.cols, L, ext)});
  }
  return Grid2Layout(std::move(shapes));
}

Grid2Layout undecimated_layout(GridShape grid, int J) {
  return Grid2Layout(std::vector<GridShape>(static_cast<std::size_t>(J) + 1, grid));
}

namespace {

// The column passes of the undecimated transforms: tiles of columns through
// the one-line step.
struct TiledColumns {
  template <class Step>
  void analysis(const double* x, int rows, int cols, double* band0, double* band1, int nb, Step& step,
                PassScratch& s) const {
    columns_analysis(x, rows, cols, band0, band1, nb, step, s);
  }
  template <class Step>
  void synthesis(const double* band0, const double* band1, int nb, int cols, double* out, int rows,
                 Step& step, PassScratch& s) const {
    columns_synthesis(band0, band1, nb, cols, out, rows, step, s);
  }
};

// The column passes of the decimated transform: the step on all columns at
// once, its loops running along the rows.
struct DecimatedColumns {
  const FilterBank& fb;
  Extension ext;
  template <class Step>
  void analysis(const double* x, int rows, int cols, double* band0, double* band1, int, Step&,
                PassScratch&) const {
    dwt_step_lanes(x, cols, rows, cols, fb.dec_lo, fb.dec_hi, ext, band0, band1, cols);
  }
  template <class Step>
  void synthesis(const double* band0, const double* band1, int nb, int cols, double* out, int rows,
                 Step&, PassScratch&) const {
    idwt_step_lanes(band0, band1, cols, nb, cols, fb.rec_lo, fb.rec_hi, ext, out, cols, rows);
  }
};

// Levels 1..J: rows of the current approximation, then the columns of both
// row bands. step_for(j) gives the analysis step of level j.
template <class StepFor, class Columns>
void forward_levels(const double* x, const Grid2Layout& layout, StepFor&& step_for,
                    const Columns& columns, double* coeffs) {
  const int J = layout.levels();
  PassScratch s;
  std::vector<double> low, high, approx[2];
  const double* cur = x;
  for (int j = 1; j <= J; ++j) {
    const GridShape in = layout.shape(j - 1), out = layout.shape(j);
    auto step = step_for(j);
    const std::size_t band = static_cast<std::size_t>(in.rows) * static_cast<std::size_t>(out.cols);
    low.resize(band);
    high.resize(band);
    rows_analysis(cur, in.rows, in.cols, low.data(), high.data(), out.cols, step, s);
    double* a = coeffs;  // A_J goes straight into place
    if (j < J) {
      auto& buf = approx[j & 1];
      buf.resize(out.size());
      a = buf.data();
    }
    columns.analysis(low.data(), in.rows, out.cols, a, coeffs + layout.offset(j, Kind::H), out.rows,
                     step, s);
    columns.analysis(high.data(), in.rows, out.cols, coeffs + layout.offset(j, Kind::V),
                     coeffs + layout.offset(j, Kind::D), out.rows, step, s);
    cur = a;
  }
}

// Levels J..1: the columns of (A, H) and of (V, D), then the rows of both
// results, into a grid of the next finer shape.
template <class StepFor, class Columns>
void inverse_levels(const double* coeffs, const Grid2Layout& layout, StepFor&& step_for,
                    const Columns& columns, double* out) {
  const int J = layout.levels();
  PassScratch s;
  std::vector<double> low, high, approx[2];
  const double* a = coeffs;
  for (int j = J; j >= 1; --j) {
    const GridShape b = layout.shape(j), target = layout.shape(j - 1);
    auto step = step_for(j);
    const std::size_t band = static_cast<std::size_t>(target.rows) * static_cast<std::size_t>(b.cols);
    low.resize(band);
    high.resize(band);
    columns.synthesis(a, coeffs + layout.offset(j, Kind::H), b.rows, b.cols, low.data(), target.rows,
                      step, s);
    columns.synthesis(coeffs + layout.offset(j, Kind::V), coeffs + layout.offset(j, Kind::D), b.rows,
                      b.cols, high.data(), target.rows, step, s);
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
  forward_levels(x, layout, [&](int) { return step; }, DecimatedColumns{fb, ext}, coeffs);
}

void dwt2_inverse(const double* coeffs, const Grid2Layout& layout, const FilterBank& fb,
                  Extension ext, double* out) {
  auto step = [&](std::span<const double> a, std::span<const double> d, std::span<double> o,
                  std::vector<double>& scratch) { idwt_step(a, d, fb.rec_lo, fb.rec_hi, ext, o, scratch); };
  inverse_levels(coeffs, layout, [&](int) { return step; }, DecimatedColumns{fb, ext}, out);
}

void undecimated2_forward(Undecimated method, const double* x, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* coeffs) {
  const auto level_step = method == Undecimated::swt ? swt_step : modwt_step;
  forward_levels(x, layout,
                 [&](int j) {
                   return [&f, j, level_step](std::span<const double> in, std::span<double> a,
                                              std::span<double> d, std::vector<double>& scratch) {
                     level_step(in, f, j, a, d, scratch);
                   };
                 },
                 TiledColumns{}, coeffs);
}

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
                 TiledColumns{}, out);
}

std::vector<double> mirror_grid(const double* x, GridShape grid) {
  const std::size_t R = static_cast<std::size_t>(grid.rows), C = static_cast<std::size_t>(grid.cols);
  std::vector<double> e(4 * R * C);
  for (std::size_t i = 0; i < 2 * R; ++i) {
    const double* src = x + (i < R ? i : 2 * R - 1 - i) * C;
    double* dst = e.data() + i * 2 * C;
    std::copy_n(src, C, dst);
    std::reverse_copy(src, src + C, dst + C);
  }
  return e;
}

}  // namespace korvane::detail

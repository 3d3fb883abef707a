// Multilevel two-dimensional transforms on plain arrays, built from the 1-D
// steps through the separable passes of grid_passes.hpp.
//
// One level turns a grid of shape s_(j-1) into four blocks of shape s_j:
// every row is split into a low and a high band, then every column of both
// results. A = low/low, H = low along rows and high down columns, V = high
// along rows and low down columns, D = high/high. The coefficient array
// holds A_J, H_J, V_J, D_J, then H, V, D of each finer level down to 1.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kernels/conv_kernels.hpp"
#include "wavelets/filter_bank.hpp"
#include "transforms/transform_steps.hpp"

namespace korvane::detail {

struct GridShape {
  int rows = 0, cols = 0;
  std::size_t size() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

enum class Kind { A, H, V, D };

// Where every block of a coefficient array lies.
class Grid2Layout {
 public:
  Grid2Layout() = default;
  // shapes[j] is the block shape of level j (1..J); shapes[0] is the grid the
  // first level works on.
  explicit Grid2Layout(std::vector<GridShape> shapes);

  int levels() const { return static_cast<int>(shapes_.size()) - 1; }
  const GridShape& shape(int level) const { return shapes_[static_cast<std::size_t>(level)]; }
  std::size_t offset(int level, Kind kind) const;
  std::size_t total() const { return total_; }

 private:
  std::vector<GridShape> shapes_;
  std::vector<std::size_t> detail_offsets_;  // offset of H_j, by j
  std::size_t total_ = 0;
};

// Decimated shapes: each level applies dwt_band_length along both axes.
Grid2Layout decimated_layout(GridShape grid, int L, Extension ext, int J);
// Undecimated shapes: every block as large as the grid worked on.
Grid2Layout undecimated_layout(GridShape grid, int J);

void dwt2_forward(const double* x, const Grid2Layout& layout, const FilterBank& fb, Extension ext,
                  double* coeffs);
void dwt2_inverse(const double* coeffs, const Grid2Layout& layout, const FilterBank& fb,
                  Extension ext, double* out);

enum class Undecimated { swt, modwt };
// x and out are grids of layout.shape(0).
void undecimated2_forward(Undecimated method, const double* x, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* coeffs);
void undecimated2_inverse(Undecimated method, const double* coeffs, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* out);

// The grid (rows x cols) followed by its mirror images: a 2 rows x 2 cols grid
// with e[i][k] = x[min(i, 2 rows - 1 - i)][min(k, 2 cols - 1 - k)].
std::vector<double> mirror_grid(const double* x, GridShape grid);

}  // namespace korvane::detail

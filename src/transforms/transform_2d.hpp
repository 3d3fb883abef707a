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

#include "core/block_memory.hpp"
#include "core/layout.hpp"
#include "kernels/conv_kernels.hpp"
#include "wavelets/filter_bank.hpp"
#include "transforms/transform_steps.hpp"

namespace korvane::detail {

void dwt2_forward(const double* x, const Grid2Layout& layout, const FilterBank& fb, Extension ext,
                  double* coeffs);
void dwt2_inverse(const double* coeffs, const Grid2Layout& layout, const FilterBank& fb,
                  Extension ext, double* out);

enum class Undecimated { swt, modwt };
// x and out are grids of layout.shape(0). A non-null `approximations`
// receives A_1 .. A_(J-1) on the way, (J - 1) grids of layout.shape(1).
void undecimated2_forward(Undecimated method, const double* x, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* coeffs, double* approximations = nullptr);
void undecimated2_inverse(Undecimated method, const double* coeffs, const Grid2Layout& layout,
                          const UndecimatedFilters& f, double* out);

// The grid (rows x cols) followed by its mirror images: a 2 rows x 2 cols grid
// with e[i][k] = x[min(i, 2 rows - 1 - i)][min(k, 2 cols - 1 - k)].
std::vector<double> mirror_grid(const double* x, GridShape grid);
// The same into out (4 rows cols values).
void mirror_grid(const double* x, GridShape grid, double* out);

// One two-dimensional transform (dwt2, swt2 or modwt2) of a rows x cols grid
// to J levels: filters, settings and layouts. The C record wt2_rec and the
// C++ korvane::transform2 both hold one; checks refuse with the C texts.
class Transform2D {
 public:
  // Refuses an empty grid, one beyond int, J outside 1 .. max_level(min(rows,
  // cols)), and coefficient arrays beyond int, as wt2_init.
  Transform2D(const FilterBank& fb, Method m, int rows, int cols, int J);

  // The extension of the next forward transform (swt: per only).
  void set_extension(Extension e);
  // Any extension mode of the decimated transform (dwt only; symmetric and
  // periodization are "sym" and "per"; the others lay the array out as
  // "sym" does and are inverted as it is, the inverse being the same).
  void set_mode(Mode m);
  Mode mode() const { return mode_; }
  // grid (rows x cols) -> coeffs (output_length() values); swt and modwt
  // also write A_1 .. A_(J-1) to a non-null `approximations` ((J - 1) grids
  // of layout().shape(1)); dwt ignores it.
  void forward(const double* grid, double* coeffs, double* approximations = nullptr);
  // coeffs -> out (rows x cols), read with the layout of the last forward
  // transform (or the current one before any).
  void inverse(const double* coeffs, double* out);
  // Where the block (level, kind) of such an array starts, and its shape;
  // refuses as getWT2Coeffs.
  std::size_t block_offset(int level, Kind kind, GridShape& shape) const;

  Method method() const { return method_; }
  Extension extension() const { return ext_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int levels() const { return J_; }
  int output_length() const { return static_cast<int>(layout_.total()); }
  // The layout of the next forward transform's array.
  const Grid2Layout& layout() const { return layout_; }
  // modwt "sym" works on the grid followed by its mirror images.
  bool mirrored() const { return method_ == Method::modwt && ext_ == Extension::sym; }
  const FilterBank& bank() const { return bank_; }

 private:
  Grid2Layout make_layout() const;
  void dwt2_forward_mode(const double* grid, double* coeffs) const;

  FilterBank bank_;
  UndecimatedFilters undecimated_;
  Method method_;
  Extension ext_;
  Mode mode_ = Mode::symmetric;
  int rows_, cols_, J_;
  Grid2Layout layout_;
  // The extension and layout of the arrays the forward transforms return. An
  // inverse or a block lookup reads an array with the layout it was made
  // with, even if the extension changed since (a "sym" array is larger than
  // a "per" one).
  Extension array_ext_;
  Grid2Layout array_layout_;
  bool forward_done_ = false;
};

}  // namespace korvane::detail

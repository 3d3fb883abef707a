// The decimated transform with every extension mode, and the stationary
// transform, along any set of axes of an n-dimensional array: one level,
// many levels, and fully separable, with their inverses. Built from the
// axis passes (kernels/axis_pass.hpp); bands are keyed by one letter per
// transformed axis ('a' approximation, 'd' detail) in the order of the axes.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "kernels/axis_pass.hpp"

namespace korvane::detail {

struct NdArray {
  std::vector<std::ptrdiff_t> shape;
  std::vector<double> data;
  NdArray() = default;
  explicit NdArray(std::vector<std::ptrdiff_t> s);   // zeroed, C order
  ConstStrided view() const;
  Strided view();
};
std::vector<std::ptrdiff_t> c_strides(const std::vector<std::ptrdiff_t>& shape);
// "(3, 4, 5)"
std::string shape_text(const std::vector<std::ptrdiff_t>& shape);

// The filters and mode of one transformed axis.
struct AxisFilters {
  std::span<const double> dec_lo, dec_hi, rec_lo, rec_hi;
  Mode mode = Mode::symmetric;
  int length() const { return static_cast<int>(dec_lo.size()); }
};

using Bands = std::map<std::string, NdArray>;
using BandViews = std::map<std::string, ConstStrided>;

// Band length of one level, and the length one inverse level gives.
std::ptrdiff_t band_length(std::ptrdiff_t n, int L, Mode m);
std::ptrdiff_t inverse_length(std::ptrdiff_t nb, int L, Mode m);
// floor(log2(n / (L - 1))), 0 when n < L - 1 or L < 2.
int max_dwt_level(std::ptrdiff_t n, int L);

// Checks an array (shape, strides, at least one element) and turns axes
// (negative from the end, empty: all) into distinct non-negative ones.
void check_array(const ConstStrided& x);
std::vector<int> normalise_axes(std::span<const int> axes, int rank);

// One level along axes (filters[i] for axes[i]): every band of 2^axes keys.
Bands dwtn(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes);
// The same into bands the caller holds (a view per key, each of the band
// shape).
void dwtn_into(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes,
               const std::map<std::string, Strided>& out);
// `details.size()` levels into bands the caller holds: details[j] the bands
// of level j + 1 (every key but the all-'a' one), approx the approximation
// of the last level, each of its band shape. Where the first transformed
// axis is axis 0 of long C-ordered rows, each level's approximation goes
// on to the next level row by row as it is made, so no level's whole
// approximation is held; the values are those of one level after another.
void wavedecn_into(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes,
                   const std::vector<std::map<std::string, Strided>>& details, const Strided& approx);
// The inverse: absent bands are zeros; every band given must have the same
// shape, and keys must have one letter per axis.
NdArray idwtn(const BandViews& bands, std::span<const AxisFilters> filters,
              std::span<const int> axes);

// The shape idwtn gives, and idwtn into an array of that shape the caller
// holds (each output written once).
std::vector<std::ptrdiff_t> idwtn_shape(const BandViews& bands,
                                        std::span<const AxisFilters> filters, std::span<const int> axes);
void idwtn_into(const BandViews& bands, std::span<const AxisFilters> filters,
                std::span<const int> axes, const Strided& out);

// Stationary level `level` (from 1) along the axes: every key, the all-'a'
// one included; norm scales the filters by 1/sqrt 2.
Bands swtn_level(const ConstStrided& x, std::span<const double> dec_lo, std::span<const double> dec_hi, int level,
                 bool norm, std::span<const int> axes);
NdArray iswtn_level(const BandViews& bands, std::span<const double> rec_lo,
                    std::span<const double> rec_hi, std::span<const double> dec_lo, int level, bool norm,
                    std::span<const int> axes);

// Extends x along axis by before / after values.
NdArray pad_axis(const ConstStrided& x, int axis, std::ptrdiff_t before, std::ptrdiff_t after, Mode m);

}  // namespace korvane::detail

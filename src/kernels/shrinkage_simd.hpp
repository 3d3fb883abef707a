// The vector loops of the shrinkage kernels (Highway, chosen at run time);
// shrinkage_kernels.cpp calls them unless the plain loops are chosen
// (tap_kernels.hpp, set_kernel_path).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::detail {

// Of the magnitudes |values[i]|, i < n, those whose bits shifted right by
// `shift` equal `bucket` go to out (in order; out holds n values); the
// largest of those in lower buckets (0 when none) goes to largest_below.
// Returns how many went to out. No value is NaN.
std::size_t gather_bucket_vector(const double* values, std::size_t n, std::uint64_t bucket, int shift, double* out,
                                 double* largest_below);
// What a range pass counts besides the values it gathers.
struct RangeCounts {
  std::size_t below, above;  // magnitudes below lo, above hi
  double largest_below;      // the largest below lo; 0 when none
};
// Of the magnitudes |values[i]|, i < n, those in [lo, hi] go to out (in
// order; out holds n values); returns how many. NaN counts nowhere.
std::size_t gather_range_vector(const double* values, std::size_t n, double lo, double hi, double* out,
                                RangeCounts* counts);

// The sum of (d[i] d[i]) / sigma2, i < n, in an order of the vector lanes'
// choosing (each term computed as the plain loop computes it).
double energy_any_order_vector(const double* d, std::size_t n, double sigma2);
void hard_threshold_vector(double* x, std::size_t n, double lambda);
void soft_threshold_vector(double* x, std::size_t n, double lambda);

}  // namespace korvane::detail

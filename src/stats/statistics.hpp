// Basic statistics over arrays of doubles: plain sums in index order and
// full sorts, so results are reproducible to the last bit. The C functions
// of the helpers (compare_double, mean, var, median, mad, minindex) are
// these; the library calls them here, never through the exported symbols.
#pragma once

namespace korvane::detail {

// -1, 0 or +1; NaN compares equal to everything (not a total order).
int compare_double(const void* a, const void* b);
double mean(const double* x, int N);     // NaN for N = 0
double var(const double* x, int N);      // divisor N
double median(double* x, int N);         // sorts x; NaN for N < 1
double mad(double* x, int N);            // leaves |x - median| sorted in x; NaN for N < 1
int minindex(const double* x, int N);    // first smallest; 0 for N < 1
// True when every value is finite.
bool all_finite(const double* x, long long N);

}  // namespace korvane::detail

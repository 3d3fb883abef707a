// Volume denoising: the grey default's two-stage method on a depth x rows x
// cols grid (row order, planes of rows x cols) over the periodic
// three-dimensional maximal-overlap Haar transform.
//
// Transform: at level j (dilation D = 2^(j-1)) each axis is split by the
// Haar MODWT filters, lo[i] = (x[i] + x[i - D]) / 2 and hi[i] = (x[i] -
// x[i - D]) / 2 (indices modulo the axis' length), into 8 bands: the
// approximation (lo on every axis) and 7 detail bands; the approximation
// goes on to the next level. The inverse of one axis is x[i] = (lo[i] +
// lo[i + D]) / 2 + (hi[i] - hi[i + D]) / 2. White noise of deviation sigma
// gives every level-j band the deviation sigma 2^(-3j/2).
//
// Noise: sigma is median(|d|) / 0.6745 over the finest all-detail band of
// the decimated Haar transform on the complete 2 x 2 x 2 blocks: d = the
// alternating sum of a block's 8 values over 2 sqrt 2.
//
// Method (as bayeswiener for images): each detail band's BayesShrink soft
// threshold T = s^2 / sqrt(max(mean(w^2) - s^2, 0)) gives the pilot; the
// pilot is transformed again and each coefficient w of the volume becomes
// w p^2 / (p^2 + s^2), p the pilot's in its place; the approximation is
// kept. Working storage: 7 J + 3 grids of the volume's size (each level
// one sweep of a Walsh-Hadamard butterfly over its 8 corners each way).
#pragma once

#include <limits>
#include <optional>

namespace korvane::detail {

// Two paths: the maximal-overlap transform above (maximal_overlap, the
// best and the slowest: 7 J + 3 grids); or, by default, the decimated
// orthonormal 3-D Haar transform, cycle-spun over the shifts x shifts x
// shifts circular shifts (2: the 8 shifts by 0 or 1 along each axis), or
// over the shifts (s, s, s) along the diagonal only (diagonal_shifts, the
// default: 2 estimates; levels 0: sides that 2^J does not divide
// mirrored out to the next multiple first, see denoise_volume), each
// estimate the same two-stage
// method with every band's deviation sigma, at up to 3 levels while every
// side divides by 2^J (the maximal-overlap path when a side is odd): about
// 2 dB below and 5.5 times faster at 128^3. The first level is one fused
// 2 x 2 x 2 butterfly pass each way (the cycle shift folded into its
// reading and writing); working storage 3 grids (4 when out is x).
struct VolumeOptions {
  bool maximal_overlap = false;
  int shifts = 2;
  // The decimated path's shifts along the diagonal only: (s, s, s) for s
  // in [0, shifts), shifts estimates instead of shifts^3.
  bool diagonal_shifts = true;
  int levels = 0;  // 0: decimated_volume_levels or default_volume_levels
  std::optional<double> sigma;
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool refuse_non_finite = false;
};

// 3, or floor(log2(the shortest side)) when that is smaller.
int default_volume_levels(int depth, int rows, int cols);
// The decimated path's levels: up to 3, while every side divides by 2^J.
int decimated_volume_levels(int depth, int rows, int cols);

// Refuses sides below 1, more values than an int counts, levels outside
// 0 .. floor(log2(shortest side)), a known sigma not finite or below 0, a
// range with NaN or low above high.
void check_volume(int depth, int rows, int cols, const VolumeOptions& o);

// Refuses a volume with no complete 2 x 2 x 2 block.
double estimate_volume_noise(const double* x, int depth, int rows, int cols);

// out may be x.
void denoise_volume(const double* x, int depth, int rows, int cols, const VolumeOptions& o,
                    double* out);

}  // namespace korvane::detail

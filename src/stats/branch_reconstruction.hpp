// Single-branch reconstruction: the share of the signal that one branch of
// a decimated decomposition carries, rebuilt pass by pass up to the
// signal's length with the library's one-band synthesis step.
//
// A branch of level L takes L passes, from level L down to level 1. Pass p
// reads the level-p sequence, whose length is entry J - p + 1 of the
// level-length vector (entry 0, the equal length of the approximation block,
// for the first pass of "appx"), and keeps at least as many values as the
// next pass reads; surplus values are ignored. The first pass of "det" uses
// the high-pass filter, every other pass the low-pass one.
#pragma once

#include <span>

#include "core/types.hpp"

namespace korvane::detail {

// Refuses (as getDWTRecCoeff) a level outside 1 .. J, "appx" below level J,
// and a periodic pass on fewer values than the filter's phases need
// (h - 1, h = floor(lf / 2)). lo and hi hold lf taps; out receives N values.
void branch_reconstruct(const double* coeff, std::span<const int> lengths, Branch branch, Extension ext, int level,
                        int J, std::span<const double> lo, std::span<const double> hi, int N, double* out);

}  // namespace korvane::detail

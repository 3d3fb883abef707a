// Noise levels of a one-dimensional signal that survive signal energy at the
// finest scale.
//
// The finest level of detail holds noise alone only when the signal has no
// energy near the Nyquist frequency; high tones, chirps that sweep towards
// it and sums of oscillations put signal there, and a noise level read from
// it alone takes signal for noise. The robust level is read instead from the
// floor of the signal's short-time spectrum (noise_level.cpp): for white
// noise of level sigma every time-frequency cell is sigma^2 times a standard
// exponential deviate; the cells well above the floor (signal) are left out
// and sigma^2 is read from the median of the rest. Short frames (jumps and
// fast sweeps stay in few of them) and long ones (tones stay in few bins)
// each give a floor that signal can only raise: the lesser is taken, and the
// finest details' median where it is less still.
#pragma once

#include <span>
#include <vector>

namespace korvane::detail {

// The robust noise level of y (at least 2 samples; below 128 samples, or
// with a non-finite sample, the finest periodic sym4 details' median alone).
double robust_noise_level(std::span<const double> y);

// The noise scale of each level j = 1 .. J of the periodic maximal-overlap
// transform of y, for coloured noise: the floor of the short-time spectrum
// (as above) within the level's frequency band, 2^-(j+1) .. 2^-j cycles per
// sample, read as the level of white noise there, times 2^(-j/2). Bands
// too narrow for the frames carry the next finer band's floor. For white
// noise every band reads the same level, up to its sampling spread.
std::vector<double> band_noise_scales(std::span<const double> y, int J);

// The band scales where they tell coloured noise: the white levels of the
// bands read on their own rise (or fall) steadily from the finest to the
// coarsest, by clearly more than their sampling spread. Empty where the
// noise reads as white.
std::vector<double> coloured_noise_scales(std::span<const double> y, int J);

}  // namespace korvane::detail

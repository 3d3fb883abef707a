// Noise levels of a one-dimensional signal that survive signal energy at the
// finest scale.
//
// The finest level of detail holds noise alone only when the signal has no
// energy near the Nyquist frequency; high tones, chirps that sweep towards
// it and sums of oscillations put signal there, and a noise level read from
// it alone takes signal for noise. The robust estimate reads the level from
// the frequency bands where the signal is absent instead: the signal goes
// through a periodic orthonormal wavelet packet split of D levels (sym8,
// D = clamp(floor(log2 N) - 7, 1, 4), 2^D bands of N / 2^D coefficients
// each; white noise keeps its level in every band), each band gives the
// robust scale median(|c|) / 0.6745, and the bands whose scale is within
// the spread of that scale for pure noise of the least one are pooled into
// one median, twice more around the pooled value. A band the signal
// occupies has a larger scale and is left out; where the signal is in every
// band only part of the time (a chirp), its share in each is small and the
// median ignores it.
#pragma once

#include <span>
#include <vector>

namespace korvane::detail {

// The robust noise level of y (at least 2 samples; below 16 the finest
// periodic sym4 details alone).
double robust_noise_level(std::span<const double> y);

}  // namespace korvane::detail

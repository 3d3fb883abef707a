// The classic test signals of wavelet denoising (Blocks, Bumps, HeaviSine,
// Doppler, Piece-Regular) sampled at t_i = i/n, i = 1..n, and white Gaussian
// noise that is the same on every platform for a given seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test_signals {

enum class Kind { blocks, bumps, heavisine, doppler, pieceregular };

// "blocks", "bumps", "heavisine", "doppler", "pieceregular"; nullopt otherwise.
std::optional<Kind> kind_from_name(std::string_view name);

// The clean signal of n >= 1 samples.
std::vector<double> clean(Kind kind, int n);

// Standard normal deviates from std::mt19937_64 seeded with `seed`, by the
// polar method. The generator's sequence is fixed by the C++ standard and the
// method needs only sqrt (correctly rounded) and log, so the values do not
// depend on the standard library's distributions, whose algorithms differ.
std::vector<double> gaussian_noise(int n, std::uint64_t seed);

// Population standard deviation (divisor n), summed in index order.
double standard_deviation(const std::vector<double>& x);

// x plus white Gaussian noise of standard deviation
// standard_deviation(x) * 10^(-snr_db / 20).
std::vector<double> with_noise(const std::vector<double>& x, double snr_db, std::uint64_t seed);

// One value per line, "%.17g": read back with "%lf" it gives the same doubles.
std::string as_text(const std::vector<double>& x);

}  // namespace korvane::test_signals

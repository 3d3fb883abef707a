/*
 * Builds reference signals by evaluating closed-form functions on a grid of n points, and derives
 * noisy copies and text from them. A name becomes a Kind, clean picks the formula for it, and
 * with_noise scales seeded deviates by the spread of the signal it is given. Four kinds go through
 * sampled point by point; pieceregular instead fills index ranges and reuses the bumps formula.
 * Nothing is kept between calls, so equal arguments give equal results.
 */
#include "test_signal_gen.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace korvane::test_signals {
namespace {

// Positions shared by Blocks and Bumps, with their heights and widths.
constexpr std::array<double, 11> positions = {0.10, 0.13, 0.15, 0.23, 0.25, 0.40,
                                              0.44, 0.65, 0.76, 0.78, 0.81};
constexpr std::array<double, 11> block_heights = {4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2};
constexpr std::array<double, 11> bump_heights = {4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2};
constexpr std::array<double, 11> bump_widths = {0.005, 0.005, 0.006, 0.01, 0.01, 0.03,
                                                0.01,  0.01,  0.005, 0.008, 0.005};

// Zero maps to 0, so a sample exactly on a jump gets the midpoint of the two sides.
double sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

double t_of(int i, int n) { return static_cast<double>(i) / static_cast<double>(n); }

double blocks_at(double t) {
  double f = 0.0;
  for (std::size_t k = 0; k < positions.size(); ++k)
    f += block_heights[k] * (1.0 + sign(t - positions[k])) / 2.0;
  return f;
}

double bumps_at(double t) {
  double f = 0.0;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    // u is 1 at the peak, giving the full height, and 2 one width away, giving 1/16 of it.
    const double u = 1.0 + std::fabs(t - positions[k]) / bump_widths[k];
    const double u2 = u * u;
    f += bump_heights[k] / (u2 * u2);
  }
  return f;
}

double heavisine_at(double t) {
  // The two sign terms cancel outside 0.3..0.72 and add up to -2 inside, which makes the two
  // jumps.
  return 4.0 * std::sin(4.0 * std::numbers::pi * t) - sign(t - 0.3) - sign(0.72 - t);
}

double doppler_at(double t) {
  // The 0.05 offset keeps the divisor nonzero near t = 0; the phase slows from about 21 turns
  // there to one at t = 1.
  return std::sqrt(t * (1.0 - t)) * std::sin(2.0 * std::numbers::pi * 1.05 / (t + 0.05));
}

template <class F>
std::vector<double> sampled(int n, F f) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) x[i - 1] = f(t_of(i, n));
  return x;
}

// Piece-Regular: pieces of a Gaussian bump, of -15 x Bumps, two mirrored
// exponential arcs, a plateau at -25 and a rising exponential, with the tail
// beyond 5*floor(n/5) mirroring the head; finally mean(f) - f. Indices in the
// comments are 1-based as in the usual definition; f1(k) is f[k - 1].
std::vector<double> pieceregular(int n) {
  // Rounded-down section bounds; n = 1024 gives a = 85, b = 146, c = 204, d = 341, e = 512, g =
  // 51. When a or b is 0, the loops that divide by it do not run.
  const int a = n / 12, b = n / 7, c = n / 5, d = n / 3, e = n / 2, g = n / 20;
  const std::vector<double> bumps = sampled(n, bumps_at);
  auto B = [&](int k) { return -15.0 * bumps[k - 1]; };
  auto P = [&](int k) { return -std::exp(4.0 * k / a); };
  auto Q = [&](int k) { return std::exp(4.0 * k / b) - std::exp(4.0); };
  const double width = 6.0 / 40.0;
  auto G = [&](int k) {
    const double s = static_cast<double>(k) / d - 0.5;
    return -70.0 * std::exp(-(s * s) / (2.0 * width * width));
  };

  // The zero fill matters: samples that no piece writes stay 0 until the mean step. For n = 1024
  // these are 683..733 and 982..1020.
  std::vector<double> f(static_cast<std::size_t>(n), 0.0);
  auto at = [&](int k) -> double& { return f[static_cast<std::size_t>(k - 1)]; };
  for (int k = 1; k <= b; ++k) at(k) = G(k);
  for (int k = b + 1; k <= c; ++k) at(k) = 0.5 * G(k);
  for (int k = c + 1; k <= d; ++k) at(k) = G(k);
  for (int k = d + 1; k <= e; ++k) at(k) = B(k);
  for (int k = 1; k <= a; ++k) {
    // The arcs meet at e + a and e + a + 1, both -exp(4), forming a downward cusp.
    at(e + k) = P(k);
    at(e + 2 * a + 1 - k) = P(k);
  }
  for (int k = e + 2 * a + g + 1; k <= e + 2 * a + 3 * g; ++k) at(k) = -25.0;
  const int m = e + 2 * a + 3 * g;
  // Q climbs to exactly 0 at k = b, joining the zeros after it.
  for (int k = 1; k <= b; ++k) at(m + k) = Q(k);
  const int r = n - 5 * c;
  // For n = 1024, r = 4 and samples 1021..1024 copy samples 4..1.
  for (int i = 1; i <= r; ++i) at(5 * c + i) = at(r + 1 - i);

  double sum = 0.0;
  for (double v : f) sum += v;
  const double mean = sum / n;
  for (double& v : f) v = mean - v;
  return f;
}

}  // namespace

std::optional<Kind> kind_from_name(std::string_view name) {
  if (name == "blocks") return Kind::blocks;
  if (name == "bumps") return Kind::bumps;
  if (name == "heavisine") return Kind::heavisine;
  if (name == "doppler") return Kind::doppler;
  if (name == "pieceregular") return Kind::pieceregular;
  return std::nullopt;
}

std::vector<double> clean(Kind kind, int n) {
  switch (kind) {
    case Kind::blocks: return sampled(n, blocks_at);
    case Kind::bumps: return sampled(n, bumps_at);
    case Kind::heavisine: return sampled(n, heavisine_at);
    case Kind::doppler: return sampled(n, doppler_at);
    case Kind::pieceregular: return pieceregular(n);
  }
  return {};
}

std::vector<double> gaussian_noise(int n, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  // A uniform value in (-1, 1) from the top 53 bits of one draw.
  auto uniform = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-52 - 1.0; };
  std::vector<double> z;
  // Values arrive in pairs, so an odd n briefly holds one extra, which the final resize drops.
  z.reserve(static_cast<std::size_t>(n) + 1);
  while (z.size() < static_cast<std::size_t>(n)) {
    double u, v, s;
    // Keeps only points strictly inside the unit circle, and not the origin, where log(s) / s is
    // undefined. Rejected pairs still consume two draws, so the order of u and v is part of the
    // reproducible sequence.
    do {
      u = uniform();
      v = uniform();
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(s) / s);
    z.push_back(u * factor);
    z.push_back(v * factor);
  }
  z.resize(static_cast<std::size_t>(n));
  return z;
}

double standard_deviation(const std::vector<double>& x) {
  if (x.empty()) return 0.0;
  double sum = 0.0;
  for (double v : x) sum += v;
  const double m = sum / static_cast<double>(x.size());
  double ss = 0.0;
  for (double v : x) ss += (v - m) * (v - m);
  return std::sqrt(ss / static_cast<double>(x.size()));
}

std::vector<double> with_noise(const std::vector<double>& x, double snr_db, std::uint64_t seed) {
  // 20 dB gives a tenth of the signal's deviation; a constant signal has deviation 0 and gets no
  // noise.
  const double sd = standard_deviation(x) * std::pow(10.0, -snr_db / 20.0);
  const std::vector<double> z = gaussian_noise(static_cast<int>(x.size()), seed);
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] + sd * z[i];
  return y;
}

std::string as_text(const std::vector<double>& x) {
  std::string s;
  // The longest finite value takes 24 characters, so 40 leaves room for the newline and
  // terminator.
  char buf[40];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    s += buf;
  }
  return s;
}

}  // namespace korvane::test_signals

#include "denoise/noise_level.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>

#include "core/layout.hpp"
#include "denoise/noise_scale.hpp"
#include "kernels/fft.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

namespace {

// One periodic orthonormal split of x (m values) into m / 2 low-pass and
// m / 2 high-pass coefficients: c[k] = sum_i f[i] x[(2k + 1 - i) mod m].
void split(std::span<const double> x, std::span<const double> lo, std::span<const double> hi, double* a, double* d) {
  const long long m = static_cast<long long>(x.size());
  const std::size_t half = x.size() / 2, L = lo.size();
  for (std::size_t k = 0; k < half; ++k) {
    double sa = 0.0, sd = 0.0;
    const long long start = static_cast<long long>(2 * k + 1);
    if (start >= static_cast<long long>(L) - 1) {
      for (std::size_t i = 0; i < L; ++i) {
        const double v = x[static_cast<std::size_t>(start - static_cast<long long>(i))];
        sa += lo[i] * v;
        sd += hi[i] * v;
      }
    } else {
      for (std::size_t i = 0; i < L; ++i) {
        const long long idx = ((start - static_cast<long long>(i)) % m + m) % m;
        const double v = x[static_cast<std::size_t>(idx)];
        sa += lo[i] * v;
        sd += hi[i] * v;
      }
    }
    a[k] = sa;
    d[k] = sd;
  }
}

double finest_sym4(std::span<const double> y) {
  const FilterBank fb(find_wavelet("sym4"));
  const std::size_t half = y.size() / 2;
  std::vector<double> a(half), d(half), work(half);
  split(y, fb.dec_lo, fb.dec_hi, a.data(), d.data());
  return robust_scale(d, work);
}

}  // namespace

namespace {

// The noise floor of the short-time spectrum of y 2^-e: frames of W
// samples, hop W / 2, at most 16,384 of them spread evenly over the signal,
// bins 1 .. W/2 - 1 of the windowed transform (Hann, or the four-term
// Blackman-Harris window with its sidelobes below -92 dB). For white noise
// of level sigma every such cell is sigma^2 times a standard exponential
// deviate. The start is the cells' 10% quantile; then the cells above
// c sigma^2 are left out (signal; 1 in 1,000 noise cells) and sigma^2 is
// read from the median of the rest as the median of an exponential
// truncated at c, until it settles.
// x 2^-e, exactly: a product by a power of two while that is a double
// (it rounds as ldexp does where the result is subnormal).
inline double scaled_by(double x, int e, double factor) { return e > -1000 && e < 1000 ? x * factor : std::ldexp(x, -e); }

// The FFT and the window of a frame length, made once per thread.
struct FrameKit {
  RealFft fft;
  std::vector<double> window;
  double energy = 0.0;
  FrameKit(std::size_t W, bool blackman_harris) : fft(static_cast<int>(W)), window(W) {
    for (std::size_t t = 0; t < W; ++t) {
      const double a = 6.283185307179586 * static_cast<double>(t) / static_cast<double>(W);
      window[t] = blackman_harris ? 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a)
                                  : 0.5 - 0.5 * std::cos(a);
      energy += window[t] * window[t];
    }
  }
};

FrameKit& frame_kit(std::size_t W, bool blackman_harris) {
  thread_local std::vector<std::pair<std::size_t, std::unique_ptr<FrameKit>>> kits;
  const std::size_t key = 2 * W + (blackman_harris ? 1 : 0);
  for (auto& [k, kit] : kits)
    if (k == key) return *kit;
  kits.emplace_back(key, std::make_unique<FrameKit>(W, blackman_harris));
  return *kits.back().second;
}

// The floor sigma^2 of the cells (at least one), as above; cells is
// reordered.
double floor_of_cells(std::vector<double>& cells);

// The cells of bins k0 .. k1 of every used frame, frames and window as above.
std::vector<double> frame_cells(std::span<const double> y, int e, std::size_t W, bool blackman_harris, std::size_t k0,
                                std::size_t k1) {
  const std::size_t N = y.size(), H = W / 2;
  const std::size_t frames = (N - W) / H + 1;
  const std::size_t used = std::min<std::size_t>(frames, 16384);
  FrameKit& kit = frame_kit(W, blackman_harris);
  RealFft& fft = kit.fft;
  const double factor = e > -1000 && e < 1000 ? std::ldexp(1.0, -e) : 0.0;
  const std::size_t per = k1 - k0 + 1;
  std::vector<double> cells(used * per);
  for (std::size_t f = 0; f < used; ++f) {
    const std::size_t frame = used == frames ? f : f * (frames - 1) / (used - 1);
    const std::size_t start = frame * H;
    double* r = fft.real();
    for (std::size_t t = 0; t < W; ++t) r[t] = kit.window[t] * scaled_by(y[start + t], e, factor);
    fft.forward();
    const std::complex<double>* S = fft.spectrum();
    for (std::size_t k = k0; k <= k1; ++k) cells[f * per + k - k0] = std::norm(S[k]) / kit.energy;
  }
  return cells;
}

double floor_of_cells(std::vector<double>& cells) {
  std::vector<double>& kept = cells;
  const std::size_t q = kept.size() / 10;
  std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(q), kept.end());
  double s2 = kept[q] / 0.10536051565782628;  // -ln 0.9
  const double c = 6.907755278982137;          // ln 1000
  const double at_median = -std::log(1.0 - 0.5 * (1.0 - std::exp(-c)));
  for (int pass = 0; pass < 12 && s2 > 0.0; ++pass) {
    const double cut = c * s2;
    const auto end = std::partition(kept.begin(), kept.end(), [cut](double v) { return v <= cut; });
    const std::size_t count = static_cast<std::size_t>(end - kept.begin());
    if (count == 0) break;
    const std::size_t h = count / 2;
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(h), end);
    const double next = kept[h] / at_median;
    const bool settled = std::fabs(next - s2) <= 1e-9 * s2;
    s2 = next;
    if (settled) break;
  }
  return s2;
}

double floor_level(std::span<const double> y, int e, std::size_t W, bool blackman_harris) {
  const std::size_t N = y.size(), H = W / 2;
  const std::size_t frames = (N - W) / H + 1;
  const std::size_t used = std::min<std::size_t>(frames, 16384);
  FrameKit& kit = frame_kit(W, blackman_harris);
  RealFft& fft = kit.fft;
  const std::vector<double>& window = kit.window;
  const double energy = kit.energy;
  const double factor = e > -1000 && e < 1000 ? std::ldexp(1.0, -e) : 0.0;
  const std::size_t per = W / 2 - 1;
  std::vector<double> cells(used * per);
  for (std::size_t f = 0; f < used; ++f) {
    const std::size_t frame = used == frames ? f : f * (frames - 1) / (used - 1);
    const std::size_t start = frame * H;
    double* r = fft.real();
    for (std::size_t t = 0; t < W; ++t) r[t] = window[t] * scaled_by(y[start + t], e, factor);
    fft.forward();
    const std::complex<double>* S = fft.spectrum();
    for (std::size_t k = 1; k <= per; ++k) cells[f * per + k - 1] = std::norm(S[k]) / energy;
  }
  return floor_of_cells(cells);
}

}  // namespace

double robust_noise_level(std::span<const double> y) {
  const std::size_t N = y.size();
  if (N < 128) return finest_sym4(y);
  double peak = 0.0;
  for (const double v : y) {
    if (!std::isfinite(v)) return finest_sym4(y);
    peak = std::max(peak, std::fabs(v));
  }
  if (peak == 0.0) return 0.0;
  // The cells' squares computed on y 2^-e, e the exponent of the peak
  // (exact), so that they stay in range for huge and subnormal samples.
  const int e = std::ilogb(peak);
  // Signal only ever adds to the floor: the lesser of a short window's
  // (jumps and fast sweeps stay in few frames) and a long one's (tones stay
  // in few bins).
  const std::size_t W = N >= 16384 ? 512 : N >= 1024 ? 256 : N / 4;
  const double s2 = std::min(floor_level(y, e, 64, false), floor_level(y, e, W, true));
  // And the finest details' median where it is less (piecewise constant
  // signals: their jumps reach every bin of the frames they fall in, but
  // few finest coefficients).
  return std::min(std::ldexp(std::sqrt(s2), e), finest_sym4(y));
}

namespace {

// band_noise_scales, and the count of cells each level's floor was read
// from (0 where it was carried from the finer band or not read at all).
std::vector<double> band_scales(std::span<const double> y, int J, std::vector<std::size_t>* counts) {
  const std::size_t N = y.size();
  if (counts) counts->assign(static_cast<std::size_t>(std::max(J, 0)), 0);
  std::vector<double> scales(static_cast<std::size_t>(std::max(J, 0)), 0.0);
  if (J < 1) return scales;
  double peak = 0.0;
  bool finite = true;
  for (const double v : y) {
    finite = finite && std::isfinite(v);
    peak = std::max(peak, std::fabs(v));
  }
  if (N < 128 || !finite) {
    const double s = finest_sym4(y);
    for (int j = 1; j <= J; ++j) scales[static_cast<std::size_t>(j - 1)] = s * modwt_level_scale(j);
    return scales;
  }
  if (peak == 0.0) return scales;
  const int e = std::ilogb(peak);
  // Level j of the maximal-overlap transform passes about the band
  // 2^-(j+1) .. 2^-j cycles per sample: bins W 2^-(j+1) .. W 2^-j of a
  // frame of W. A band read from fewer than 64 cells or 2 bins is too noisy
  // (and too near the signal's low frequencies): it takes the finer band's
  // floor.
  const std::size_t W = N >= 16384 ? 512 : N >= 1024 ? 256 : N / 4;
  const std::size_t top = W / 2 - 1;
  double last = -1.0;
  for (int j = 1; j <= J; ++j) {
    const std::size_t k0 = std::max<std::size_t>(W >> (j + 1), 1), k1 = std::min(W >> j, top);
    double s2 = last;
    if (k1 >= k0 + 1) {
      std::vector<double> cells = frame_cells(y, e, W, true, k0, k1);
      if (cells.size() >= 64 || last < 0.0) {
        if (counts && cells.size() >= 64) (*counts)[static_cast<std::size_t>(j - 1)] = cells.size();
        s2 = floor_of_cells(cells);
      }
    }
    last = s2;
    scales[static_cast<std::size_t>(j - 1)] = std::ldexp(std::sqrt(std::max(s2, 0.0)), e) * modwt_level_scale(j);
  }
  return scales;
}

}  // namespace

std::vector<double> band_noise_scales(std::span<const double> y, int J) { return band_scales(y, J, nullptr); }

std::vector<double> coloured_noise_scales(std::span<const double> y, int J) {
  std::vector<std::size_t> counts;
  std::vector<double> s = band_scales(y, J, &counts);
  // The white levels of the bands read on their own, and the spread of
  // their logarithms: a floor read from m cells, half-overlapping frames,
  // has a relative spread near 1.44 sqrt(2 / m) (the median of about m / 2
  // independent exponential deviates).
  std::vector<double> lv, var;
  for (int j = 1; j <= J; ++j) {
    const std::size_t m = counts[static_cast<std::size_t>(j - 1)];
    const double v = s[static_cast<std::size_t>(j - 1)] / modwt_level_scale(j);
    if (m == 0 || !(v > 0.0) || !std::isfinite(v)) continue;
    lv.push_back(2.0 * std::log(v));
    var.push_back(2.0 * 1.44 * 1.44 / static_cast<double>(m));
  }
  if (lv.size() < 3) return {};
  // Coloured: the floors rise (or fall) level by level, each step no more
  // than its spread against the trend, and the coarsest read band differs
  // from the finest by a quarter in variance and by 4 spreads at least.
  // Signal in one band (a tone, a sweep) raises that band alone.
  const std::size_t k = lv.size();
  const double total = lv[k - 1] - lv[0];
  const double spread = std::sqrt(var[0] + var[k - 1]);
  if (std::fabs(total) < std::log(1.25) || std::fabs(total) < 4.0 * spread) return {};
  // Noise coloured by a short memory spans a modest range over the bands
  // (AR(1) with phi 0.6: 4 in level from the finest band to the coarsest);
  // a wider one is signal whose spectrum falls across every band.
  if (std::fabs(total) > 2.0 * std::log(5.0)) return {};
  const double sign = total > 0 ? 1.0 : -1.0;
  for (std::size_t i = 1; i < k; ++i)
    if (sign * (lv[i] - lv[i - 1]) < -2.0 * std::sqrt(var[i] + var[i - 1]) ||
        std::fabs(lv[i] - lv[i - 1]) > std::log(4.0) + 3.0 * std::sqrt(var[i] + var[i - 1]))
      return {};  // against the trend, or a jump no smooth spectrum makes
  // Where the noise the bands read is a small share of the signal's
  // variance, signal raises the coarse floors as much as colour would, and
  // the white level serves (its estimate loses little there).
  double noise_var = 0.0;
  for (const double v : s) noise_var += v * v;
  noise_var += s.back() * s.back();
  double mean = 0.0;
  for (const double v : y) mean += v;
  mean /= static_cast<double>(y.size());
  double var_y = 0.0;
  for (const double v : y) var_y += (v - mean) * (v - mean);
  var_y /= static_cast<double>(y.size());
  if (!(noise_var >= 0.25 * var_y)) return {};
  // The finest band holds the least coloured noise and the least signal:
  // it reads near the white robust level, or signal fills the bands.
  if (!(s[0] / modwt_level_scale(1) <= 1.3 * robust_noise_level(y))) return {};
  // And the colour shows from the finest bands on, where signal rarely is:
  // the two first steps each clearly along the trend.
  for (std::size_t i = 1; i < 3; ++i)
    if (sign * (lv[i] - lv[i - 1]) < std::max(3.0 * std::sqrt(var[i] + var[i - 1]), std::log(1.1))) return {};
  return s;
}

}  // namespace korvane::detail

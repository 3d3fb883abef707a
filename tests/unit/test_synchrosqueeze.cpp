// Synchrosqueezing: a two-tone signal squeezes onto its two frequencies far
// more tightly than its scalogram, a chirp follows its frequency, a band
// rebuilds one tone, the whole plane the series, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <korvane/refusal.hpp>

#include "transforms/continuous.hpp"
#include "transforms/synchrosqueeze.hpp"

namespace {

using namespace korvane::detail;
constexpr double pi = std::numbers::pi;
constexpr int N = 2048, J = 112;
constexpr double f_low = 0.03, f_high = 0.11;

std::vector<double> two_tones() {
  std::vector<double> x(N);
  for (int i = 0; i < N; ++i) x[i] = 1.5 + std::cos(2 * pi * f_low * i) + 0.7 * std::cos(2 * pi * f_high * i + 0.4);
  return x;
}

// Scales from 2 by 1/16 octave: periods from 2 ff up past 6 ff * 2^5.
std::unique_ptr<Cwt> transform(CwtFamily family, double parameter, double gamma = 3.0) {
  auto t = std::make_unique<Cwt>(family, parameter, N, 1.0, J, gamma);
  t->set_scales(1.0, 1.0 / 16, ScaleType::pow, 2);
  return t;
}

// The share of |values|^2 over the interior samples that lies within
// `width` bins of the bins nearest to the two tones.
double share_near_tones(const std::vector<std::complex<double>>& v, const std::vector<double>& freqs, int width) {
  auto nearest = [&](double f) {
    int best = 0;
    for (int j = 0; j < J; ++j)
      if (std::abs(std::log(freqs[j] / f)) < std::abs(std::log(freqs[best] / f))) best = j;
    return best;
  };
  const int a = nearest(f_low), b = nearest(f_high);
  double near = 0, all = 0;
  for (int j = 0; j < J; ++j)
    for (int i = 256; i < N - 256; ++i) {
      const double e = std::norm(v[static_cast<std::size_t>(j) * N + i]);
      all += e;
      if (std::abs(j - a) <= width || std::abs(j - b) <= width) near += e;
    }
  return near / all;
}

// Wavelets narrow enough to tell the tones, about 1.9 octaves apart, from
// each other (paul 4 or morse 3,3 blur them together: their interference
// beats in the phase).
struct Case {
  CwtFamily family;
  double parameter, gamma;
};
const Case analytic[] = {{CwtFamily::morse, 20.0, 3.0}, {CwtFamily::morse, 20.0, 2.0}, {CwtFamily::morlet, 6.0, 0.0}};

TEST(Synchrosqueeze, TwoTonesConcentrateAtTheirFrequencies) {
  const auto x = two_tones();
  for (const Case& c : analytic) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.family)) + " " + std::to_string(c.parameter) + " " +
                 std::to_string(c.gamma));
    auto t_owner = transform(c.family, c.parameter, c.gamma);
    Cwt& t = *t_owner;
    t.forward(x.data());
    const SqueezedPlane p = synchrosqueeze(t, x.data(), 1e-8);
    std::vector<double> freqs(p.frequencies);
    // The scalogram's energy, as weighted in the inverse, for comparison.
    std::vector<std::complex<double>> w(t.coefficients().begin(), t.coefficients().end());
    for (int j = 0; j < J; ++j)
      for (int i = 0; i < N; ++i) w[static_cast<std::size_t>(j) * N + i] /= std::sqrt(t.scales()[j]);
    const double squeezed = share_near_tones(p.values, freqs, 1), spread = share_near_tones(w, freqs, 1);
    EXPECT_GT(squeezed, 0.999);
    EXPECT_LT(spread, 0.6);
  }
}

TEST(Synchrosqueeze, BandRebuildsOneToneAndThePlaneTheSeries) {
  const auto x = two_tones();
  for (const Case& c : analytic) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.family)) + " " + std::to_string(c.parameter) + " " +
                 std::to_string(c.gamma));
    auto t_owner = transform(c.family, c.parameter, c.gamma);
    Cwt& t = *t_owner;
    const SqueezedPlane p = synchrosqueeze(t, x.data(), 1e-8);
    const std::vector<double> high = squeezed_band(p, 0.08, 0.15), all = squeezed_band(p, 1e-6, 1.0);
    double e_high = 0, e_all = 0, norm_high = 0, norm_all = 0;
    for (int i = 256; i < N - 256; ++i) {
      const double tone = 0.7 * std::cos(2 * pi * f_high * i + 0.4);
      e_high += (high[i] - tone) * (high[i] - tone), norm_high += tone * tone;
      e_all += (all[i] + 1.5 - x[i]) * (all[i] + 1.5 - x[i]), norm_all += (x[i] - 1.5) * (x[i] - 1.5);
    }
    // The band keeps the tone to 0.5% (0.0005% for morse 3,20, 0.3% for
    // morlet 6), the plane the series to 0.5%.
    EXPECT_LT(std::sqrt(e_high / norm_high), 0.005);
    EXPECT_LT(std::sqrt(e_all / norm_all), 0.005);
  }
}

TEST(Synchrosqueeze, ChirpFollowsItsFrequency) {
  // f(n) = 0.02 + 0.1 n / N: the bin of the largest |T| at each sample.
  std::vector<double> x(N);
  for (int i = 0; i < N; ++i) x[i] = std::cos(2 * pi * (0.02 * i + 0.05 * i * i / N));
  auto t_owner = transform(CwtFamily::morse, 20.0);
    Cwt& t = *t_owner;
  const SqueezedPlane p = synchrosqueeze(t, x.data(), 1e-8);
  double worst = 0;
  for (int i = 256; i < N - 256; i += 16) {
    int best = 0;
    for (int j = 1; j < J; ++j)
      if (std::abs(p.values[static_cast<std::size_t>(j) * N + i]) > std::abs(p.values[static_cast<std::size_t>(best) * N + i]))
        best = j;
    const double truth = 0.02 + 0.1 * i / N;
    worst = std::max(worst, std::abs(std::log(p.frequencies[best] / truth)));
  }
  // Within one bin, 1/16 octave (ln 2 / 16 = 0.043).
  EXPECT_LT(worst, std::log(2.0) / 16);
}

TEST(Synchrosqueeze, Refusals) {
  const auto x = two_tones();
  auto dog_owner = transform(CwtFamily::dog, 2.0);
    Cwt& dog = *dog_owner;
  const auto text = [](auto&& f) {
    try {
      f();
    } catch (const korvane::refusal& r) {
      return std::string(r.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(text([&] { synchrosqueeze(dog, x.data(), 1e-8); }),
            "the dog wavelet with parameter 2 is not analytic: its phase gives no frequency "
            "(morlet, paul or morse)");
  auto t_owner = transform(CwtFamily::morse, 20.0);
    Cwt& t = *t_owner;
  for (const double bad : {-0.1, 1.0, std::nan("")})
    EXPECT_NE(text([&] { synchrosqueeze(t, x.data(), bad); }).find("the threshold must lie in [0, 1)"),
              std::string::npos);
  const SqueezedPlane p = synchrosqueeze(t, x.data(), 0.0);
  EXPECT_EQ(text([&] { squeezed_band(p, 0.2, 0.1); }),
            "the band must be two positive frequencies, the lower first, got 0.2:0.1");
  EXPECT_EQ(text([&] { squeezed_band(p, 0.0, 0.1); }),
            "the band must be two positive frequencies, the lower first, got 0:0.1");
  EXPECT_EQ(text([&] { squeezed_band(p, 5.0, 6.0); }), "no bin has its frequency in the band, got 5:6");
}

}  // namespace

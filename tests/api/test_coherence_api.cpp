// The two-series analysis through the C record wtc_rec and the C++
// korvane::coherence: both give the values of one computation, the
// Monte Carlo levels agree across the interfaces and thread counts, and the
// phase mean of a known lead.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

constexpr int N = 512, J = 30;

// y = x a quarter period of 20 samples later, plus a little of a second sine.
std::vector<double> wave(bool later) {
  std::vector<double> v(N);
  for (int i = 0; i < N; ++i)
    v[static_cast<std::size_t>(i)] = std::sin(2 * std::numbers::pi * (i - (later ? 5 : 0)) / 20.0) +
                                     0.3 * std::sin(2 * std::numbers::pi * i / (later ? 7.0 : 11.0));
  return v;
}

TEST(CoherenceInterfaces, CAndCxxAgree) {
  const auto x = wave(false), y = wave(true);
  wtc_rec* w = wtc_init("morlet", 6.0, N, 1.0, J);
  setWTCScales(w, 2.0, 0.25, "pow", 2);
  wtc(w, x.data(), y.data());
  ASSERT_EQ(w->transformed, 1);
  korvane::coherence c(korvane::cwt_family::morlet, 6.0, N, 1.0, J);
  c.set_scales(2.0, 0.25);
  c.transform(x, y);
  ASSERT_EQ(c.coherence_values().size(), static_cast<std::size_t>(N * J));
  for (std::size_t i = 0; i < c.coherence_values().size(); ++i) {
    ASSERT_EQ(w->coherence[i], c.coherence_values()[i]);
    ASSERT_EQ(w->phase[i], c.phase()[i]);
    ASSERT_EQ(w->cross[2 * i], c.cross()[i].real());
    ASSERT_EQ(w->cross[2 * i + 1], c.cross()[i].imag());
  }
  EXPECT_EQ(w->lag1_x, c.lag1_x());
  EXPECT_EQ(w->variance_y, c.variance_y());

  std::vector<double> level(J), signif(J);
  wtc_montecarlo(w, 0.3, 0.4, 0.95, 20, 5, 1, level.data());
  EXPECT_EQ(level, c.montecarlo(0.3, 0.4, 20, 5, 3));
  wtc_cross_significance(w, 0.3, 0.4, 0.95, signif.data());
  EXPECT_EQ(signif, c.cross_significance(0.3, 0.4));
  for (int j = 0; j < J; ++j) {
    EXPECT_GT(level[static_cast<std::size_t>(j)], 0.0);
    EXPECT_LE(level[static_cast<std::size_t>(j)], 1.0);
  }

  // x leads y by 5 of 20 samples: +pi/2 at the period 20.
  double resultant = 0;
  const double angle = wtc_phase_mean(w, 18, 22, 100, 400, nullptr, &resultant);
  EXPECT_NEAR(angle, std::numbers::pi / 2, 0.05);
  EXPECT_GT(resultant, 0.98);
  const auto m = c.mean_phase(18, 22, 100, 400);
  EXPECT_EQ(m.angle, angle);
  // A mask that keeps nothing: no value counts.
  std::vector<unsigned char> none(static_cast<std::size_t>(N * J), 0);
  const auto empty = c.mean_phase(18, 22, 100, 400, none);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_TRUE(std::isnan(empty.angle));
  wtc_free(w);
  wtc_free(nullptr);
}

}  // namespace

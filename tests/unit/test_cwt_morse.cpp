// The generalised Morse wavelets in the continuous transform: their factors
// against tools/reference/morse_reference.py (NumPy, from the papers'
// formulas), the round trip through the inverse, the significance constants
// and the refusals of bad gamma and beta.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <korvane/refusal.hpp>

#include "transforms/continuous.hpp"
#include "transforms/cwt_significance.hpp"

namespace {

using namespace korvane::detail;

TEST(CwtMorse, FactorsAgreeWithTheReferenceScript) {
  struct Case {
    double gamma, beta, fourier, efolding, psi0;
  };
  // morse_reference.py: 2 pi / peak, e-folding of |psi_0(t)|^2 on a grid of
  // step 0.0015, psi_0(0).
  const Case cases[] = {{3.0, 20.0, 3.33844035422, 5.85393, 0.369049766948},
                        {3.0, 3.0, 6.28318530718, 4.43567, 0.423157925202},
                        {2.0, 4.0, 4.44288293816, 2.91872, 0.523030038188},
                        {1.5, 10.0, 1.77381112506, 1.56068, 0.716181636728}};
  for (const Case& c : cases) {
    const CwtWavelet w = make_cwt_wavelet(CwtFamily::morse, c.beta, c.gamma);
    SCOPED_TRACE(std::to_string(c.gamma) + " " + std::to_string(c.beta));
    EXPECT_NEAR(w.fourier_factor, c.fourier, 1e-10);
    EXPECT_NEAR(w.psi0, c.psi0, 1e-10);
    EXPECT_NEAR(w.efolding_factor, c.efolding, 2e-3 * c.efolding);
    // Unit energy: the integral of f^2 over u > 0.
    double energy = 0.0;
    const double du = 1e-4;
    for (double u = du / 2; u < 40.0; u += du) energy += w.f(u) * w.f(u) * du;
    EXPECT_NEAR(energy, 1.0, 1e-8);
  }
}

TEST(CwtMorse, DefaultsAreGamma3Beta20) {
  Cwt t(CwtFamily::morse, 0.0, 256, 1.0, 20);
  EXPECT_EQ(t.wavelet().parameter, 20.0);
  EXPECT_EQ(t.wavelet().gamma, 3.0);
  EXPECT_NEAR(t.periods()[0], 2.0 * 3.33844035422, 1e-9);
  // The cone at sample n: period / e-folding time times the distance to the end.
  EXPECT_NEAR(t.coi()[10], 10.0 * 3.33844035422 / 5.85393, 1e-2);
}

// A chirp plus a tone, transformed and rebuilt with the impulse's C_delta.
TEST(CwtMorse, RoundTripThroughTheInverse) {
  const int n = 1024;
  std::vector<double> x(n), back(n);
  for (int i = 0; i < n; ++i)
    x[i] = std::sin(2.0 * std::numbers::pi * (0.02 * i + 0.00008 * i * i)) + 0.5 * std::cos(0.3 * i) + 2.0;
  for (const auto& [gamma, beta] : {std::pair{3.0, 20.0}, {3.0, 5.0}, {2.0, 8.0}}) {
    Cwt t(CwtFamily::morse, beta, n, 1.0, 80);
    t.set_scales(0.5, 0.125, ScaleType::pow, 2);
    if (gamma != 3.0) t.set_morse_gamma(gamma);
    t.forward(x.data());
    t.inverse(back.data());
    double err = 0.0, norm = 0.0;
    for (int i = 64; i < n - 64; ++i) err += (back[i] - x[i]) * (back[i] - x[i]), norm += (x[i] - 2.0) * (x[i] - 2.0);
    EXPECT_LT(std::sqrt(err / norm), 0.02) << gamma << " " << beta;
  }
}

TEST(CwtMorse, GammaSetterFollowsThrough) {
  Cwt t(CwtFamily::morse, 4.0, 128, 0.5, 10);
  t.set_morse_gamma(2.0);
  const CwtWavelet w = make_cwt_wavelet(CwtFamily::morse, 4.0, 2.0);
  EXPECT_EQ(t.wavelet().gamma, 2.0);
  EXPECT_EQ(t.periods()[3], w.fourier_factor * t.scales()[3]);
  EXPECT_DOUBLE_EQ(t.coi()[5], w.fourier_factor / w.efolding_factor * 0.5 * 5);
}

TEST(CwtMorse, SignificanceConstants) {
  const CwtWavelet w = make_cwt_wavelet(CwtFamily::morse, 20.0, 3.0);
  EXPECT_EQ(power_dof(w), 2);
  // No tabulated decorrelation factors: the tests use the derived ones.
  EXPECT_EQ(w.tabulated_decorrelation().gamma, 0.0);
  EXPECT_EQ(w.tabulated_decorrelation().dj0, 0.0);
  EXPECT_EQ(w.decorrelation().gamma, derived_decorrelation(w).gamma);
  EXPECT_EQ(w.decorrelation().dj0, derived_decorrelation(w).dj0);
}

// The derivation of the decorrelation factors reproduces the published
// ones (Torrence and Compo 1998, Table 2): morlet 6 to 1%, which is what
// the method was checked against, the others to their two digits or within
// 4% (paul's gamma) and 7% (dog 2's dj0); and for morse it agrees with the
// independent NumPy script tools/reference/morse_decorrelation.py (a finer
// grid of the same sums, other scales) to 1%.
TEST(CwtMorse, DecorrelationFactorsAreDerivedAsThePublishedOnes) {
  struct Case {
    CwtFamily family;
    double parameter, gamma_exponent;
    double gamma, dj0, tolerance;
  };
  const Case cases[] = {
      {CwtFamily::morlet, 6.0, 3.0, 2.32, 0.60, 0.01},
      {CwtFamily::paul, 4.0, 3.0, 1.17, 1.5, 0.04},
      {CwtFamily::dog, 2.0, 3.0, 1.43, 1.4, 0.07},
      {CwtFamily::dog, 6.0, 3.0, 1.37, 0.97, 0.01},
      {CwtFamily::morse, 20.0, 3.0, 9.608, 0.4766, 0.01},
      {CwtFamily::morse, 3.0, 3.0, 7.1550, 1.0838, 0.01},
      {CwtFamily::morse, 10.0, 2.0, 4.6824, 0.7748, 0.01},
  };
  for (const Case& c : cases) {
    const CwtWavelet w = make_cwt_wavelet(c.family, c.parameter, c.gamma_exponent);
    const auto d = derived_decorrelation(w);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.family)) + " " + std::to_string(c.parameter) + ": " +
                 std::to_string(d.gamma) + " " + std::to_string(d.dj0));
    EXPECT_NEAR(d.gamma, c.gamma, c.tolerance * c.gamma);
    EXPECT_NEAR(d.dj0, c.dj0, c.tolerance * c.dj0);
  }
}

TEST(CwtMorse, RefusesBadGammaAndBeta) {
  struct Case {
    double beta, gamma;
    const char* text;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {20.0, 0.0, "the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 0 and beta 20"},
      {20.0, -3.0, "the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma -3 and beta 20"},
      {-1.0, 3.0, "the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 3 and beta -1"},
      {20.0, nan, "the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma nan and beta 20"},
      {1e300, 1e-3, "the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 0.001 and beta 1e+300"},
      {nan, 3.0, "the wavelet parameter must be a number, got nan"},
  };
  for (const Case& c : cases) {
    try {
      Cwt t(CwtFamily::morse, c.beta, 64, 1.0, 8, c.gamma);
      ADD_FAILURE() << "accepted " << c.beta << " " << c.gamma;
    } catch (const korvane::refusal& r) {
      EXPECT_STREQ(r.what(), c.text);
    }
    if (std::isnan(c.beta)) continue;
    Cwt ok(CwtFamily::morse, 20.0, 64, 1.0, 8);
    try {
      ok.set_morse_gamma(c.gamma);
      if (c.beta == 20.0) ADD_FAILURE() << "setter accepted " << c.gamma;
    } catch (const korvane::refusal& r) {
      EXPECT_EQ(std::string(r.what()).rfind("the Morse wavelet needs ", 0), 0u) << r.what();
      EXPECT_EQ(ok.wavelet().gamma, 3.0);  // left as it was
    }
  }
  Cwt morlet(CwtFamily::morlet, 6.0, 64, 1.0, 8);
  try {
    morlet.set_morse_gamma(3.0);
    ADD_FAILURE();
  } catch (const korvane::refusal& r) {
    EXPECT_STREQ(r.what(), "the transform's wavelet is morlet, not morse");
  }
}

}  // namespace

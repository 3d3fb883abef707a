// Signals and images of magnitudes where squares overflow (from about
// 1e154): every denoising method gives finite values, and, scaled by a power
// of two, exactly the scaled result of the signal at ordinary magnitudes
// (every method is equivariant under such a scaling).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "korvane_test.hpp"

namespace {

using Vec = std::vector<double>;

// The 0.3 here is the number the image test later gives as sigma.
Vec noisy(std::size_t n, unsigned seed) { return korvane_test::noisy_pulses(n, seed, 0.3); }

// Works on a copy, so x is still there for the reference run. ldexp changes just the exponent, so
// no digit is lost as long as the values neither overflow nor become subnormal.
Vec scaled(const Vec& x, int e) {
  Vec y(x);
  for (double& v : y) v = std::ldexp(v, e);
  return y;
}

// Finite, and exactly the scaled result.
void expect_scaled_result(const Vec& small, const Vec& large, int e, const std::string& what) {
  // A failed ASSERT leaves this helper but not the calling test, which goes on to its next case.
  ASSERT_EQ(small.size(), large.size()) << what;
  std::size_t bad = 0;
  for (std::size_t i = 0; i < small.size(); ++i) {
    ASSERT_TRUE(std::isfinite(large[i])) << what << ": sample " << i << " is " << large[i];
    // The large result is scaled down, not the small one up, and compared without tolerance.
    // Mismatches are counted, so a wrong result gives one failure and not one per sample.
    if (std::ldexp(large[i], -e) != small[i]) ++bad;
  }
  EXPECT_EQ(bad, 0u) << what << ": samples that are not the scaled result";
}

TEST(LargeMagnitudes, EverySeriesMethodStaysFiniteAndScales) {
  const Vec x = noisy(1024, 7);
  struct Case {
    korvane::denoise_method rule;
    korvane::method transform;
  };
  using M = korvane::denoise_method;
  using T = korvane::method;
  const Case cases[] = {{M::sureselect, T::modwt}, {M::sureshrink, T::dwt},   {M::visushrink, T::dwt},
                        {M::modwtshrink, T::modwt}, {M::modwtsure, T::modwt}, {M::bayesshrink, T::swt},
                        {M::empbayes, T::dwt},      {M::neighcoeff, T::dwt},  {M::neighcoeff, T::swt},
                        {M::neighblock, T::dwt},    {M::neighblock, T::modwt}};
  // Twice the exponent must pass 1024, where double overflows: 2 * 515 = 1030. At 2^1000 there is
  // also little room left for sums, a factor of 2^24.
  for (int e : {515, 520, 1000}) {   // 2^515 is about 1.1e155; 2^1000 about 1e301
    for (const Case& c : cases) {
      korvane::denoise_options o;
      o.rule = c.rule;
      o.transform = c.transform;
      o.wavelet = "db4";
      if (c.transform == T::modwt) o.ext = korvane::extension::per;
      o.levels = 4;
      o.refuse_non_finite = true;
      const std::string what = std::string(korvane::to_string(c.rule)) + " at 2^" + std::to_string(e);
      // Both runs take the same options, so the input's scale is the one difference.
      expect_scaled_result(korvane::denoise(x, o), korvane::denoise(scaled(x, e), o), e, what);
    }
  }
}

TEST(LargeMagnitudes, EveryImageMethodStaysFiniteAndScales) {
  const int rows = 64, cols = 48;
  const Vec x = noisy(static_cast<std::size_t>(rows * cols), 11);
  using I = korvane::image_method;
  // 2 * 532 = 1064, again past the overflow limit of 1024.
  for (int e : {532, 1000}) {   // 2^532 is about 1.4e160
    for (I m : {I::bayeswiener, I::bayesshrink, I::visushrink, I::sureshrink}) {
      korvane::image_denoise_options o;
      o.method = m;
      o.refuse_non_finite = true;
      const std::string what = std::string(korvane::to_string(m)) + " at 2^" + std::to_string(e);
      expect_scaled_result(korvane::denoise_image(x, rows, cols, o), korvane::denoise_image(scaled(x, e), rows, cols, o),
                           e, what);
      o.sigma = 0.3;
      // The reference must be computed before o.sigma is overwritten. Sigma is in the units of the
      // samples, so the large run needs it multiplied by the same 2^e.
      const Vec small = korvane::denoise_image(x, rows, cols, o);
      o.sigma = std::ldexp(0.3, e);
      expect_scaled_result(small, korvane::denoise_image(scaled(x, e), rows, cols, o), e, what + " with sigma");
    }
  }
}

}  // namespace

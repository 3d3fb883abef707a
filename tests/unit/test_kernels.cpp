// The convolution kernels themselves: the lane kernels of the 2-D column
// passes give every column exactly what the one-line step gives it, for every
// filter length of the table (db1 to db38, so the run-time-length kernels as
// well as the unrolled ones), both extensions and lines shorter and longer
// than the filter; and the one-band synthesis step equals the two-band one
// with a zero second band.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/layout.hpp"
#include "kernels/conv_kernels.hpp"
#include "wavelets/filter_bank.hpp"

#include "korvane_test.hpp"

namespace {

using korvane::detail::Extension;
using Vec = std::vector<double>;

Vec noise(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Vec v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

using korvane_test::same_bits;

std::vector<std::string> daubechies() {
  std::vector<std::string> names;
  for (int k = 1; k <= 38; ++k) names.push_back("db" + std::to_string(k));
  return names;
}

TEST(LaneKernels, AnalysisEqualsTheOneLineStepBitForBit) {
  const int width = 5;
  for (const std::string& name : daubechies()) {
    const korvane::detail::FilterBank fb(korvane::detail::find_wavelet(name));
    const int L = fb.length();
    for (Extension ext : {Extension::sym, Extension::per}) {
      for (int n : {1, 2, 3, L - 1, L, L + 1, 2 * L + 3, 97}) {
        if (n < 1) continue;
        const int nb = korvane::detail::dwt_band_length(n, L, ext);
        // width columns of n rows, row-major with a padded stride.
        const int ld = width + 3;
        const Vec grid = noise(static_cast<std::size_t>(n) * ld, static_cast<unsigned>(n * L));
        Vec a(static_cast<std::size_t>(nb) * ld, 0.0), d(a.size(), 0.0);
        korvane::detail::dwt_step_lanes(grid.data(), ld, n, width, fb.dec_lo, fb.dec_hi, ext, a.data(), d.data(), ld);
        Vec line(static_cast<std::size_t>(n)), la(static_cast<std::size_t>(nb)), ld1(la.size()), scratch;
        for (int c = 0; c < width; ++c) {
          for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = grid[static_cast<std::size_t>(i * ld + c)];
          korvane::detail::dwt_step(line, fb.dec_lo, fb.dec_hi, ext, la, ld1, scratch);
          for (int k = 0; k < nb; ++k) {
            ASSERT_TRUE(same_bits(&a[static_cast<std::size_t>(k * ld + c)], &la[static_cast<std::size_t>(k)], 1))
                << name << " n=" << n << " column " << c << " a[" << k << "]";
            ASSERT_TRUE(same_bits(&d[static_cast<std::size_t>(k * ld + c)], &ld1[static_cast<std::size_t>(k)], 1))
                << name << " n=" << n << " column " << c << " d[" << k << "]";
          }
        }
      }
    }
  }
}

TEST(LaneKernels, SynthesisEqualsTheOneLineStepBitForBit) {
  const int width = 4;
  for (const std::string& name : daubechies()) {
    const korvane::detail::FilterBank fb(korvane::detail::find_wavelet(name));
    const int L = fb.length();
    for (Extension ext : {Extension::sym, Extension::per}) {
      for (int nb : {L / 2, L / 2 + 1, L, 2 * L + 1, 61}) {
        const int nout = korvane::detail::idwt_output_length(nb, L, ext);
        if (nout < 1) continue;
        const int ld = width + 1;
        const Vec a = noise(static_cast<std::size_t>(nb) * ld, static_cast<unsigned>(nb + 7 * L));
        const Vec d = noise(a.size(), static_cast<unsigned>(nb + 11 * L));
        Vec out(static_cast<std::size_t>(nout) * ld, 0.0);
        korvane::detail::idwt_step_lanes(a.data(), d.data(), ld, nb, width, fb.rec_lo, fb.rec_hi, ext, out.data(), ld,
                                         nout);
        Vec la(static_cast<std::size_t>(nb)), ld1(la.size()), lo(static_cast<std::size_t>(nout)), scratch;
        for (int c = 0; c < width; ++c) {
          for (int k = 0; k < nb; ++k) {
            la[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(k * ld + c)];
            ld1[static_cast<std::size_t>(k)] = d[static_cast<std::size_t>(k * ld + c)];
          }
          korvane::detail::idwt_step(la, ld1, fb.rec_lo, fb.rec_hi, ext, lo, scratch);
          for (int i = 0; i < nout; ++i)
            ASSERT_TRUE(same_bits(&out[static_cast<std::size_t>(i * ld + c)], &lo[static_cast<std::size_t>(i)], 1))
                << name << " nb=" << nb << " column " << c << " out[" << i << "]";
        }
      }
    }
  }
}

TEST(SynthesisStep, OneBandEqualsTwoBandsWithAZeroSecondBand) {
  // Equal in value; the one-band step skips the zero products, so only the
  // sign of a zero result may differ.
  for (const char* name : {"haar", "db4", "sym8", "bior3.5", "db20"}) {
    const korvane::detail::FilterBank fb(korvane::detail::find_wavelet(name));
    const int L = fb.length();
    for (Extension ext : {Extension::sym, Extension::per}) {
      const int nb = 3 * L;
      const Vec a = noise(static_cast<std::size_t>(nb), 5);
      const Vec zero(a.size(), 0.0);
      const int nout = korvane::detail::idwt_output_length(nb, L, ext);
      Vec one(static_cast<std::size_t>(nout)), two(one.size()), scratch;
      korvane::detail::idwt_step(a, {}, fb.rec_lo, {}, ext, one, scratch);
      korvane::detail::idwt_step(a, zero, fb.rec_lo, fb.rec_hi, ext, two, scratch);
      for (int i = 0; i < nout; ++i) EXPECT_EQ(one[static_cast<std::size_t>(i)], two[static_cast<std::size_t>(i)]) << name;
    }
  }
}

}  // namespace

// Wavelets made from a caller's own four filters: the table's filters passed
// by hand give the table wavelet's results bit for bit in every transform,
// the filters are really the ones used, and bad banks are refused.
#include <korvane/korvane.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace {

using korvane::mode;
using korvane::wavelet;

// Owning vectors can be scaled and compared with EXPECT_EQ, which a span does not offer.
std::vector<double> copy(std::span<const double> s) { return {s.begin(), s.end()}; }

// The constructor takes the filters in the order dec_lo, dec_hi, rec_lo, rec_hi. The scale
// multiplies analysis and synthesis filters alike, and 1.0 leaves every bit as it was, which the
// exact comparisons rely on.
wavelet by_hand(const wavelet& t, const std::string& name, double scale = 1.0) {
  auto lo = copy(t.dec_lo()), hi = copy(t.dec_hi()), rlo = copy(t.rec_lo()), rhi = copy(t.rec_hi());
  for (auto* f : {&lo, &hi, &rlo, &rhi})
    for (double& v : *f) v *= scale;
  return wavelet(name, lo, hi, rlo, rhi);
}

std::vector<double> signal(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i) + 0.01 * i * i - 0.5 * (i % 3);
  return x;
}

// Both wavelets go through the same calls and the results are compared with ==, without a
// tolerance, so a filter altered or swapped on the way in would show up.
TEST(UserWavelet, TableFiltersByHandGiveTheTableResults) {
  for (const char* name : {"db2", "bior2.2", "sym5", "coif1", "rbio3.1"}) {
    const wavelet t(name);
    wavelet moved = by_hand(t, "mine");
    // Every later comparison uses u, so the filters have to survive the move and not refer back to
    // storage in the moved-from object.
    const wavelet u = std::move(moved);  // the filters stay with the moved wavelet
    EXPECT_EQ(u.name(), "mine");
    EXPECT_EQ(u.filter_length(), t.filter_length());
    for (mode m : {mode::symmetric, mode::periodization, mode::zero, mode::smooth, mode::antireflect}) {
      // The lengths cover a single sample, a line shorter than several of the filters, an even
      // length and an odd one.
      for (int n : {1, 7, 64, 131}) {
        const auto x = signal(n);
        const auto a = korvane::dwt(x, t, m), b = korvane::dwt(x, u, m);
        EXPECT_EQ(a.a, b.a) << name << " n " << n;
        EXPECT_EQ(a.d, b.d) << name << " n " << n;
        EXPECT_EQ(korvane::idwt(a.a, a.d, t, m), korvane::idwt(b.a, b.d, u, m)) << name;
        const auto ca = korvane::wavedec(x, t, m), cb = korvane::wavedec(x, u, m);
        EXPECT_EQ(ca, cb) << name << " n " << n;
        EXPECT_EQ(korvane::waverec(ca, t, m), korvane::waverec(cb, u, m)) << name;
      }
      // One even and one odd axis: periodization has to lengthen 17 to 18 but leaves 12 alone.
      const auto g = signal(12 * 17);
      const korvane::array_view v(g.data(), {12, 17});
      const auto ba = korvane::dwtn(v, t, m), bb = korvane::dwtn(v, u, m);
      // With equal sizes, finding each key of ba in bb shows that the two key sets are the same; a
      // missing key makes at() throw and fails the test.
      ASSERT_EQ(ba.size(), bb.size());
      for (const auto& [key, arr] : ba) {
        EXPECT_EQ(arr.shape, bb.at(key).shape) << key;
        EXPECT_EQ(arr.data, bb.at(key).data) << name << " " << key;
      }
    }
    // the class transforms take it too
    korvane::transform ft(t, korvane::method::dwt, 64, 3), fu(u, korvane::method::dwt, 64, 3);
    const auto x = signal(64);
    ft.forward(x);
    fu.forward(x);
    EXPECT_EQ(copy(ft.coefficients()), copy(fu.coefficients())) << name;
  }
}

TEST(UserWavelet, ItsOwnFiltersAreTheOnesUsed) {
  // doubling every analysis filter doubles the coefficients
  const wavelet t("db3");
  // The synthesis filters are doubled as well, but only dwt runs here, so they do not enter the
  // result.
  const wavelet u = by_hand(t, "twice", 2.0);
  const auto x = signal(40);
  const auto a = korvane::dwt(x, t, mode::periodic), b = korvane::dwt(x, u, mode::periodic);
  // This has to stop the test on a mismatch, because the loop indexes both results by the size of
  // the first.
  ASSERT_EQ(a.a.size(), b.a.size());
  for (std::size_t i = 0; i < a.a.size(); ++i) {
    EXPECT_DOUBLE_EQ(b.a[i], 2 * a.a[i]);
    EXPECT_DOUBLE_EQ(b.d[i], 2 * a.d[i]);
  }
}

TEST(UserWavelet, BadBanksAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> lo, hi, rlo, rhi;
    std::string text;
  };
  const std::vector<double> two{0.5, 0.5}, four{1, 2, 3, 4};
  // Equal lengths are not enough, since 3 taps each is refused for being odd. Taps are counted
  // from 0, so the nan in second place is reported at tap 1 and the -inf in first place at tap 0.
  const Case cases[] = {
      {{}, {}, {}, {}, "wavelet: the four filters of \"w\" have 0, 0, 0 and 0 taps: they must have one even length of at least 2"},
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
       "wavelet: the four filters of \"w\" have 3, 3, 3 and 3 taps: they must have one even length of at least 2"},
      {two, two, two, four, "wavelet: the four filters of \"w\" have 2, 2, 2 and 4 taps: they must have one even length of at least 2"},
      {two, {0.5, nan}, two, two, "wavelet: filter dec_hi of \"w\" has a value that is not finite at tap 1"},
      {two, two, two, {-inf, 1}, "wavelet: filter rec_hi of \"w\" has a value that is not finite at tap 0"},
  };
  for (const Case& c : cases) {
    // If the constructor does not throw, got stays empty and the comparison with the expected text
    // fails.
    std::string got;
    try {
      wavelet w("w", c.lo, c.hi, c.rlo, c.rhi);
    } catch (const korvane::refusal& r) {
      got = r.what();
    }
    EXPECT_EQ(got, c.text);
  }
}

}  // namespace

namespace {

using cplx = std::complex<double>;

// -sqrt(s) (c[t + 1 + o] - c[t + o]) by the direct sums of the convolution
std::vector<cplx> direct(const std::vector<cplx>& x, const std::vector<cplx>& k, double s) {
  const auto n = static_cast<std::ptrdiff_t>(x.size()), K = static_cast<std::ptrdiff_t>(k.size());
  // One value of the full convolution; kernel indices outside 0 to K - 1 count as zero, so m may
  // run past either end of the line.
  auto c = [&](std::ptrdiff_t m) {
    cplx sum{};
    for (std::ptrdiff_t i = 0; i < n; ++i)
      if (m - i >= 0 && m - i < K) sum += x[i] * k[m - i];
    return sum;
  };
  std::vector<cplx> out(n);
  // The offset centres the n outputs within the longer full convolution. Integer division rounds
  // down for odd K: K = 2 gives 0, K = 5 gives 1 and K = 16 gives 7.
  const std::ptrdiff_t o = (K - 2) / 2;
  for (std::ptrdiff_t t = 0; t < n; ++t) out[t] = -std::sqrt(s) * (c(t + 1 + o) - c(t + o));
  return out;
}

// The direct sums cost n times K per line but use no transform, which makes them an independent
// reference for the FFT result.
TEST(IntegratedCwtFft, EqualsTheDirectSumsForRealAndComplexValues) {
  for (bool complex_values : {false, true}) {
    const std::ptrdiff_t rows = 2, n = 37;
    std::vector<cplx> lines(rows * n);
    for (std::size_t i = 0; i < lines.size(); ++i)
      lines[i] = {std::sin(0.3 * i) + 0.1 * (i % 5), complex_values ? std::cos(0.7 * i) : 0.0};
    // kernels shorter and longer than the lines, of even and odd lengths
    std::vector<std::vector<cplx>> kernels;
    // Kernels and scales are paired by index, so there must be as many lengths here as scales
    // below: the 2-tap kernel goes with scale 1.0 and the 90-tap one with 20.0.
    for (int K : {2, 5, 16, 37, 90}) {
      std::vector<cplx> k(K);
      for (int i = 0; i < K; ++i) k[i] = {std::exp(-0.05 * i) * std::cos(0.4 * i), complex_values ? 0.2 * i : 0.0};
      kernels.push_back(k);
    }
    const std::vector<double> scales{1.0, 1.5, 3.0, 7.0, 20.0};
    std::vector<cplx> out(scales.size() * lines.size());
    korvane::integrated_cwt_fft(lines, rows, n, kernels, scales, out);
    for (std::size_t s = 0; s < scales.size(); ++s)
      for (std::ptrdiff_t r = 0; r < rows; ++r) {
        const std::vector<cplx> x(lines.begin() + r * n, lines.begin() + (r + 1) * n);
        const auto want = direct(x, kernels[s], scales[s]);
        // The bound is absolute for small values and grows with large ones, as FFT rounding does
        // not match the direct sums bit for bit.
        for (std::ptrdiff_t t = 0; t < n; ++t)
          EXPECT_NEAR(std::abs(out[(s * rows + r) * n + t] - want[t]), 0.0, 1e-12 * (1 + std::abs(want[t])))
              << "scale " << s << " line " << r << " t " << t << " complex " << complex_values;
      }
  }
}

TEST(IntegratedCwtFft, RefusesBadSizes) {
  const std::vector<cplx> lines(6);
  std::vector<cplx> out(6);
  const std::vector<double> one{2.0};
  // Returns the refusal's message, or an empty string if nothing was refused, which then fails the
  // comparison. Other exceptions pass through.
  auto text = [](auto&& f) {
    try {
      f();
    } catch (const korvane::refusal& r) {
      return std::string(r.what());
    }
    return std::string();
  };
  // The lines and the output have the right sizes here, 2 x 3 = 6 values for one scale, so only
  // the second kernel is at odds.
  EXPECT_EQ(text([&] { korvane::integrated_cwt_fft(lines, 2, 3, {{1, 2}, {1, 2}}, one, out); }),
            "integrated_cwt_fft: 2 kernels for 1 scales, 6 values of lines for 2 x 3, 6 of out for 6");
  // The count of kernels now matches, so the check of each kernel is reached; one value is below
  // the minimum of two.
  EXPECT_EQ(text([&] { korvane::integrated_cwt_fft(lines, 2, 3, {{1}}, one, out); }),
            "integrated_cwt_fft: kernel 0 has 1 values (at least 2) and scale 2 (positive)");
  // The kernel has the two values it needs, so the negative scale alone causes the refusal.
  const std::vector<double> negative{-1.0};
  EXPECT_EQ(text([&] { korvane::integrated_cwt_fft(lines, 2, 3, {{1, 2}}, negative, out); }),
            "integrated_cwt_fft: kernel 0 has 2 values (at least 2) and scale -1 (positive)");
}

}  // namespace

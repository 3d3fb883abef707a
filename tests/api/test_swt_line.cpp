// The stationary transform of one line from a start level: from level 0 it is
// the library's swt bit for bit; from level s it is the swt of each phase
// x[r::2^s] laid back in place; norm divides by sqrt(2) per level; bad
// lengths and levels are refused.
#include <korvane/korvane.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using korvane::wavelet;

std::vector<double> signal(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i) + 0.01 * i * (i % 7) - 0.5 * (i % 3);
  return x;
}

// Index i holds the i-th level computed after the start level, so a[0] and d[0] belong to level
// start + 1.
struct bands {
  std::vector<std::vector<double>> a, d;  // finest first
};

// Each band starts as zeros of the signal's length, and swt_line writes through raw pointers into
// those vectors, so b.a and b.d must not be resized before the call. With keep false, every
// approximation but the last is passed as null and its vector stays zero.
bands run(const std::vector<double>& x, const wavelet& w, int level, int start, bool norm, bool keep = true) {
  bands b;
  std::vector<double*> ap, dp;
  b.a.assign(level, std::vector<double>(x.size()));
  b.d.assign(level, std::vector<double>(x.size()));
  for (int i = 0; i < level; ++i) {
    ap.push_back(keep || i + 1 == level ? b.a[i].data() : nullptr);
    dp.push_back(b.d[i].data());
  }
  korvane::swt_line(x, w, level, start, norm, ap, dp);
  return b;
}

TEST(SwtLine, FromLevelZeroIsTheLibrarySwtBitForBit) {
  for (const char* name : {"haar", "db4", "bior2.2", "sym5"}) {
    const wavelet w(name);
    const auto x = signal(64);
    const int J = 3;
    korvane::transform t(w, korvane::method::swt, 64, J);
    t.forward(x, true);
    // Leaving out the intermediate approximations must not change the details or the last
    // approximation, so those are still compared bit for bit.
    for (bool keep : {true, false}) {
      const bands b = run(x, w, J, 0, false, keep);
      for (int j = 1; j <= J; ++j) {
        const auto d = t.detail(j);
        EXPECT_EQ(std::vector<double>(d.begin(), d.end()), b.d[j - 1]) << name << " detail " << j;
        if (keep || j == J) {
          const auto a = t.approximation(j);
          EXPECT_EQ(std::vector<double>(a.begin(), a.end()), b.a[j - 1]) << name << " approximation " << j;
        }
      }
    }
  }
}

TEST(SwtLine, FromAStartLevelIsTheSwtOfEachPhase) {
  const wavelet w("db3");
  const int n = 96, level = 2;
  const auto x = signal(n);
  for (int start : {1, 2, 3}) {
    // The length has to suit the deepest start: for start 3, p = 8 and m = 12, and two more levels
    // need a multiple of 4, which 12 is.
    const int p = 1 << start, m = n / p;
    const bands b = run(x, w, level, start, false);
    for (int r = 0; r < p; ++r) {
      std::vector<double> phase(m);
      // Phase r takes every p-th sample from r on; the same index r + k * p finds its results in
      // the bands of the whole line.
      for (int k = 0; k < m; ++k) phase[k] = x[r + k * p];
      const bands q = run(phase, w, level, 0, false);
      for (int i = 0; i < level; ++i)
        for (int k = 0; k < m; ++k) {
          EXPECT_NEAR(b.a[i][r + k * p], q.a[i][k], 1e-12) << start << " " << r << " " << i << " " << k;
          EXPECT_NEAR(b.d[i][r + k * p], q.d[i][k], 1e-12) << start << " " << r << " " << i << " " << k;
        }
    }
  }
}

TEST(SwtLine, NormScalesEachLevelByOneOverSqrtTwo) {
  const wavelet w("sym4");
  const auto x = signal(64);
  const bands plain = run(x, w, 3, 1, false), unit = run(x, w, 3, 1, true);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 64; ++k) {
      // The exponent counts levels computed, not absolute ones: although start is 1, the first
      // band is scaled by 2^-0.5 = 0.7071, the second by 0.5 and the third by 0.3536.
      const double f = std::pow(2.0, -0.5 * (i + 1));
      EXPECT_NEAR(unit.a[i][k], plain.a[i][k] * f, 1e-12);
      EXPECT_NEAR(unit.d[i][k], plain.d[i][k] * f, 1e-12);
    }
}

TEST(SwtLine, RefusesLengthsTheLevelsDoNotDivideAndBadLevels) {
  const wavelet w("db2");
  struct bad {
    int n, level, start;
  };
  // The first two fail on divisibility: 2^(3 + 2) = 32 does not divide 48, and 2^2 = 4 does not
  // divide 6. The others have a negative start and no levels.
  for (const bad c : {bad{48, 3, 2}, bad{6, 2, 0}, bad{64, 2, -1}, bad{64, 0, 0}}) {
    const auto x = signal(c.n);
    std::vector<std::vector<double>> a(2, std::vector<double>(c.n)), d = a;
    std::vector<double*> ap{a[0].data(), a[1].data()}, dp{d[0].data(), d[1].data()};
    ap.resize(c.level), dp.resize(c.level);
    EXPECT_THROW(korvane::swt_line(x, w, c.level, c.start, false, ap, dp), std::exception) << c.n << " " << c.level;
  }
  // a detail band with nowhere to go
  const auto x = signal(16);
  // Length 16 suits one level and the approximation has a buffer, which leaves the null detail
  // pointer as the reason to refuse.
  std::vector<double> a(16);
  std::vector<double*> ap{a.data()}, dp{nullptr};
  EXPECT_THROW(korvane::swt_line(x, w, 1, 0, false, ap, dp), std::exception);
}

}  // namespace

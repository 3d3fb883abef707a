// The wavelet table, checked against the mathematics of filter banks rather
// than against the table itself.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>

namespace {

// The flag decides which filter-bank test takes a wavelet: the orthonormality test skips entries
// where it is false, the duality test those where it is true.
struct Named {
  std::string name;
  bool orthogonal;
};

// The names (only) of the wavelets of the bundled table.
std::vector<Named> table_names() {
  // If the file can't be opened, the loop never runs and the list comes back empty. Tests that
  // only loop over it would then pass without checking anything, so the fixed counts 106, 76 and
  // 30 are what expose a missing table.
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/wavelets.tsv");
  std::vector<Named> out;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, family, orth;
    std::getline(f, name, '\t');
    std::getline(f, family, '\t');
    std::getline(f, orth, '\t');
    // A name may occur on several rows. insert().second is true only the first time, so each
    // wavelet is listed once, in file order, with the flag of its first row.
    if (seen.insert(name).second) out.push_back({name, orth == "1"});
  }
  return out;
}

// sum_n a[n] b[n + shift], zero outside the arrays
double correlation(const double* a, const double* b, int L, int shift) {
  // With L = 4 and shift = 2 only n = 0 and 1 stay in range, giving a[0] b[2] + a[1] b[3]; a shift
  // of L or -L leaves no terms and gives 0.
  double s = 0.0;
  for (int n = 0; n < L; ++n)
    if (n + shift >= 0 && n + shift < L) s += a[n] * b[n + shift];
  return s;
}


}  // namespace

TEST(Wavelets, TableHoldsEveryFamily) {
  const auto names = table_names();
  EXPECT_EQ(names.size(), 106u);
  for (const char* n : {"haar", "db1", "db38", "sym2", "sym20", "coif1", "coif17", "bior3.5",
                        "rbio6.8", "dmey"}) {
    wave_rec* w = wave_init(n);
    // haar and db1 are the same filter, yet each record must carry the name it was asked for.
    EXPECT_STREQ(w->name, n);
    wave_free(w);
  }
}

TEST(Wavelets, EveryLowPassSumsToSqrt2) {
  for (const auto& n : table_names()) {
    wave_rec* w = wave_init(n.name.c_str());
    double s = 0.0;
    for (int i = 0; i < w->filter_length; ++i) s += w->dec_lo[i];
    EXPECT_NEAR(s, std::sqrt(2.0), 1e-12) << n.name;
    EXPECT_EQ(w->dec_lo_length, w->filter_length);
    EXPECT_EQ(w->rec_hi_length, w->filter_length);
    // The shift loops in the tests below run to L / 2 and rely on an even length to end exactly at
    // a shift of L.
    EXPECT_EQ(w->filter_length % 2, 0) << n.name;
    wave_free(w);
  }
}

TEST(Wavelets, OrthogonalFiltersAreOrthonormalUnderEvenShifts) {
  int checked = 0;
  for (const auto& n : table_names()) {
    if (!n.orthogonal) continue;
    ++checked;
    wave_rec* w = wave_init(n.name.c_str());
    const int L = w->filter_length;
    EXPECT_EQ(w->orthogonal, 1);
    // dmey's published taps are a finite approximation of the Meyer
    // wavelet: orthonormal to about 2.5e-3, not to rounding.
    const double tol = n.name == "dmey" ? 3e-3 : 1e-10;
    // Shifts run from -L to L in steps of two, so every even shift with any overlap is covered;
    // for L = 4 they are -4, -2, 0, 2 and 4.
    for (int m = -(L / 2); m <= L / 2; ++m) {
      const double delta = m == 0 ? 1.0 : 0.0;
      EXPECT_NEAR(correlation(w->dec_lo, w->dec_lo, L, 2 * m), delta, tol) << n.name << " m=" << m;
      EXPECT_NEAR(correlation(w->dec_hi, w->dec_hi, L, 2 * m), delta, tol) << n.name << " m=" << m;
      EXPECT_NEAR(correlation(w->dec_lo, w->dec_hi, L, 2 * m), 0.0, tol) << n.name << " m=" << m;
    }
    // Reconstruction filters are the decomposition filters reversed.
    for (int i = 0; i < L; ++i) {
      EXPECT_DOUBLE_EQ(w->rec_lo[i], w->dec_lo[L - 1 - i]) << n.name;
      EXPECT_DOUBLE_EQ(w->rec_hi[i], w->dec_hi[L - 1 - i]) << n.name;
    }
    wave_free(w);
  }
  // Together with the 30 biorthogonal wavelets this accounts for all 106 names.
  EXPECT_EQ(checked, 76);
}

TEST(Wavelets, BiorthogonalPairsAreDualUnderEvenShifts) {
  int checked = 0;
  for (const auto& n : table_names()) {
    if (n.orthogonal) continue;
    ++checked;
    wave_rec* w = wave_init(n.name.c_str());
    const int L = w->filter_length;
    EXPECT_EQ(w->orthogonal, 0);
    // The analysis filters, reversed, against the synthesis filters.
    std::vector<double> lo(L), hi(L);
    // Reversing turns the analysis-synthesis convolution into a plain correlation. For an
    // orthogonal wavelet the reversed filters would equal the synthesis ones, and this would
    // reduce to the previous test.
    for (int i = 0; i < L; ++i) {
      lo[i] = w->dec_lo[L - 1 - i];
      hi[i] = w->dec_hi[L - 1 - i];
    }
    for (int m = -(L / 2); m <= L / 2; ++m) {
      const double delta = m == 0 ? 1.0 : 0.0;
      EXPECT_NEAR(correlation(lo.data(), w->rec_lo, L, 2 * m), delta, 1e-10) << n.name << " m=" << m;
      EXPECT_NEAR(correlation(hi.data(), w->rec_hi, L, 2 * m), delta, 1e-10) << n.name << " m=" << m;
      EXPECT_NEAR(correlation(lo.data(), w->rec_hi, L, 2 * m), 0.0, 1e-10) << n.name << " m=" << m;
      EXPECT_NEAR(correlation(hi.data(), w->rec_lo, L, 2 * m), 0.0, 1e-10) << n.name << " m=" << m;
    }
    wave_free(w);
  }
  EXPECT_EQ(checked, 30);
}

TEST(Wavelets, Db2IsTheClosedForm) {
  wave_rec* w = wave_init("db2");
  const double s3 = std::sqrt(3.0), d = 4.0 * std::sqrt(2.0);
  // Roughly 0.4830, 0.8365, 0.2241 and -0.1294, which add up to sqrt(2).
  const double expected[] = {(1 + s3) / d, (3 + s3) / d, (3 - s3) / d, (1 - s3) / d};
  // Fatal on mismatch, because the loop reads four taps.
  ASSERT_EQ(w->filter_length, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w->rec_lo[i], expected[i], 1e-15);
  wave_free(w);
}

TEST(Wavelets, SummaryNamesTheWaveletAndItsFilters) {
  auto o = korvane_test::run_in_child([] {
    wave_rec* w = wave_init("haar");
    wave_summary(w);
    wave_free(w);
  });
  EXPECT_EQ(o.status, 0);
  for (const char* part : {"haar", "orthogonal", "Filter length     2", "dec_lo", "dec_hi", "rec_lo",
                           "rec_hi", "0.70710678118654757"})
    EXPECT_NE(o.output.find(part), std::string::npos) << part << "\n" << o.output;
}

// There is no expectation: returning without a crash is the pass.
TEST(Wavelets, FreeAcceptsNull) { wave_free(nullptr); }

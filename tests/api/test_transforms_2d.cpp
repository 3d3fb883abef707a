// The two-dimensional transforms: perfect reconstruction over a table of
// methods, extensions, grid shapes, wavelets and levels; the block layout;
// separability (against the public 1-D transforms); refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "numeric_checks.hpp"
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

using Grid = std::vector<double>;

Grid noise_grid(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 4.0);
  Grid x(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (auto& v : x) v = dist(gen);
  return x;
}

double max_abs(const Grid& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

struct Config {
  const char* method;
  const char* extension;  // nullptr: the default
};

const Config configs[] = {
    {"dwt", nullptr}, {"dwt", "per"}, {"swt", nullptr}, {"modwt", nullptr}, {"modwt", "sym"},
};

std::string describe(const Config& c) {
  return std::string(c.method) + "/" + (c.extension ? c.extension : "default");
}

wt2_rec* make(const wave_rec* w, const Config& c, int rows, int cols, int J) {
  wt2_rec* wt = wt2_init(w, c.method, rows, cols, J);
  if (c.extension) setDWT2Extension(wt, c.extension);
  return wt;
}

double* forward(wt2_rec* wt, const double* x) {
  const std::string m = wt->method;
  return m == "dwt" ? dwt2(wt, x) : m == "swt" ? swt2(wt, x) : modwt2(wt, x);
}

void inverse(wt2_rec* wt, const double* c, double* out) {
  const std::string m = wt->method;
  if (m == "dwt") idwt2(wt, c, out);
  else if (m == "swt") iswt2(wt, c, out);
  else imodwt2(wt, c, out);
}

// A block of a coefficient array as a grid.
Grid block(wt2_rec* wt, double* coeffs, int level, const char* kind, int* rows = nullptr,
           int* cols = nullptr) {
  int r = 0, c = 0;
  const double* p = getWT2Coeffs(wt, coeffs, level, kind, &r, &c);
  if (rows) *rows = r;
  if (cols) *cols = c;
  return Grid(p, p + static_cast<std::ptrdiff_t>(r) * c);
}

struct Shape {
  int rows, cols;
};

TEST(Transforms2d, PerfectReconstruction) {
  const char* wavelets[] = {"haar", "db2", "db4", "sym5", "coif2", "bior3.5", "bior2.2", "rbio3.1"};
  const Shape shapes[] = {{1, 1}, {1, 9}, {2, 3}, {7, 7}, {8, 8}, {13, 6}, {6, 13}, {33, 20}, {64, 31}};
  unsigned seed = 1;
  for (const char* name : wavelets) {
    wave_rec* w = wave_init(name);
    for (const auto& c : configs) {
      for (const auto& s : shapes) {
        const int limit = wt_max_level(c.method, std::min(s.rows, s.cols));
        for (int J = 1; J <= limit; ++J) {
          const Grid x = noise_grid(s.rows, s.cols, seed++);
          const Grid keep = x;
          wt2_rec* wt = make(w, c, s.rows, s.cols, J);
          double* coeffs = forward(wt, x.data());
          Grid out(x.size(), -7.0);
          inverse(wt, coeffs, out.data());
          double err = 0.0;
          for (std::size_t i = 0; i < x.size(); ++i) err = std::max(err, std::fabs(out[i] - x[i]));
          EXPECT_LT(err / max_abs(x), korvane_test::roundtrip_tolerance(s.rows * s.cols, *w, 2 * J))
              << name << " " << describe(c) << " " << s.rows << "x" << s.cols << " J=" << J;
          EXPECT_EQ(x, keep) << "the forward transform changed its input";
          std::free(coeffs);
          wt2_free(wt);
        }
      }
    }
    wave_free(w);
  }
}

// The blocks follow each other without gap: A_J, H_J, V_J, D_J, ..., D_1,
// with the shapes each method gives.
TEST(Transforms2d, BlockLayout) {
  wave_rec* w = wave_init("db4");  // 8 taps
  const int R = 37, C = 20, J = 3;
  for (const auto& c : configs) {
    wt2_rec* wt = make(w, c, R, C, J);
    const std::string m = c.method;
    const bool sym = wt->extension == std::string("sym");
    auto band = [&](int n) { return sym ? (n + 8 - 1) / 2 : (n + 1) / 2; };
    Grid x = noise_grid(R, C, 3);
    double* coeffs = forward(wt, x.data());
    int er = R, ec = C;
    if (m == "modwt" && sym) er = 2 * R, ec = 2 * C;
    std::vector<std::pair<int, const char*>> order{{J, "A"}};
    for (int j = J; j >= 1; --j)
      for (const char* k : {"H", "V", "D"}) order.push_back({j, k});
    std::ptrdiff_t at = 0;
    int level_rows[J + 1], level_cols[J + 1];
    for (int j = 1, r = R, cc = C; j <= J; ++j) {
      if (m == "dwt") r = band(r), cc = band(cc);
      else r = er, cc = ec;
      level_rows[j] = r;
      level_cols[j] = cc;
    }
    for (const auto& [level, kind] : order) {
      int rows = -1, cols = -1;
      const double* p = getWT2Coeffs(wt, coeffs, level, kind, &rows, &cols);
      EXPECT_EQ(p - coeffs, at) << describe(c) << " " << kind << level;
      EXPECT_EQ(rows, level_rows[level]) << describe(c) << " " << kind << level;
      EXPECT_EQ(cols, level_cols[level]) << describe(c) << " " << kind << level;
      at += static_cast<std::ptrdiff_t>(rows) * cols;
    }
    EXPECT_EQ(at, wt->output_length) << describe(c);
    std::free(coeffs);
    wt2_free(wt);
  }
  wave_free(w);
}

// A grid constant along every row has no detail across the columns (V and D
// vanish); one constant down every column has no H and D. The other detail
// kind must carry something, or the test would prove nothing.
TEST(Transforms2d, ConstantDirectionHasNoDetail) {
  const int R = 24, C = 19, J = 2;
  for (const char* name : {"db3", "bior3.5"}) {
    wave_rec* w = wave_init(name);
    for (const auto& c : configs) {
      for (bool along_rows : {true, false}) {
        Grid x(static_cast<std::size_t>(R) * C);
        for (int i = 0; i < R; ++i)
          for (int k = 0; k < C; ++k) x[static_cast<std::size_t>(i) * C + k] = along_rows ? std::sin(0.7 * i) + 0.1 * i * i : std::cos(0.9 * k) - 0.2 * k;
        wt2_rec* wt = make(w, c, R, C, J);
        double* coeffs = forward(wt, x.data());
        const char* zero_kind = along_rows ? "V" : "H";
        const char* live_kind = along_rows ? "H" : "V";
        for (int j = 1; j <= J; ++j) {
          const std::string what = std::string(name) + " " + describe(c) + " level " + std::to_string(j);
          EXPECT_LT(max_abs(block(wt, coeffs, j, zero_kind)), 1e-10 * max_abs(x)) << what << " " << zero_kind;
          EXPECT_LT(max_abs(block(wt, coeffs, j, "D")), 1e-10 * max_abs(x)) << what << " D";
          EXPECT_GT(max_abs(block(wt, coeffs, j, live_kind)), 1e-3) << what << " " << live_kind;
        }
        std::free(coeffs);
        wt2_free(wt);
      }
    }
    wave_free(w);
  }
}

// One level of the 2-D transform is the public 1-D transform of every row
// (along the column index), then of every column of the low and the high
// row bands.
struct OneD {
  const char* method;
  const char* extension;
};

// [A | D] of a 1-D one-level transform of x.
std::vector<double> one_level(const wave_rec* w, const OneD& m, const std::vector<double>& x) {
  wt_rec* wt = wt_init(w, m.method, static_cast<int>(x.size()), 1);
  if (m.extension) setDWTExtension(wt, m.extension);
  const std::string name = m.method;
  if (name == "dwt") dwt(wt, x.data());
  else if (name == "swt") swt(wt, x.data());
  else modwt(wt, x.data());
  std::vector<double> out(wt->coefficients, wt->coefficients + wt->output_length);
  wt_free(wt);
  return out;
}

// One wavelet of every filter length of the table (the column passes run
// their own kernels along the rows; each length must match the 1-D step).
std::vector<std::string> one_wavelet_per_filter_length() {
  std::vector<std::string> names;
  std::vector<int> seen;
  for (const std::string& name : korvane::wavelet::names()) {
    const int L = korvane::wavelet(name).filter_length();
    if (std::find(seen.begin(), seen.end(), L) != seen.end()) continue;
    seen.push_back(L);
    names.push_back(name);
  }
  return names;
}

TEST(Transforms2d, OneLevelIsTheOneDimensionalTransformOfRowsThenColumns) {
  const OneD methods[] = {{"dwt", "sym"}, {"dwt", "per"}, {"swt", nullptr}, {"modwt", nullptr}};
  // 530 columns: the column pass works through wide grids in chunks.
  const Shape shapes[] = {{11, 14}, {16, 9}, {7, 530}};
  const auto names = one_wavelet_per_filter_length();
  ASSERT_GT(names.size(), 30u);
  for (const std::string& wname : names) {
    const char* name = wname.c_str();
    wave_rec* w = wave_init(name);
    for (const auto& m : methods) {
      for (const auto& s : shapes) {
        const int R = s.rows, C = s.cols;
        const Grid x = noise_grid(R, C, 11);
        // Rows: low and high bands, R x nb each.
        Grid low, high;
        int nb = 0;
        for (int i = 0; i < R; ++i) {
          const auto ad = one_level(w, m, std::vector<double>(x.begin() + i * C, x.begin() + (i + 1) * C));
          nb = static_cast<int>(ad.size() / 2);
          low.insert(low.end(), ad.begin(), ad.begin() + nb);
          high.insert(high.end(), ad.begin() + nb, ad.end());
        }
        // Columns of both bands: [low-low, low-high] and [high-low, high-high].
        auto columns = [&](const Grid& g, Grid& lo, Grid& hi) {
          int mb = 0;
          std::vector<std::vector<double>> cols;
          for (int k = 0; k < nb; ++k) {
            std::vector<double> col(static_cast<std::size_t>(R));
            for (int i = 0; i < R; ++i) col[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i) * nb + k];
            cols.push_back(one_level(w, m, col));
            mb = static_cast<int>(cols.back().size() / 2);
          }
          lo.assign(static_cast<std::size_t>(mb) * nb, 0.0);
          hi.assign(static_cast<std::size_t>(mb) * nb, 0.0);
          for (int k = 0; k < nb; ++k)
            for (int i = 0; i < mb; ++i) {
              lo[static_cast<std::size_t>(i) * nb + k] = cols[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
              hi[static_cast<std::size_t>(i) * nb + k] = cols[static_cast<std::size_t>(k)][static_cast<std::size_t>(mb + i)];
            }
        };
        Grid A, H, V, D;
        columns(low, A, H);
        columns(high, V, D);

        wt2_rec* wt = wt2_init(w, m.method, R, C, 1);
        if (m.extension) setDWT2Extension(wt, m.extension);
        double* coeffs = forward(wt, x.data());
        const std::string what = std::string(name) + " " + m.method + "/" + (m.extension ? m.extension : "per");
        // The same kernels in the same order: equal to the last bit.
        EXPECT_EQ(block(wt, coeffs, 1, "A"), A) << what;
        EXPECT_EQ(block(wt, coeffs, 1, "H"), H) << what;
        EXPECT_EQ(block(wt, coeffs, 1, "V"), V) << what;
        EXPECT_EQ(block(wt, coeffs, 1, "D"), D) << what;
        std::free(coeffs);
        wt2_free(wt);
      }
    }
    wave_free(w);
  }
}

// Level 2 of the decimated transform is level 1 applied to A_1.
TEST(Transforms2d, DecimatedLevelsRepeatOnTheApproximation) {
  wave_rec* w = wave_init("sym4");
  for (const char* ext : {"sym", "per"}) {
    const Grid x = noise_grid(29, 40, 5);
    wt2_rec* one = wt2_init(w, "dwt", 29, 40, 1);
    wt2_rec* two = wt2_init(w, "dwt", 29, 40, 2);
    setDWT2Extension(one, ext);
    setDWT2Extension(two, ext);
    double* c1 = dwt2(one, x.data());
    double* c2 = dwt2(two, x.data());
    int r = 0, c = 0;
    const Grid a1 = block(one, c1, 1, "A", &r, &c);
    wt2_rec* next = wt2_init(w, "dwt", r, c, 1);
    setDWT2Extension(next, ext);
    double* cn = dwt2(next, a1.data());
    EXPECT_EQ(block(two, c2, 2, "A"), block(next, cn, 1, "A")) << ext;
    for (const char* k : {"H", "V", "D"}) {
      EXPECT_EQ(block(two, c2, 2, k), block(next, cn, 1, k)) << ext << " " << k;
      EXPECT_EQ(block(two, c2, 1, k), block(one, c1, 1, k)) << ext << " " << k;
    }
    std::free(c1);
    std::free(c2);
    std::free(cn);
    wt2_free(one);
    wt2_free(two);
    wt2_free(next);
  }
  wave_free(w);
}

// The inverse reads the array it is given: the sum of two arrays gives back
// the sum of the two grids.
TEST(Transforms2d, InverseWorksFromTheGivenArray) {
  wave_rec* w = wave_init("db2");
  for (const auto& c : configs) {
    const int R = 18, C = 23;
    const Grid x = noise_grid(R, C, 21), y = noise_grid(R, C, 22);
    wt2_rec* wt = make(w, c, R, C, 2);
    double* cx = forward(wt, x.data());
    double* cy = forward(wt, y.data());
    for (int i = 0; i < wt->output_length; ++i) cx[i] += cy[i];
    Grid out(x.size());
    inverse(wt, cx, out.data());
    double err = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) err = std::max(err, std::fabs(out[i] - x[i] - y[i]));
    EXPECT_LT(err, 1e-10) << describe(c);
    std::free(cx);
    std::free(cy);
    wt2_free(wt);
  }
  wave_free(w);
}

// An array is read with the layout it was made with: changing the extension
// between the forward and the inverse transform (a "per" array is smaller
// than a "sym" one) neither reads past the array nor spoils the result.
TEST(Transforms2d, InverseKeepsTheLayoutOfItsForwardTransform) {
  wave_rec* w = wave_init("db3");
  const int R = 20, C = 17;
  const Grid x = noise_grid(R, C, 5);
  for (const char* method : {"dwt", "modwt"}) {
    for (const char* from : {"per", "sym"}) {
      wt2_rec* wt = wt2_init(w, method, R, C, 2);
      setDWT2Extension(wt, from);
      const std::string m = method;
      double* c = m == "dwt" ? dwt2(wt, x.data()) : modwt2(wt, x.data());
      setDWT2Extension(wt, std::string(from) == "per" ? "sym" : "per");
      int rows = 0, cols = 0;
      getWT2Coeffs(wt, c, 2, "A", &rows, &cols);
      Grid out(x.size());
      if (m == "dwt") idwt2(wt, c, out.data());
      else imodwt2(wt, c, out.data());
      double err = 0.0;
      for (std::size_t i = 0; i < x.size(); ++i) err = std::max(err, std::fabs(out[i] - x[i]));
      EXPECT_LT(err, 1e-10) << method << " made with " << from;
      std::free(c);
      wt2_free(wt);
    }
  }
  wave_free(w);
}

TEST(Transforms2d, DisplayPrintsRowByRow) {
  auto o = korvane_test::run_in_child([] {
    const double b[] = {1, 2.5, -3, 4, 5, 1e-7};
    dispWT2Coeffs(b, 2, 3);
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "1 2.5 -3 \n4 5 1e-07 \n");
}

TEST(Transforms2d, SummaryNamesEveryBlock) {
  auto o = korvane_test::run_in_child([] {
    wave_rec* w = wave_init("db2");
    wt2_rec* wt = wt2_init(w, "dwt", 32, 30, 3);
    wave_free(w);  // the record keeps its own filters
    wt2_summary(wt);
    wt2_free(wt);
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output,
            "Two-dimensional wavelet transform\n"
            "  Wavelet          db2 (filter length 4)\n"
            "  Method           dwt\n"
            "  Extension        sym\n"
            "  Grid             32 x 30\n"
            "  Levels           3\n"
            "  Level 3          A 6 x 6, H 6 x 6, V 6 x 6, D 6 x 6\n"
            "  Level 2          H 10 x 9, V 10 x 9, D 10 x 9\n"
            "  Level 1          H 17 x 16, V 17 x 16, D 17 x 16\n"
            "  Output length    1230\n");
}

TEST(Transforms2d, Defaults) {
  wave_rec* w = wave_init("db2");
  for (const auto& [method, ext] : {std::pair{"dwt", "sym"}, std::pair{"swt", "per"}, std::pair{"modwt", "per"}}) {
    wt2_rec* wt = wt2_init(w, method, 10, 12, 2);
    EXPECT_STREQ(wt->extension, ext) << method;
    EXPECT_STREQ(wt->method, method);
    EXPECT_STREQ(wt->wavelet, "db2");
    EXPECT_EQ(wt->rows, 10);
    EXPECT_EQ(wt->cols, 12);
    EXPECT_EQ(wt->levels, 2);
    wt2_free(wt);
  }
  wave_free(w);
  wt2_free(nullptr);
}

struct Refusal {
  const char* what;
  std::function<void()> call;
  std::string message;
};

}  // namespace

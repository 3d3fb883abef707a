// wt2_rec: the two-dimensional transform record and its C entry points.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>
#include "core/refusal.hpp"
#include "transforms/transform_2d.hpp"

using namespace korvane::detail;

namespace {
enum class Method2 { dwt, swt, modwt };

bool parse_method(std::string_view m, Method2& out) {
  if (m == "dwt") out = Method2::dwt;
  else if (m == "swt") out = Method2::swt;
  else if (m == "modwt") out = Method2::modwt;
  else return false;
  return true;
}
}  // namespace

struct korvane_wt2_state {
  FilterBank bank;
  UndecimatedFilters undecimated;
  Method2 method;
  Extension ext;
  Grid2Layout layout;
  // The extension and layout of the arrays the forward transforms return.
  // An inverse or getWT2Coeffs reads an array with the layout it was made
  // with, even if setDWT2Extension changed the extension since (a "sym"
  // array is larger than a "per" one).
  Extension array_ext;
  Grid2Layout array_layout;
  bool forward_done = false;

  korvane_wt2_state(const wave_rec& w, Method2 m)
      : bank(w), undecimated(bank), method(m), ext(m == Method2::dwt ? Extension::sym : Extension::per),
        array_ext(ext) {}

  // modwt "sym" works on the grid followed by its mirror images.
  bool mirrored() const { return method == Method2::modwt && ext == Extension::sym; }
  bool array_mirrored() const { return method == Method2::modwt && array_ext == Extension::sym; }
  void forward_made() {
    array_ext = ext;
    array_layout = layout;
    forward_done = true;
  }
};

namespace {

const char* extension_name(Extension e) { return e == Extension::sym ? "sym" : "per"; }

void refresh_layout(wt2_rec* wt2, const char* function) {
  auto& s = *wt2->state;
  const int J = wt2->levels;
  const GridShape grid{wt2->rows, wt2->cols};
  if (s.method == Method2::dwt) {
    s.layout = decimated_layout(grid, s.bank.length(), s.ext, J);
  } else {
    const int scale = s.mirrored() ? 2 : 1;
    // rows * cols fits an int (wt2_init), so this cannot overflow.
    if (static_cast<long long>(grid.rows) * scale * grid.cols * scale * (3LL * J + 1) > INT_MAX)
      refuse("%s: %d levels of a %d x %d grid do not fit one coefficient array", function, J,
             wt2->rows, wt2->cols);
    s.layout = undecimated_layout({grid.rows * scale, grid.cols * scale}, J);
  }
  if (s.layout.total() > static_cast<std::size_t>(INT_MAX))
    refuse("%s: %d levels of a %d x %d grid do not fit one coefficient array", function, J,
           wt2->rows, wt2->cols);
  wt2->output_length = static_cast<int>(s.layout.total());
  if (!s.forward_done) {
    s.array_ext = s.ext;
    s.array_layout = s.layout;
  }
  std::snprintf(wt2->extension, sizeof wt2->extension, "%s", extension_name(s.ext));
}

korvane_wt2_state& expect_method(wt2_rec* wt2, Method2 m, const char* function) {
  if (wt2 == nullptr) refuse("%s: no transform record", function);
  auto& s = *wt2->state;
  if (s.method != m) refuse("%s: the transform record was made for method \"%s\"", function, wt2->method);
  return s;
}

// A new coefficient array the caller releases with free().
double* new_coefficients(const wt2_rec* wt2) {
  const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(wt2->output_length));
  auto* c = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (c == nullptr) throw std::bad_alloc();
  return c;
}

double* undecimated_forward(wt2_rec* wt2, Method2 m, Undecimated u, const double* grid,
                            const char* function) {
  auto& s = expect_method(wt2, m, function);
  double* coeffs = new_coefficients(wt2);
  try {
    if (s.mirrored()) {
      const auto e = mirror_grid(grid, {wt2->rows, wt2->cols});
      undecimated2_forward(u, e.data(), s.layout, s.undecimated, coeffs);
    } else {
      undecimated2_forward(u, grid, s.layout, s.undecimated, coeffs);
    }
  } catch (...) {
    std::free(coeffs);
    throw;
  }
  s.forward_made();
  return coeffs;
}

void undecimated_inverse(wt2_rec* wt2, Method2 m, Undecimated u, const double* coeffs, double* out,
                         const char* function) {
  auto& s = expect_method(wt2, m, function);
  if (!s.array_mirrored()) {
    undecimated2_inverse(u, coeffs, s.array_layout, s.undecimated, out);
    return;
  }
  // The mirrored grid comes back whole; its top-left quarter is the grid.
  const GridShape big = s.array_layout.shape(0);
  std::vector<double> e(big.size());
  undecimated2_inverse(u, coeffs, s.array_layout, s.undecimated, e.data());
  const std::size_t C = static_cast<std::size_t>(wt2->cols);
  for (std::size_t i = 0; i < static_cast<std::size_t>(wt2->rows); ++i)
    std::copy_n(e.data() + i * static_cast<std::size_t>(big.cols), C, out + i * C);
}

}  // namespace

extern "C" wt2_rec* wt2_init(const wave_rec* wave, const char* method, int rows, int cols, int J) {
  return c_entry("wt2_init", [&]() -> wt2_rec* {
    if (wave == nullptr) refuse("wt2_init: no wavelet");
    Method2 m;
    if (method == nullptr || !parse_method(method, m))
      refuse("wt2_init: method \"%.32s\" is not one of dwt, swt, modwt", method ? method : "");
    if (rows < 1 || cols < 1) refuse("wt2_init: the grid must have at least 1 x 1 values, got %d x %d", rows, cols);
    if (static_cast<long long>(rows) * cols > INT_MAX)
      refuse("wt2_init: a %d x %d grid has more values than an int counts", rows, cols);
    // As in one dimension, with the shorter side as the length.
    const int limit = wt_max_level(method, std::min(rows, cols));
    if (J < 1 || J > limit)
      refuse("wt2_init: %s of a %d x %d grid takes 1 to %d levels, got %d", method, rows, cols, limit, J);
    auto* wt2 = new wt2_rec{};
    wt2->rows = rows;
    wt2->cols = cols;
    wt2->levels = J;
    std::snprintf(wt2->wavelet, sizeof wt2->wavelet, "%s", wave->name);
    std::snprintf(wt2->method, sizeof wt2->method, "%s", method);
    wt2->state = new korvane_wt2_state(*wave, m);
    refresh_layout(wt2, "wt2_init");
    return wt2;
  });
}

extern "C" void setDWT2Extension(wt2_rec* wt2, const char* extension) {
  c_entry("setDWT2Extension", [&] {
    if (wt2 == nullptr) refuse("setDWT2Extension: no transform record");
    const std::string_view e = extension ? extension : "";
    Extension ext;
    if (e == "sym") ext = Extension::sym;
    else if (e == "per") ext = Extension::per;
    else refuse("setDWT2Extension: extension \"%.32s\" is not one of sym, per", extension ? extension : "");
    auto& s = *wt2->state;
    if (s.method == Method2::swt && ext != Extension::per)
      refuse("setDWT2Extension: swt is periodic; only \"per\" is available");
    s.ext = ext;
    refresh_layout(wt2, "setDWT2Extension");
  });
}

extern "C" double* dwt2(wt2_rec* wt2, const double* grid) {
  return c_entry("dwt2", [&] {
    auto& s = expect_method(wt2, Method2::dwt, "dwt2");
    double* coeffs = new_coefficients(wt2);
    try {
      dwt2_forward(grid, s.layout, s.bank, s.ext, coeffs);
    } catch (...) {
      std::free(coeffs);
      throw;
    }
    s.forward_made();
    return coeffs;
  });
}

extern "C" void idwt2(wt2_rec* wt2, const double* coeffs, double* out) {
  c_entry("idwt2", [&] {
    auto& s = expect_method(wt2, Method2::dwt, "idwt2");
    dwt2_inverse(coeffs, s.array_layout, s.bank, s.array_ext, out);
  });
}

extern "C" double* swt2(wt2_rec* wt2, const double* grid) {
  return c_entry("swt2", [&] { return undecimated_forward(wt2, Method2::swt, Undecimated::swt, grid, "swt2"); });
}

extern "C" void iswt2(wt2_rec* wt2, const double* coeffs, double* out) {
  c_entry("iswt2", [&] { undecimated_inverse(wt2, Method2::swt, Undecimated::swt, coeffs, out, "iswt2"); });
}

extern "C" double* modwt2(wt2_rec* wt2, const double* grid) {
  return c_entry("modwt2",
                 [&] { return undecimated_forward(wt2, Method2::modwt, Undecimated::modwt, grid, "modwt2"); });
}

extern "C" void imodwt2(wt2_rec* wt2, const double* coeffs, double* out) {
  c_entry("imodwt2",
          [&] { undecimated_inverse(wt2, Method2::modwt, Undecimated::modwt, coeffs, out, "imodwt2"); });
}

extern "C" double* getWT2Coeffs(wt2_rec* wt2, double* coeffs, int level, const char* kind, int* rows,
                                int* cols) {
  return c_entry("getWT2Coeffs", [&]() -> double* {
    if (wt2 == nullptr) refuse("getWT2Coeffs: no transform record");
    const std::string_view k = kind ? kind : "";
    Kind which;
    if (k == "A") which = Kind::A;
    else if (k == "H") which = Kind::H;
    else if (k == "V") which = Kind::V;
    else if (k == "D") which = Kind::D;
    else refuse("getWT2Coeffs: kind \"%.32s\" is not one of A, H, V, D", kind ? kind : "");
    const int J = wt2->levels;
    if (level < 1 || level > J) refuse("getWT2Coeffs: level %d is outside 1 to %d", level, J);
    if (which == Kind::A && level != J)
      refuse("getWT2Coeffs: the approximation \"A\" is kept at level %d only, got level %d", J, level);
    const auto& layout = wt2->state->array_layout;
    const GridShape shape = layout.shape(level);
    if (rows) *rows = shape.rows;
    if (cols) *cols = shape.cols;
    return coeffs + layout.offset(level, which);
  });
}

extern "C" void dispWT2Coeffs(const double* block, int rows, int cols) {
  for (int i = 0; i < rows; ++i) {
    const double* row = block + static_cast<std::size_t>(i) * static_cast<std::size_t>(std::max(cols, 0));
    for (int k = 0; k < cols; ++k) std::printf("%g ", row[k]);
    std::printf("\n");
  }
}

extern "C" void wt2_summary(const wt2_rec* wt2) {
  const auto& s = *wt2->state;
  const int J = wt2->levels;
  std::printf("Two-dimensional wavelet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", wt2->wavelet, s.bank.length());
  std::printf("  Method           %s\n", wt2->method);
  std::printf("  Extension        %s\n", wt2->extension);
  std::printf("  Grid             %d x %d\n", wt2->rows, wt2->cols);
  if (s.mirrored())
    std::printf("  Mirrored grid    %d x %d\n", s.layout.shape(0).rows, s.layout.shape(0).cols);
  std::printf("  Levels           %d\n", J);
  for (int j = J; j >= 1; --j) {
    const GridShape b = s.layout.shape(j);
    std::printf("  Level %-10d", j);
    if (j == J) std::printf(" A %d x %d,", b.rows, b.cols);
    std::printf(" H %d x %d, V %d x %d, D %d x %d\n", b.rows, b.cols, b.rows, b.cols, b.rows, b.cols);
  }
  std::printf("  Output length    %d\n", wt2->output_length);
}

extern "C" void wt2_free(wt2_rec* wt2) {
  if (wt2 == nullptr) return;
  delete wt2->state;
  delete wt2;
}

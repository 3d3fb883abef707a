// wt2_rec: the two-dimensional transform record and its C entry points.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <korvane/korvane.h>

#include "capi/capi_common.hpp"
#include "core/block_memory.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/transform_2d.hpp"

using namespace korvane::detail;

// Wraps a two-dimensional transform in a C record that holds settings but no coefficients. The
// forward calls allocate and return a new array that the caller owns, and the inverse calls take
// such an array back; both go through expect_method, so a record made for one method refuses the
// entry points of the others. getWT2Coeffs locates a block inside an array by the record's current
// settings, so array and record must belong together. publish refreshes the public fields after
// creation and after a change of extension.
struct korvane_wt2_state {
  Transform2D t;
};

namespace {

void publish(wt2_rec* wt2) {
  const Transform2D& t = wt2->state->t;
  wt2->rows = t.rows();
  wt2->cols = t.cols();
  wt2->levels = t.levels();
  wt2->output_length = t.output_length();
  set_text(wt2->wavelet, t.bank().name.c_str());
  set_text(wt2->method, name_of(t.method()));
  // name_of(extension) is meaningful for these two modes alone; for others the extension field is
  // left empty and the mode field carries the name.
  const bool c_word = t.mode() == Mode::symmetric || t.mode() == Mode::periodization;
  set_text(wt2->extension, c_word ? name_of(t.extension()) : "");
  set_text(wt2->mode, name_of(t.mode()));
}

Transform2D& record(wt2_rec* wt2, const char* function) {
  if (wt2 == nullptr) refuse_as(function, msg::no_record);
  return wt2->state->t;
}

Transform2D& expect_method(wt2_rec* wt2, Method m, const char* function) {
  Transform2D& t = record(wt2, function);
  if (t.method() != m) refuse_as(function, msg::wrong_method, name_of(t.method()));
  return t;
}

// A new coefficient array of the next forward transform, released with free().
double* forward(wt2_rec* wt2, Method m, const char* function, const double* grid) {
  return c_entry(function, static_cast<double*>(nullptr), [&]() -> double* {
    Transform2D& t = expect_method(wt2, m, function);
    // At least one element is requested, because an allocation of zero bytes may return null and
    // would then be taken for a failure.
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(t.output_length()));
    // Large arrays start on huge pages where the system offers them.
    auto* coeffs = static_cast<double*>(allocate_for_caller(n * sizeof(double)));
    // A failed allocation becomes an exception, so it leaves through c_entry like the other
    // failures in this call.
    if (coeffs == nullptr) throw std::bad_alloc();
    try {
      t.forward(grid, coeffs);
    } catch (...) {
      // coeffs is a raw pointer that nothing else would release, so it is freed before the
      // exception travels on.
      std::free(coeffs);
      throw;
    }
    return coeffs;
  });
}

// coeffs must hold output_length values laid out as the matching forward call wrote them; the
// array is read and stays the caller's.
void inverse(wt2_rec* wt2, Method m, const char* function, const double* coeffs, double* out) {
  c_entry(function, [&] { expect_method(wt2, m, function).inverse(coeffs, out); });
}

}  // namespace

extern "C" wt2_rec* wt2_init(const wave_rec* wave, const char* method, int rows, int cols, int J) {
  return c_entry("wt2_init", static_cast<wt2_rec*>(nullptr), [&]() -> wt2_rec* {
    if (wave == nullptr) refuse_as("wt2_init", msg::no_wavelet);
    const Method m = expect_method(keyword(method));
    auto* wt2 = new_record<wt2_rec>([&] { return new korvane_wt2_state{Transform2D(filter_bank_of(*wave), m, rows, cols, J)}; });
    publish(wt2);
    return wt2;
  });
}

extern "C" void setDWT2Extension(wt2_rec* wt2, const char* extension) {
  c_entry("setDWT2Extension", [&] {
    // The record is looked up before the keyword is parsed, so a null record is reported first.
    Transform2D& t = record(wt2, "setDWT2Extension");
    t.set_mode(expect_mode(keyword(extension)));
    publish(wt2);
  });
}

extern "C" double* dwt2(wt2_rec* wt2, const double* grid) { return forward(wt2, Method::dwt, "dwt2", grid); }
extern "C" double* swt2(wt2_rec* wt2, const double* grid) { return forward(wt2, Method::swt, "swt2", grid); }
extern "C" double* modwt2(wt2_rec* wt2, const double* grid) { return forward(wt2, Method::modwt, "modwt2", grid); }
extern "C" void idwt2(wt2_rec* wt2, const double* coeffs, double* out) {
  inverse(wt2, Method::dwt, "idwt2", coeffs, out);
}
extern "C" void iswt2(wt2_rec* wt2, const double* coeffs, double* out) {
  inverse(wt2, Method::swt, "iswt2", coeffs, out);
}
extern "C" void imodwt2(wt2_rec* wt2, const double* coeffs, double* out) {
  inverse(wt2, Method::modwt, "imodwt2", coeffs, out);
}

// The result points into coeffs and is not a separate allocation, so it must not be freed and is
// valid only as long as coeffs is.
extern "C" double* getWT2Coeffs(wt2_rec* wt2, double* coeffs, int level, const char* kind, int* rows,
                                int* cols) {
  return c_entry("getWT2Coeffs", static_cast<double*>(nullptr), [&]() -> double* {
    const Transform2D& t = record(wt2, "getWT2Coeffs");
    const Kind which = expect_kind(keyword(kind));
    GridShape shape;
    // block_offset gives the start of the block and also fills shape with its size.
    const std::size_t at = t.block_offset(level, which, shape);
    // Either size pointer may be null when the caller does not need that value.
    if (rows) *rows = shape.rows;
    if (cols) *cols = shape.cols;
    return coeffs + at;
  });
}

extern "C" void dispWT2Coeffs(const double* block, int rows, int cols) {
  for (int i = 0; i < rows; ++i) {
    // Rows lie one after another, so row i starts at i * cols: with 4 columns, row 2 starts at
    // element 8. A negative cols is taken as 0 to keep the conversion from wrapping.
    const double* row = block + static_cast<std::size_t>(i) * static_cast<std::size_t>(std::max(cols, 0));
    for (int k = 0; k < cols; ++k) std::printf("%g ", row[k]);
    std::printf("\n");
  }
}

extern "C" void wt2_summary(const wt2_rec* wt2) {
  if (wt2 == nullptr) return;
  const Transform2D& t = wt2->state->t;
  const int J = t.levels();
  std::printf("Two-dimensional wavelet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", t.bank().name.c_str(), t.bank().length());
  std::printf("  Method           %s\n", name_of(t.method()));
  const bool c_word = t.mode() == Mode::symmetric || t.mode() == Mode::periodization;
  std::printf("  Extension        %s\n", c_word ? name_of(t.extension()) : name_of(t.mode()));
  std::printf("  Grid             %d x %d\n", t.rows(), t.cols());
  if (t.mirrored())
    std::printf("  Mirrored grid    %d x %d\n", t.layout().shape(0).rows, t.layout().shape(0).cols);
  std::printf("  Levels           %d\n", J);
  for (int j = J; j >= 1; --j) {
    const GridShape b = t.layout().shape(j);
    std::printf("  Level %-10d", j);
    // The approximation exists at the deepest level alone. With J = 3 the level 3 line shows A, H,
    // V and D, and levels 2 and 1 show H, V and D.
    if (j == J) std::printf(" A %d x %d,", b.rows, b.cols);
    std::printf(" H %d x %d, V %d x %d, D %d x %d\n", b.rows, b.cols, b.rows, b.cols, b.rows, b.cols);
  }
  std::printf("  Output length    %d\n", t.output_length());
}

extern "C" void wt2_free(wt2_rec* wt2) {
  if (wt2 == nullptr) return;
  delete wt2->state;
  delete wt2;
}

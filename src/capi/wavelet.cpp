// wave_rec: a wavelet of the filter table, and its C entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <korvane/korvane.h>

#include "core/keywords.hpp"
#include "core/refusal.hpp"
#include "capi/capi_common.hpp"
#include "wavelets/filter_bank.hpp"

using namespace korvane::detail;

// The table entry the record was made from: the transforms take their
// filters from here, never from the public arrays.
struct korvane_wave_state {
  const WaveletEntry* entry;
};

namespace {

double* copy_taps(const double* taps, int n) {
  // Allocated with malloc to match the free in wave_free. A failure throws, so wave_init can clean
  // up in one place.
  auto* out = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, taps, sizeof(double) * static_cast<std::size_t>(n));
  return out;
}

void print_filter(const char* label, const double* taps, int n) {
  std::printf("  %-7s", label);
  // 17 significant digits are enough to read back exactly the same double.
  for (int i = 0; i < n; ++i) std::printf(" %.17g", taps[i]);
  std::printf("\n");
}

}  // namespace

extern "C" wave_rec* wave_init(const char* name) {
  return c_entry("wave_init", static_cast<wave_rec*>(nullptr), [&]() -> wave_rec* {
    const WaveletEntry& e = find_wavelet(name ? name : "(null)");
    // calloc zeroes every pointer, which lets wave_free take a record that is only partly filled.
    auto* w = static_cast<wave_rec*>(std::calloc(1, sizeof(wave_rec)));
    if (w == nullptr) throw std::bad_alloc();
    try {
      std::snprintf(w->name, sizeof w->name, "%s", e.name);
      std::snprintf(w->family, sizeof w->family, "%s", e.family);
      w->orthogonal = e.orthogonal ? 1 : 0;
      w->vanishing_moments = e.vanishing_moments;
      w->filter_length = e.length;
      w->dec_lo_length = w->dec_hi_length = w->rec_lo_length = w->rec_hi_length = e.length;
      w->dec_lo = copy_taps(e.dec_lo, e.length);
      w->dec_hi = copy_taps(e.dec_hi, e.length);
      w->rec_lo = copy_taps(e.rec_lo, e.length);
      w->rec_hi = copy_taps(e.rec_hi, e.length);
      w->state = new korvane_wave_state{&e};
    } catch (...) {
      // If, say, the third copy_taps throws, the first two arrays are freed and the pointers still
      // null are ignored; the exception then goes on to c_entry.
      wave_free(w);
      throw;
    }
    return w;
  });
}

extern "C" void wave_summary(const wave_rec* w) {
  if (w == nullptr) return;
  std::printf("Wavelet %s\n", w->name);
  std::printf("  Family            %s (%s)\n", w->family, w->orthogonal ? "orthogonal" : "biorthogonal");
  // A negative number marks a wavelet without this figure, and the line is left out.
  if (w->vanishing_moments >= 0) std::printf("  Vanishing moments %d\n", w->vanishing_moments);
  std::printf("  Filter length     %d\n", w->filter_length);
  print_filter("dec_lo", w->dec_lo, w->dec_lo_length);
  print_filter("dec_hi", w->dec_hi, w->dec_hi_length);
  print_filter("rec_lo", w->rec_lo, w->rec_lo_length);
  print_filter("rec_hi", w->rec_hi, w->rec_hi_length);
}

extern "C" void wave_free(wave_rec* w) {
  if (w == nullptr) return;
  std::free(w->dec_lo);
  std::free(w->dec_hi);
  std::free(w->rec_lo);
  std::free(w->rec_hi);
  // The state comes from new, so it needs delete, while the arrays and the record come from malloc
  // and calloc. The table entry it points to is not freed.
  delete w->state;
  std::free(w);
}

// The filters a transform record copies: the table entry of the record.
namespace korvane::detail {
// Reads w.state without a test, so the record must come from wave_init.
FilterBank filter_bank_of(const wave_rec& w) { return FilterBank(*w.state->entry); }
}  // namespace korvane::detail

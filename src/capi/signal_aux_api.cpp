// The C interface of the numerical helpers: statistics, coefficient access,
// single-branch reconstruction, autocovariance, the signal reader and the
// finiteness check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <korvane/signal_aux.h>

#include "capi/capi_common.hpp"
#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "io/signal_text.hpp"
#include "stats/autocovariance.hpp"
#include "stats/branch_reconstruction.hpp"
#include "stats/statistics.hpp"
#include "transforms/transform_1d.hpp"

using namespace korvane::detail;

// ---- statistics ------------------------------------------------------------------

extern "C" int compare_double(const void* a, const void* b) { return korvane::detail::compare_double(a, b); }
extern "C" double mean(const double* x, int N) { return korvane::detail::mean(x, N); }
extern "C" double var(const double* x, int N) { return korvane::detail::var(x, N); }
// The array is passed without const, unlike in mean and var, so a caller that still needs x in its
// present order should pass a copy; the same holds for mad.
extern "C" double median(double* x, int N) { return korvane::detail::median(x, N); }
extern "C" double mad(double* x, int N) { return korvane::detail::mad(x, N); }
extern "C" int minindex(const double* x, int N) { return korvane::detail::minindex(x, N); }
// An N of zero or less counts as finite and returns 1 without reading x, so a null x is acceptable
// for an empty series. The || binds tighter than the conditional operator, so both tests together
// choose between 1 and 0.
extern "C" int korvane_all_finite(const double* x, int N) {
  return N <= 0 || korvane::detail::all_finite(x, N) ? 1 : 0;
}

// ---- coefficient access --------------------------------------------------------------

namespace {

// The blocks a coefficient-access call reads: those of the private
// transform of a record wt_init made; for a record a caller filled by hand
// (no private state), its levels, level_lengths and coefficients.
struct Blocks {
  int J;
  // Holds J + 1 entries with the approximation block first, which is why getDWTAppx reads entry 0.
  // The view borrows the record's storage and is valid only while the record is.
  std::span<const int> lengths;
  const double* coefficients;
};

// The private transform takes precedence: where it exists, the public fields are not consulted, so
// a caller's edits to them have no effect on the coefficients read.
Blocks blocks_of(const wt_rec* wt, const char* function) {
  if (wt == nullptr) refuse_as(function, msg::no_record);
  if (const Transform1D* t = transform_of(wt)) return {t->levels(), t->lengths(), t->coefficients().data()};
  const int J = wt->levels;
  // J levels need J + 1 lengths, one for the approximation and one for each detail block, so J = 3
  // gives a view of 4. A negative J gives a size of 0, since converting it straight to size_t
  // would produce a huge length.
  return {J, {wt->level_lengths, J >= 0 ? static_cast<std::size_t>(J) + 1 : 0}, wt->coefficients};
}

}  // namespace

// N may be smaller than the block, in which case its first N values are copied; a larger N is
// refused before appx is written.
extern "C" void getDWTAppx(const wt_rec* wt, double* appx, int N) {
  c_entry("getDWTAppx", [&] {
    const Blocks b = blocks_of(wt, "getDWTAppx");
    const int n = b.lengths[0];
    if (N > n) refuse_as("getDWTAppx", msg::approximation_count, n, N);
    if (N > 0) std::copy_n(b.coefficients, N, appx);
  });
}

// Copies the first N values of one detail block, with the same rule for N as getDWTAppx.
extern "C" void getDWTDetail(const wt_rec* wt, double* detail, int N, int level) {
  c_entry("getDWTDetail", [&] {
    const Blocks b = blocks_of(wt, "getDWTDetail");
    // The level is checked before it is turned into an index into lengths. With J = 0 no level
    // passes, because a record without levels has no detail block.
    if (level > b.J || level < 1) refuse(msg::decomposition_levels, b.J);
    const int n = b.lengths[static_cast<std::size_t>(block_of_level(b.J, level))];
    if (N > n) refuse_as("getDWTDetail", msg::detail_count, level, n, N);
    // Block lengths differ from level to level, so the start of the block is worked out from
    // lengths, not as a multiple of n.
    if (N > 0) std::copy_n(b.coefficients + detail_offset_by_level(b.lengths, b.J, level), N, detail);
  });
}

// ---- single-branch reconstruction ------------------------------------------------------

extern "C" void getDWTRecCoeff(const double* coeff, const int* length, const char* ctype, const char* ext,
                               int level, int J, const double* lpr, const double* hpr, int lf, int siglength,
                               double* out) {
  // Everything comes from the arguments and no record is involved. The extension is parsed before
  // the branch name, so when both are wrong the extension is the one reported.
  c_entry("getDWTRecCoeff", [&] {
    const auto e = parse_extension(keyword(ext));
    if (!e) refuse(msg::extension_per_sym);
    const Branch b = expect_branch(keyword(ctype));
    const std::span<const int> lengths(length, J >= 0 ? static_cast<std::size_t>(J) + 1 : 0);
    // A negative filter length becomes an empty filter, where a direct conversion to size_t would
    // wrap to a huge count. Both lpr and hpr must hold lf values.
    const auto taps = static_cast<std::size_t>(lf > 0 ? lf : 0);
    branch_reconstruct(coeff, lengths, b, *e, level, J, {lpr, taps}, {hpr, taps}, siglength, out);
  });
}

// ---- autocovariance and autocorrelation ---------------------------------------------------

namespace {

// Lags actually computed for a request of M: none for a negative M, and at
// most N. A request beyond N is announced and then served with N lags.
int effective_count(int M, int N) {
  if (M < 0) return 0;
  // With N = 100 and M = 150 the result is 100, meaning lags 0 to 99; that last lag is the N - 1
  // of the printed text.
  if (M > N) {
    std::printf(
        "\n Lag is greater than the length N of the input vector. It is automatically set to "
        "length N - 1.\n");
    std::printf("\n The Output Vector only contains N calculated values.");
    return N;
  }
  return M;
}

}  // namespace

// The function returns nothing, so the printed notice is the one sign that fewer than M values
// were computed. The caller must not read acov beyond the first N entries after such a request.
extern "C" void autocovar(const double* x, int N, double* acov, int M) {
  autocovariance(x, N, acov, effective_count(M, N));
}

extern "C" void autocorr(const double* x, int N, double* acorr, int M) {
  autocorrelation(x, N, acorr, effective_count(M, N));
}

// ---- signal files ---------------------------------------------------------------------------

extern "C" signal_read_result read_signal_stream(FILE* stream, double* values, int capacity) {
  // The stream stays open here; closing it is left to the caller.
  return read_signal_values(stream, values, capacity);
}

// On success *values is an array from malloc that the caller releases with free(). On any other
// outcome it is null. Passing a null values pointer still reads and checks the file and reports
// the count, but hands over no array.
extern "C" signal_read_result read_signal(const char* path, double** values) {
  // This initial result is also the answer for a null path and for a failed fopen.
  signal_read_result r = {SIGNAL_READ_CANNOT_OPEN, 0, 0};
  if (values) *values = nullptr;
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (f == nullptr) return r;
  std::vector<double> read;
  // An exception must neither cross into C code nor skip the fclose below. Whatever is thrown is
  // reported as lack of memory, with the number of values stored up to then.
  try {
    r = read_all_signal_values(f, read);
  } catch (...) {
    r = {SIGNAL_READ_NO_MEMORY, static_cast<int>(read.size()), 0};
  }
  std::fclose(f);
  // No caller's limit applies when a whole file is read, so the capacity is reported as equal to
  // the count.
  r.capacity = r.count;
  if (r.kind != SIGNAL_READ_VALUES || values == nullptr) return r;
  // The vector frees its storage on return, so the values move to a malloc block that a C caller
  // can release.
  auto* out = static_cast<double*>(std::malloc(read.size() * sizeof(double)));
  if (out == nullptr) return {SIGNAL_READ_NO_MEMORY, r.count, r.count};
  std::memcpy(out, read.data(), read.size() * sizeof(double));
  *values = out;
  return r;
}

// Returns what fprintf returns, or 0 without printing when the read succeeded.
extern "C" int print_signal_refusal(FILE* out, const char* path, const signal_read_result* r) {
  switch (r->kind) {
    case SIGNAL_READ_NOT_A_NUMBER:
      // count is the number of good values before the bad one, so after 4 good values the message
      // names value 5.
      return std::fprintf(out, "%s: value %d is not a number\n", path, r->count + 1);
    case SIGNAL_READ_TOO_MANY:
      return std::fprintf(out, "%s: holds more than %d values\n", path, r->capacity);
    case SIGNAL_READ_NO_VALUES:
      return std::fprintf(out, "%s: holds no values\n", path);
    case SIGNAL_READ_CANNOT_OPEN:
      return std::fprintf(out, "%s: cannot be opened\n", path);
    case SIGNAL_READ_NO_MEMORY:
      return std::fprintf(out, "%s: out of memory after %d values\n", path, r->count);
    case SIGNAL_READ_VALUES:
      break;
  }
  return 0;
}

// getDWTRecCoeff: the share of the signal that one branch of a decimated
// decomposition carries, rebuilt pass by pass up to the signal's length.
//
// A branch of level L takes L passes, from level L down to level 1. Pass p
// reads the level-p sequence, whose length is entry J - p + 1 of the
// level-length vector (entry 0, the equal length of the approximation block,
// for the first pass of "appx"), and keeps at least as many values as the
// next pass reads; surplus values are ignored. The first pass of "det" uses
// the high-pass filter, every other pass the low-pass one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernels/branch_passes.hpp"
#include "core/process_exit.hpp"
#include <korvane/signal_aux.h>

using namespace signal_aux::detail;

namespace {

enum class Ext { per, sym };

// Input length of pass number `pass` (0 for the first, which works on level
// L; pass k works on level L - k).
int pass_input(const int* length, bool appx, int level, int J, int pass) {
  return appx && pass == 0 ? length[0] : length[J - (level - pass) + 1];
}

struct Storage {
  std::size_t work = 0;      // values W must hold
  std::size_t filtered = 0;  // values Y must hold
};

// W holds N + 1 values and Y 2m + 2lf - 1 ("per") or 2m + 2lf - 2 ("sym"),
// m the level-1 length, unless a block or a pass's yield is longer: a signal
// shorter than the filter has symmetric blocks longer than the signal.
Storage storage_for(const int* length, bool appx, Ext ext, int level, int J, int lf, int N) {
  const int h = lf / 2;
  long long work = static_cast<long long>(N) + 1;
  long long filtered = 2LL * length[J] + 2LL * lf - (ext == Ext::per ? 1 : 2);
  for (int pass = 0; pass < level; ++pass) {
    const int n = pass_input(length, appx, level, J, pass);
    const long long written = ext == Ext::per ? periodic_written(n, h) : symmetric_written(n);
    const long long kept = ext == Ext::per ? periodic_kept(n) : symmetric_kept(n, lf);
    work = std::max({work, static_cast<long long>(n), kept});
    filtered = std::max(filtered, written);
  }
  return {static_cast<std::size_t>(std::max(work, 0LL)),
          static_cast<std::size_t>(std::max(filtered, 0LL))};
}

}  // namespace

extern "C" void getDWTRecCoeff(const double* coeff, const int* length, const char* ctype,
                               const char* ext, int level, int J, const double* lpr,
                               const double* hpr, int lf, int siglength, double* out) {
  Ext extension;
  if (std::strcmp(ext, "per") == 0)
    extension = Ext::per;
  else if (std::strcmp(ext, "sym") == 0)
    extension = Ext::sym;
  else
    stop("Signal extension can be either per or sym");

  // Any text other than "appx" and "det" takes its lengths like "det" and
  // the low-pass filter on every pass like "appx".
  const bool appx = std::strcmp(ctype, "appx") == 0;
  const bool det = std::strcmp(ctype, "det") == 0;
  if (appx && level < J)
    stop("getDWTRecCoeff: the approximation branch spans all %d levels; level %d was given\n", J,
         level);

  const int h = lf / 2;
  if (extension == Ext::per) {
    // The periodic pass wraps each index once, which reaches a value of the
    // sequence only when it holds at least h - 1 values.
    for (int pass = 0; pass < level; ++pass) {
      const int n = pass_input(length, appx, level, J, pass);
      if (n < h - 1)
        stop("getDWTRecCoeff: a periodic pass on %d values needs at least %d with %d filter "
             "taps\n",
             n, h - 1, lf);
    }
  }

  guarded("getDWTRecCoeff", [&] {
    const Storage storage = storage_for(length, appx, extension, level, J, lf, siglength);
    std::vector<double> W(storage.work), Y(storage.filtered);
    const int n0 = level >= 1 ? pass_input(length, appx, level, J, 0) : 0;
    if (n0 > 0) std::copy_n(coeff, n0, W.begin());
    for (int pass = 0; pass < level; ++pass) {
      const int n = pass_input(length, appx, level, J, pass);
      const double* f = det && pass == 0 ? hpr : lpr;
      int first, kept;
      if (extension == Ext::per) {
        periodic_pass(W.data(), n, f, h, Y.data());
        first = periodic_first_kept(h);
        kept = periodic_kept(n);
      } else {
        symmetric_pass(W.data(), n, f, h, Y.data());
        first = symmetric_first_kept(lf);
        kept = symmetric_kept(n, lf);
      }
      if (kept > 0) std::copy_n(Y.begin() + first, kept, W.begin());
    }
    if (siglength > 0) std::copy_n(W.begin(), siglength, out);
  });
}

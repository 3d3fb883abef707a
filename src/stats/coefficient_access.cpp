// getDWTAppx, getDWTDetail: copies of one block of a decimated transform's
// coefficient vector [A_J, D_J, ..., D_1]. The count is the caller's; the
// only check is the level of a detail block.
#include <algorithm>

#include "core/process_exit.hpp"
#include <korvane/signal_aux.h>

using signal_aux::detail::stop;

extern "C" void getDWTAppx(const wt_rec* wt, double* appx, int N) {
  if (N > 0) std::copy_n(wt->coefficients, N, appx);
}

extern "C" void getDWTDetail(const wt_rec* wt, double* detail, int N, int level) {
  const int J = wt->levels;
  if (level > J || level < 1) stop("The decomposition only has 1,..,%d levels", J);
  // Level `level` follows the approximation block and the blocks of the
  // levels J .. level + 1, which are entries 1 .. J - level.
  long long start = wt->level_lengths[0];
  for (int k = 1; k <= J - level; ++k) start += wt->level_lengths[k];
  if (N > 0) std::copy_n(wt->coefficients + start, N, detail);
}

#include "stats/branch_reconstruction.hpp"

#include <algorithm>
#include <vector>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "kernels/conv_kernels.hpp"

namespace korvane::detail {
namespace {

// Input length of pass number `pass` (0 for the first, which works on level
// L; pass k works on level L - k).
int pass_input(std::span<const int> length, bool appx, int level, int J, int pass) {
  return appx && pass == 0 ? length[0] : length[static_cast<std::size_t>(block_of_level(J, level - pass))];
}

}  // namespace

void branch_reconstruct(const double* coeff, std::span<const int> lengths, Branch branch, Extension ext, int level,
                        int J, std::span<const double> lo, std::span<const double> hi, int N, double* out) {
  const bool appx = branch == Branch::appx;
  if (level < 1 || level > J) refuse(msg::level_outside, level, J);
  if (appx && level < J) refuse(msg::branch_spans_all, J, level);
  const int lf = static_cast<int>(lo.size());
  const int h = lf / 2;
  if (ext == Extension::per) {
    // The periodic pass reaches a value of the sequence through one wrap
    // only when it holds at least h - 1 values.
    for (int pass = 0; pass < level; ++pass) {
      const int n = pass_input(lengths, appx, level, J, pass);
      if (n < h - 1) refuse(msg::periodic_pass_short, n, h - 1, lf);
    }
  }

  // W holds the sequence of the current level; a pass writes what it keeps
  // (idwt_output_length values) to the front of W, where the next pass reads
  // its first n. W is as long as the longest block, the longest yield and N.
  long long room = static_cast<long long>(N);
  for (int pass = 0; pass < level; ++pass) {
    const int n = pass_input(lengths, appx, level, J, pass);
    room = std::max({room, static_cast<long long>(n), static_cast<long long>(idwt_output_length(n, lf, ext))});
  }
  std::vector<double> W(static_cast<std::size_t>(std::max(room, 0LL)) + 1), Y(W.size()), scratch;
  const int n0 = pass_input(lengths, appx, level, J, 0);
  if (n0 > 0) std::copy_n(coeff, n0, W.begin());
  for (int pass = 0; pass < level; ++pass) {
    const int n = pass_input(lengths, appx, level, J, pass);
    if (n < 1) continue;
    const std::span<const double> f = branch == Branch::det && pass == 0 ? hi : lo;
    const int kept = idwt_output_length(n, lf, ext);
    if (kept <= 0) continue;
    idwt_step(std::span<const double>(W).first(static_cast<std::size_t>(n)), {}, f, {}, ext,
              std::span<double>(Y).first(static_cast<std::size_t>(kept)), scratch);
    std::copy_n(Y.begin(), kept, W.begin());
  }
  if (N > 0) std::copy_n(W.begin(), N, out);
}

}  // namespace korvane::detail

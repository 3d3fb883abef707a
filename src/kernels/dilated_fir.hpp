// Dilated FIR filtering of a contiguous stretch of a sequence: the inner
// sums of circular_analysis and circular_synthesis without the wrap-around,
// for callers that keep the history a filter needs in front of the values
// (the stream denoiser). The sums run over the taps in the same order as the
// circular kernels, so both give the same doubles from the same inputs.
#pragma once

#include <span>

namespace korvane::detail {

// out0[t] = sum_{m < L} f0[L-1-m] x[t + D m], out1[t] likewise with f1, for
// t < n; x holds n + D (L - 1) values. out1 may be null (one filter).
void dilated_analysis(const double* x, std::span<const double> f0, std::span<const double> f1,
                      int D, int n, double* out0, double* out1);

// out[t] = sum_{m < L} (f0[L-1-m] x0[t + D m] + f1[L-1-m] x1[t + D m]), for t < n.
void dilated_synthesis(const double* x0, std::span<const double> f0, const double* x1,
                       std::span<const double> f1, int D, int n, double* out);

}  // namespace korvane::detail

// The two filtering passes of single-branch reconstruction. A pass takes one
// level's sequence a (n values) and one reconstruction filter f, of which the
// taps 0 .. 2h - 1 take part, and filters the sequence that follows each value
// of a with a zero without ever building it: even taps feed even outputs and
// odd taps odd outputs,
//
//   y[2l]     = f[0] a[l] + f[2] a[l-1] + ... + f[2h-2] a[l-h+1]
//   y[2l + 1] = f[1] a[l] + f[3] a[l-1] + ... + f[2h-1] a[l-h+1]
//
// summed in exactly that order from zero. The passes know nothing of
// selectors, level-length vectors or printing.
#pragma once

namespace signal_aux::detail {

// Periodic: l = 0 .. n + h - 2, a[d] read as a[d + n] for d < 0 and as
// a[d - n] for d >= n (one wrap, so n >= h - 1 is required). Writes
// y[0 .. 2(n + h - 1) - 1]; one period of the result, 2n values, starts at
// y[periodic_first_kept(h)].
void periodic_pass(const double* a, int n, const double* f, int h, double* y);
inline int periodic_first_kept(int h) { return h - 1; }
inline int periodic_written(int n, int h) { return 2 * (n + h - 1); }
inline int periodic_kept(int n) { return 2 * n; }

// Symmetric: l = 0 .. n - 1, values before a[0] count as zero (the sums for
// l < h - 1 stop at a[0]). Writes y[0 .. 2n - 1]; the 2n - lf + 2 values kept
// start at y[symmetric_first_kept(lf)].
void symmetric_pass(const double* a, int n, const double* f, int h, double* y);
inline int symmetric_first_kept(int lf) { return lf - 2; }
inline int symmetric_written(int n) { return 2 * n; }
inline int symmetric_kept(int n, int lf) { return 2 * n - lf + 2; }

}  // namespace signal_aux::detail

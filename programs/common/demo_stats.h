/*
 * demo_stats.h - how far a signal lies from a reference: root-mean-square
 * error and sample correlation coefficient, as the denoising demonstrations
 * report them.
 */
#ifndef KORVANE_DEMO_STATS_H
#define KORVANE_DEMO_STATS_H

#ifdef __cplusplus
extern "C" {
#endif

/* sqrt(S / N), S the sum of (a[i] - b[i])^2 accumulated in index order. */
double rmse(int N, const double *a, const double *b);

/* Sample correlation coefficient: means from index-order sums, then
 * sxy / sqrt(sxx * syy) from a second pass. NaN for a constant signal. */
double corrcoef(int N, const double *a, const double *b);

#ifdef __cplusplus
}
#endif

#endif

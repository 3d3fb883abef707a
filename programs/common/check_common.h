/*
 * check_common.h - helpers shared by the transform check programs.
 */
#ifndef KORVANE_CHECK_COMMON_H
#define KORVANE_CHECK_COMMON_H

#ifdef __cplusplus
extern "C" {
#endif

/* The largest absolute value among a[0 .. n-1]; 0.0 for n <= 0. A NaN
 * entry makes the result NaN: an error that is not a number must not read
 * as a perfect reconstruction. */
double absmax(const double *a, int n);

/* A pseudo-random whole number from 1 to 100: rand() % 100 + 1. */
double generate_rnd(void);

#ifdef __cplusplus
}
#endif

#endif

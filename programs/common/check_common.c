/*
 * Finds the largest magnitude in an array and draws values from rand().
 */
#include "check_common.h"

#include <math.h>
#include <stdlib.h>

double absmax(const double *a, int n) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
        /* NaN fails every >= comparison, so without this test it would be skipped. */
        if (isnan(a[i])) return fabs(a[i]);
        if (fabs(a[i]) >= m) m = fabs(a[i]);
    }
    return m;
}

double generate_rnd(void) {
    return (double)(rand() % 100 + 1);
}

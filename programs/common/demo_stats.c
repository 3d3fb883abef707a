/*
 * Compares two signals of length N by keeping running sums, without extra storage.
 */
#include "demo_stats.h"

#include <math.h>

double rmse(int N, const double *a, const double *b) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) {
        double d = a[i] - b[i];
        s += d * d;
    }
    /* With N = 0 this is 0.0 / 0.0, hence NaN. */
    return sqrt(s / (double)N);
}

double corrcoef(int N, const double *a, const double *b) {
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < N; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= N;
    mb /= N;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int i = 0; i < N; ++i) {
        double da = a[i] - ma, db = b[i] - mb;
        sxy += da * db;
        sxx += da * da;
        syy += db * db;
    }
    /* Dividing each sum by N is unnecessary, as the factor cancels. */
    return sxy / sqrt(sxx * syy);
}

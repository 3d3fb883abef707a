/* Wavelet packet round trip: dwpt and idwpt of the ramp 1, 2, ..., 811 with
 * db4, 4 levels, periodic extension and the log-energy cost; prints the
 * summary and the largest relative reconstruction error. */
#include <stdio.h>
#include <stdlib.h>

#include "check_common.h"
#include <korvane/korvane.h>

int main(void) {
    enum { N = 811, J = 4 };

    wave_rec *obj = wave_init("db4");
    double *inp = (double *)malloc(sizeof(double) * N);
    double *out = (double *)malloc(sizeof(double) * N);
    double *err = (double *)malloc(sizeof(double) * N);
    for (int i = 1; i <= N; ++i) inp[i - 1] = (double)i;

    wpt_rec *wt = wpt_init(obj, N, J);
    setDWPTExtension(wt, "per");
    setDWPTEntropy(wt, "logenergy", 0.0);

    dwpt(wt, inp);
    idwpt(wt, out);
    for (int i = 0; i < N; ++i) err[i] = (inp[i] - out[i]) / inp[i];

    wpt_summary(wt);
    printf("\n MAX %g \n", absmax(err, wt->signal_length));

    free(inp);
    free(out);
    free(err);
    wave_free(obj);
    wpt_free(wt);
    return 0;
}

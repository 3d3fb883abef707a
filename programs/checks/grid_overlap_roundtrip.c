/* Two-dimensional maximal-overlap transform round trip: modwt2 and imodwt2
 * of a 51 x 40 grid of pseudo-random whole numbers (unseeded: the same grid
 * on every run) with db2, 2 levels; fetches the approximation of level 2
 * without printing it. */
#include <stdio.h>
#include <stdlib.h>

#include "check_common.h"
#include <korvane/korvane.h>

int main(void) {
    enum { ROWS = 51, COLS = 40, J = 2 };
    int ir, ic;

    wave_rec *obj = wave_init("db2");

    double *inp = (double *)calloc(ROWS * COLS, sizeof(double));
    double *oup = (double *)calloc(ROWS * COLS, sizeof(double));
    double *diff = (double *)calloc(ROWS * COLS, sizeof(double));

    wt2_rec *wt = wt2_init(obj, "modwt", ROWS, COLS, J);

    for (int i = 0; i < ROWS; ++i) {
        for (int k = 0; k < COLS; ++k) {
            inp[i * COLS + k] = generate_rnd();
            oup[i * COLS + k] = 0.0;
        }
    }

    double *wavecoeffs = modwt2(wt, inp);

    getWT2Coeffs(wt, wavecoeffs, J, "A", &ir, &ic);

    imodwt2(wt, wavecoeffs, oup);

    for (int i = 0; i < ROWS * COLS; ++i) diff[i] = oup[i] - inp[i];
    double m = absmax(diff, ROWS * COLS);

    wt2_summary(wt);
    printf("Abs Max %g \n", m);

    wave_free(obj);
    wt2_free(wt);
    free(inp);
    free(wavecoeffs);
    free(oup);
    free(diff);
    return 0;
}

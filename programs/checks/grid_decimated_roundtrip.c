/* Two-dimensional decimated transform round trip: dwt2 and idwt2 of a
 * 32 x 30 grid of pseudo-random whole numbers (seeded with the clock) with
 * db2, 3 levels; prints the diagonal detail of level 1. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "check_common.h"
#include <korvane/korvane.h>

int main(void) {
    enum { ROWS = 32, COLS = 30, J = 3 };
    int ir, ic;

    wave_rec *obj = wave_init("db2");
    srand((unsigned int)time(NULL));

    double *inp = (double *)calloc(ROWS * COLS, sizeof(double));
    double *oup = (double *)calloc(ROWS * COLS, sizeof(double));
    double *diff = (double *)calloc(ROWS * COLS, sizeof(double));

    wt2_rec *wt = wt2_init(obj, "dwt", ROWS, COLS, J);

    for (int i = 0; i < ROWS; ++i) {
        for (int k = 0; k < COLS; ++k) {
            inp[i * COLS + k] = generate_rnd();
            oup[i * COLS + k] = 0.0;
        }
    }

    double *wavecoeffs = dwt2(wt, inp);

    double *block = getWT2Coeffs(wt, wavecoeffs, 1, "D", &ir, &ic);
    dispWT2Coeffs(block, ir, ic);

    idwt2(wt, wavecoeffs, oup);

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

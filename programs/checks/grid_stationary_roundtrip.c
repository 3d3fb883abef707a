/* Two-dimensional stationary transform round trip: swt2 and iswt2 of a
 * 64 x 48 grid of pseudo-random whole numbers (unseeded: the same grid on
 * every run) with bior3.1, 2 levels; prints the approximation of level 2. */
#include <stdio.h>
#include <stdlib.h>

#include "check_common.h"
#include <korvane/korvane.h>

int main(void) {
    enum { ROWS = 64, COLS = 48, J = 2 };
    int ir, ic;

    wave_rec *obj = wave_init("bior3.1");

    double *inp = (double *)calloc(ROWS * COLS, sizeof(double));
    double *oup = (double *)calloc(ROWS * COLS, sizeof(double));
    double *diff = (double *)calloc(ROWS * COLS, sizeof(double));

    wt2_rec *wt = wt2_init(obj, "swt", ROWS, COLS, J);

    for (int i = 0; i < ROWS; ++i) {
        for (int k = 0; k < COLS; ++k) {
            inp[i * COLS + k] = generate_rnd();
            oup[i * COLS + k] = 0.0;
        }
    }

    double *wavecoeffs = swt2(wt, inp);

    double *block = getWT2Coeffs(wt, wavecoeffs, J, "A", &ir, &ic);
    dispWT2Coeffs(block, ir, ic);

    iswt2(wt, wavecoeffs, oup);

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

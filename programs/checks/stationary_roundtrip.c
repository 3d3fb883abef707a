/* Stationary transform round trip: swt and iswt of the first 256 samples of
 * "signal.txt" with bior3.5, 1 level. */
#include <stdio.h>
#include <stdlib.h>

#include "check_common.h"
#include <korvane/korvane.h>
#include "signal_file.h"

int main(void) {
    enum { N = 256, J = 1, CAPACITY = 1200 };
    /* Static storage keeps these 1200 doubles, 9600 bytes, off the stack. The file may hold more
       samples than the 256 in use, so it is read here first and only the first N are copied to
       inp. */
    static double scratch[CAPACITY];

    wave_rec *obj = wave_init("bior3.5");
    int count = read_signal_file("signal.txt", scratch, CAPACITY);
    require_signal_values("signal.txt", count, N);

    double *inp = (double *)malloc(sizeof(double) * N);
    double *out = (double *)malloc(sizeof(double) * N);
    double *diff = (double *)malloc(sizeof(double) * N);
    for (int i = 0; i < N; ++i) inp[i] = scratch[i];

    wt_rec *wt = wt_init(obj, "swt", N, J);
    setWTConv(wt, "direct");

    swt(wt, inp);
    for (int i = 0; i < wt->output_length; ++i) printf("%g ", wt->coefficients[i]);

    /* Takes no coefficients as an argument: it works from those swt left in wt, so swt must run
       first on the same object. */
    iswt(wt, out);
    for (int i = 0; i < wt->signal_length; ++i) diff[i] = out[i] - inp[i];
    printf("\n MAX %g \n", absmax(diff, wt->signal_length));
    wt_summary(wt);

    wave_free(obj);
    wt_free(wt);
    free(inp);
    free(out);
    free(diff);
    return 0;
}

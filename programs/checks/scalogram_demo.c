/* Continuous transform of the NINO3 sea surface temperature series
 * ("sst_nino3.dat", 504 quarterly values): Morlet wavelet (omega0 = 6), four
 * sub-scales per octave over eleven octaves from the sampling interval, the
 * power at the middle of the series, and the reconstruction from icwt. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <korvane/korvane.h>
#include "signal_file.h"

/* Runs a series through cwt and icwt and prints how much survives. The samples go from the scratch
   array into inp, and the record wt then carries everything between the calls: the scales are set
   on it before cwt, the tables read its coefficients, and icwt rebuilds oup from it alone. The
   closing figures compare oup with inp. */
int main(void) {
    enum { N = 504, CAPACITY = 1200, SUBSCALES = 4 };
    static double scratch[CAPACITY];
    const char *wave = "morlet";
    const double param = 6.0;
    const double dt = 0.25;
    const double dj = 1.0 / SUBSCALES;
    /* Counts scales, not octaves: 11 * 4 = 44. It shares SUBSCALES with dj, so changing that
       constant keeps the eleven-octave span. */
    const int J = 11 * SUBSCALES;
    const double s0 = dt;
    const int power = 2;

    int count = read_signal_file("sst_nino3.dat", scratch, CAPACITY);
    require_signal_values("sst_nino3.dat", count, N);

    cwt_rec *wt = cwt_init(wave, param, N, dt, J);
    double *inp = (double *)malloc(sizeof(double) * N);
    double *oup = (double *)malloc(sizeof(double) * N);
    for (int i = 0; i < N; ++i) inp[i] = scratch[i];

    setCWTScales(wt, s0, dj, "pow", power);
    cwt(wt, inp);

    printf("\n MEAN %g \n", wt->signal_mean);

    double mn = 0.0;
    for (int i = 0; i < N; ++i) {
        /* Coefficients are interleaved real and imaginary parts. Only the first N pairs are read,
           so this mean covers scale 0 alone. */
        double re = wt->coefficients[2 * i], im = wt->coefficients[2 * i + 1];
        mn += sqrt(re * re + im * im);
    }

    cwt_summary(wt);
    printf("\n abs mean %g \n", mn / N);

    printf("\n\n");
    printf("Let CWT w = w(j, n/2 - 1) where n = %d\n\n", N);
    int nd = N / 2 - 1;

    printf("%-15s%-15s%-15s%-15s \n", "j", "Scale", "Period", "ABS(w)^2");
    for (int k = 0; k < wt->scale_count; ++k) {
        /* Each scale occupies N consecutive pairs. For k = 2, iter is 251 + 1008 = 1259, read from
           doubles 2518 and 2519. */
        int iter = nd + k * N;
        double re = wt->coefficients[2 * iter], im = wt->coefficients[2 * iter + 1];
        printf("%-15d%-15lf%-15lf%-15lf \n", k, wt->scales[k], wt->periods[k], re * re + im * im);
    }

    icwt(wt, oup);

    printf("\n\n");
    printf("Signal Reconstruction\n");
    printf("%-15s%-15s%-15s \n", "i", "Input(i)", "Output(i)");
    for (int i = N - 10; i < N; ++i) printf("%-15d%-15lf%-15lf \n", i, inp[i], oup[i]);

    double num = 0.0, den = 0.0, recmean = 0.0;
    for (int i = 0; i < N; ++i) {
        double d = oup[i] - inp[i];
        num += d * d;
        den += inp[i] * inp[i];
        recmean += oup[i];
    }
    /* A ratio of norms, so N cancels; it needs a nonzero input. */
    printf("\nRMS Error %g \n", sqrt(num) / sqrt(den));
    printf("\nVariance %g \n", sqrt(num / N));
    printf("\nMean %g \n", recmean / N);

    free(inp);
    free(oup);
    cwt_free(wt);
    return 0;
}

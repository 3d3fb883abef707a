/* MODWT shrinkage of "PieceRegular10.txt" (a noisy copy of
 * "pieceregular1024.txt"), called directly: db5, 4 levels, direct
 * convolution, periodic extension, soft thresholds. Prints the error of the
 * noisy and of the denoised signal against the reference. */
#include <stdio.h>
#include <stdlib.h>

#include "demo_stats.h"
#include <korvane/denoise.h>
#include "signal_file.h"

int main(void) {
    enum { CAPACITY = 2400, J = 4 };
    static double scratch[CAPACITY];

    int N = read_signal_file("pieceregular1024.txt", scratch, CAPACITY);
    double *inp = (double *)malloc(sizeof(double) * N);
    double *sig = (double *)malloc(sizeof(double) * N);
    double *oup = (double *)malloc(sizeof(double) * N);
    for (int i = 0; i < N; ++i) sig[i] = scratch[i];

    /* The noisy file must hold a value for every sample of the reference. */
    int noisy_count = read_signal_file("PieceRegular10.txt", scratch, CAPACITY);
    require_signal_values("PieceRegular10.txt", noisy_count, N);
    for (int i = 0; i < N; ++i) inp[i] = scratch[i];

    modwtshrink(inp, N, J, "db5", "direct", "per", "soft", oup);

    printf("Signal - Noisy Signal Stats \n");
    printf("RMSE %g\n", rmse(N, sig, inp));
    printf("Corr Coeff %g\n", corrcoef(N, sig, inp));
    printf("Signal - DeNoised Signal Stats \n");
    printf("RMSE %g\n", rmse(N, sig, oup));
    printf("Corr Coeff %g\n", corrcoef(N, sig, oup));

    free(sig);
    free(inp);
    free(oup);
    return 0;
}

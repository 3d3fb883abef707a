/* Universal-threshold denoising of "PieceRegular10.txt" (a noisy copy of
 * "pieceregular1024.txt") through the settings record: visushrink over the
 * decimated transform, db5, 4 levels, symmetric extension, soft thresholds,
 * a noise estimate for every level. Prints the error of the noisy and of the
 * denoised signal against the reference. */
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

    denoise_rec *obj = denoise_init(N, J, "db5");
    setDenoiseMethod(obj, "visushrink");
    setDenoiseWTMethod(obj, "dwt");
    setDenoiseWTExtension(obj, "sym");
    setDenoiseParameters(obj, "soft", "all");
    denoise(obj, inp, oup);

    printf("Signal - Noisy Signal Stats \n");
    printf("RMSE %g\n", rmse(N, sig, inp));
    printf("Corr Coeff %g\n", corrcoef(N, sig, inp));
    printf("Signal - DeNoised Signal Stats \n");
    printf("RMSE %g\n", rmse(N, sig, oup));
    printf("Corr Coeff %g\n", corrcoef(N, sig, oup));

    free(sig);
    free(inp);
    denoise_free(obj);
    free(oup);
    return 0;
}

/*
 * Denoises a signal file with the universal threshold over the stationary
 * transform and prints, one per line, the noisy value, the denoised value and
 * the share of the coarsest approximation (its single-branch
 * reconstruction). Refusals do not end the program: a handler reports them.
 *
 *   denoise_file SIGNAL.txt
 */
#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/signal_aux.h>

#include <stdio.h>
#include <stdlib.h>

static int refused = 0;

static void report(const char *text, int line_break) {
    (void)line_break;
    fprintf(stderr, "refused: %s\n", text);
    refused = 1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SIGNAL.txt\n", argv[0]);
        return 2;
    }
    korvane_set_refusal_handler(report);

    double *x = NULL;
    signal_read_result r = read_signal(argv[1], &x);
    if (r.kind != SIGNAL_READ_VALUES) {
        print_signal_refusal(stderr, argv[1], &r);
        return 1;
    }
    const int N = r.count, J = 3;
    if (!korvane_all_finite(x, N)) {
        fprintf(stderr, "%s: holds a value that is not finite\n", argv[1]);
        free(x);
        return 1;
    }

    double *y = malloc(sizeof(double) * N), *a = malloc(sizeof(double) * N);
    visushrink(x, N, J, "db4", "swt", "per", "soft", "first", y);

    /* The coarsest approximation of a decimated transform, rebuilt alone. */
    wave_rec *w = wave_init("db4");
    wt_rec *t = wt_init(w, "dwt", N, J);
    if (t != NULL) {
        dwt(t, x);
        double *appx = malloc(sizeof(double) * t->level_lengths[0]);
        getDWTAppx(t, appx, t->level_lengths[0]);
        getDWTRecCoeff(appx, t->level_lengths, "appx", "sym", J, J, w->rec_lo, w->rec_hi, w->filter_length, N, a);
        free(appx);
    }
    if (!refused)
        for (int i = 0; i < N; ++i) printf("%.10g %.10g %.10g\n", x[i], y[i], a[i]);

    wave_free(w);
    wt_free(t);
    free(x);
    free(y);
    free(a);
    return refused ? 1 : 0;
}

/* Wavelet tree node: decomposes a cubic of 147 samples into a 3-level tree
 * with db3 and symmetric extension, prints the summary and node (3, 5). */
#include <stdio.h>
#include <stdlib.h>

#include <korvane/korvane.h>

int main(void) {
    enum { N = 147, J = 3, LEVEL = 3, POSITION = 5 };

    wave_rec *obj = wave_init("db3");
    double *inp = (double *)malloc(sizeof(double) * N);
    for (int i = 1; i <= N; ++i) {
        /* Every value is an exact multiple of 0.25. */
        inp[i - 1] = (double)(10 * i) + (((i * -0.25) * i) * i + (double)(25 * i * i));
    }

    wtree_rec *wt = wtree_init(obj, N, J);
    setWTREEExtension(wt, "sym");
    wtree(wt, inp);
    wtree_summary(wt);

    int len = getWTREENodelength(wt, LEVEL);
    printf("\n %d", len);
    printf("\n");

    double *oup = (double *)malloc(sizeof(double) * len);
    printf("Node [%d %d] Coefficients : \n", LEVEL, POSITION);
    getWTREECoeffs(wt, LEVEL, POSITION, oup, len);
    for (int i = 0; i < len; ++i) printf("%g ", oup[i]);
    printf("\n");

    free(inp);
    free(oup);
    wave_free(obj);
    wtree_free(wt);
    return 0;
}

/*
 * Reads signal files or ends the process, so callers need no error path of their own; messages are
 * flushed to stdout before exiting.
 */
#include "signal_file.h"

#include <stdio.h>
#include <stdlib.h>

int read_signal_file(const char *path, double *scratch, int capacity) {
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        printf("Cannot Open File");
        fflush(stdout);
        exit(100);
    }
    signal_read_result r = read_signal_stream(f, scratch, capacity);
    fclose(f);
    if (r.kind != SIGNAL_READ_VALUES) {
        print_signal_refusal(stdout, path, &r);
        fflush(stdout);
        exit(-1);
    }
    return r.count;
}

void require_signal_values(const char *path, int count, int needed) {
    /* Surplus values pass: with 1024 needed, 1025 is accepted and 1023 stops. */
    if (count < needed) {
        printf("%s: holds %d values, %d are needed\n", path, count, needed);
        fflush(stdout);
        exit(-1);
    }
}

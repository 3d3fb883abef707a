/*
 * signal_file.h - how the programs read their signal files: the library's
 * reader (read_signal_stream, signal_aux.h) with the programs' way of
 * stopping.
 */
#ifndef KORVANE_PROGRAMS_SIGNAL_FILE_H
#define KORVANE_PROGRAMS_SIGNAL_FILE_H

#include <korvane/signal_aux.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Reads the numbers of the file `path` into scratch[0 .. capacity-1], in
 * order, and returns how many were read (at least 1).
 *
 * A file that cannot be opened: prints "Cannot Open File" (no line break)
 * and ends the process with status 100.
 * A file with more than `capacity` numbers, with a token that is not a
 * number, or with no number at all: prints one line naming the file and the
 * fault, and ends the process with status -1 (255).
 */
int read_signal_file(const char *path, double *scratch, int capacity);

/*
 * Ends the process with one line and status -1 when a file gave fewer than
 * `needed` values: `count` as read_signal_file returned it.
 */
void require_signal_values(const char *path, int count, int needed);

#ifdef __cplusplus
}
#endif

#endif

// The signal text format: decimal numbers (optional sign, decimal point and
// exponent) separated by white space, typically one per line. The readers
// never end the process: they say how the reading ended.
#pragma once

#include <cstdio>
#include <vector>

#include <korvane/signal_aux.h>

namespace korvane::detail {

// Reads the numbers of an open stream into values[0 .. capacity - 1].
signal_read_result read_signal_values(std::FILE* stream, double* values, int capacity);
// Every number of an open stream, however many.
signal_read_result read_all_signal_values(std::FILE* stream, std::vector<double>& values);
// The numbers of a file; refuses (function: ...) a file that cannot be
// opened, a token that is not a number and a file with no number.
std::vector<double> read_signal_file_values(const char* path);

}  // namespace korvane::detail

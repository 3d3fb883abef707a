/*
 * Prints the formatted text on standard output, flushes it and ends the process, so control never
 * returns.
 */
#include "core/process_exit.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace signal_aux::detail {

void stop(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace signal_aux::detail

/*
 * Turns a refusal's printf-style arguments into flushed text on standard output, then ends the
 * process.
 */
#include "exit_message.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace korvane::shrinkage {

void stop(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace korvane::shrinkage

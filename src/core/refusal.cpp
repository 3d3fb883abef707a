#include "core/refusal.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace korvane::detail {

void refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace korvane::detail

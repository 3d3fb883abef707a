// How the denoising library refuses a request: its fixed message on standard
// output, exactly as given (some messages end in a line break, some do not),
// then the end of the process with exit status -1 (255 as the parent sees it).
#pragma once

#include <new>
#include <utility>

namespace korvane::shrinkage {

// Prints the formatted text as it stands (no line break is added), flushes
// standard output and exits with -1.
[[noreturn]] void stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the body of an exported C function: no exception crosses the C
// interface, so an allocation failure becomes a refusal.
template <class Body>
decltype(auto) entry(const char* function, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    stop("%s: out of memory\n", function);
  } catch (...) {
    stop("%s: internal error\n", function);
  }
}

}  // namespace korvane::shrinkage

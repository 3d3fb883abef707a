// The one way the library refuses a request: one line on standard output,
// then the end of the process with exit status -1 (255 as the parent sees it).
#pragma once

#include <new>
#include <utility>

namespace korvane::detail {

// Prints the formatted text followed by a line break and exits with -1.
[[noreturn]] void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the body of an exported C function. Nothing may cross the C interface
// as an exception, so an allocation failure becomes a refusal.
template <class Body>
decltype(auto) c_entry(const char* function, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    refuse("%s: out of memory", function);
  } catch (...) {
    refuse("%s: internal error", function);
  }
}

}  // namespace korvane::detail

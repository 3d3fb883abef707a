// How the numerical helpers and the denoising library refuse a request: the
// message, exactly as given (callers add the line break where one belongs),
// on standard output, then the end of the process with exit status -1 (255
// as the parent sees it).
#pragma once

#include <new>
#include <utility>

namespace signal_aux::detail {

[[noreturn]] void stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the body of a C entry point that allocates: nothing may leave it as an
// exception, so a failed allocation ends the process like any refusal.
template <class Body>
decltype(auto) guarded(const char* function, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    stop("%s: out of memory\n", function);
  } catch (...) {
    stop("%s: internal error\n", function);
  }
}

}  // namespace signal_aux::detail

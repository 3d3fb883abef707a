// How the denoising library refuses a request: the same way as the numerical
// helpers (signal_aux/process_exit.hpp): its fixed message exactly as given
// (some end in a line break, some do not), then exit status -1.
#pragma once

#include "core/process_exit.hpp"

namespace korvane::shrinkage {

using signal_aux::detail::stop;

// Runs the body of an exported C function; an allocation failure becomes a refusal.
template <class Body>
decltype(auto) entry(const char* function, Body&& body) noexcept {
  return signal_aux::detail::guarded(function, std::forward<Body>(body));
}

}  // namespace korvane::shrinkage

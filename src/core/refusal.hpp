// Refusals as values. Every check of the library throws korvane::refusal
// through refuse(), with a message of the table in messages.hpp; nothing
// below the C entry points prints or ends the process. The C entry points
// run their bodies in c_entry(), the one place where a refusal meets the C
// contract: an unnamed text gets the C function's name, then the installed
// handler has it, or by default the text (and its line break) goes to
// standard output and the process ends with status -1.
#pragma once

#include <new>
#include <utility>

#include <korvane/refusal.hpp>

namespace korvane::detail {

// One refusal text: a printf format and whether a line break follows it.
// An unnamed text states what was wrong and its values only: the interface
// the request came through prefixes its own function's name ("<function>: ").
struct Message {
  const char* format;
  bool line_break;
  bool unnamed = false;
};

// The refusal of an unnamed text, until an interface names it.
class Unnamed : public korvane::refusal {
 public:
  using korvane::refusal::refusal;
};

// The refusal r as the function `function` makes it: "<function>: " and the
// text of an Unnamed refusal; any other refusal (or r itself, when memory
// for the longer text cannot be had) as it is.
korvane::refusal named(const char* function, const korvane::refusal& r) noexcept;

// Runs body; an Unnamed refusal leaves it named by `function`.
template <class Body>
decltype(auto) named_in(const char* function, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const Unnamed& r) {
    throw named(function, r);
  }
}

// Throws korvane::refusal with the formatted text of m (an Unnamed one for
// an unnamed text).
[[noreturn]] void refuse(Message m, ...);

// Throws korvane::refusal with the formatted text of m as the function
// `function` makes it: for an unnamed text, "<function>: " before it. The
// interfaces' own checks refuse with it.
[[noreturn]] void refuse_as(const char* function, Message m, ...);

// Hands a refusal to the C contract: records it as the thread's last
// refusal, then calls the installed handler, or prints it and exits.
void report(const korvane::refusal& r) noexcept;

// The refusal an exception other than korvane::refusal becomes at the C
// interface: "<function>: out of memory" or "<function>: internal error".
korvane::refusal foreign_refusal(const char* function, bool out_of_memory) noexcept;

// Runs the body of an exported C function. A refusal (or an allocation
// failure, which becomes one) goes to report(), an Unnamed one named by
// `function`; when an installed handler
// returns, the function returns `refused`.
template <class R, class Body>
R c_entry(const char* function, R refused, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const Unnamed& r) {
    report(named(function, r));
  } catch (const korvane::refusal& r) {
    report(r);
  } catch (const std::bad_alloc&) {
    report(foreign_refusal(function, true));
  } catch (...) {
    report(foreign_refusal(function, false));
  }
  return refused;
}

template <class Body>
void c_entry(const char* function, Body&& body) noexcept {
  c_entry(function, 0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}

}  // namespace korvane::detail

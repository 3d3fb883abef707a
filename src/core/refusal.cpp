/*
 * Formats refusal texts and throws them as exceptions, then at the C boundary turns a caught
 * refusal into a handler call or into printed text and process exit. The throwing functions share
 * one formatter; a text without a function name travels as Unnamed until named() prefixes it, and
 * report() is the last stop. The handler is one atomic pointer for the whole process, while the
 * last text is kept per thread.
 */
#include "core/refusal.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <korvane/korvane.h>

#include "core/messages.hpp"

namespace korvane {

refusal::refusal(const std::string& text, bool line_break) : std::invalid_argument(text), line_break_(line_break) {}
refusal::~refusal() = default;

}  // namespace korvane

namespace korvane::detail {
namespace {

std::atomic<korvane_refusal_handler*> installed_handler{nullptr};
thread_local std::string last_refusal;

std::string vformat(const char* format, va_list args) {
  va_list again;
  // Measuring consumes the list it reads, so it works on a copy and args stays fresh for the
  // writing pass.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void refuse(Message m, ...) {
  va_list args;
  va_start(args, m);
  std::string text = vformat(m.format, args);
  va_end(args);
  if (m.unnamed) throw Unnamed(text, m.line_break);
  throw korvane::refusal(text, m.line_break);
}

void refuse_as(const char* function, Message m, ...) {
  va_list args;
  va_start(args, m);
  std::string text = vformat(m.format, args);
  va_end(args);
  if (m.unnamed) text = std::string(function) + ": " + text;
  throw korvane::refusal(text, m.line_break);
}

korvane::refusal named(const char* function, const korvane::refusal& r) noexcept {
  // Only an Unnamed refusal lacks its prefix; the others return unchanged, so a name is not added
  // twice.
  if (dynamic_cast<const Unnamed*>(&r) == nullptr) return r;
  try {
    return korvane::refusal(std::string(function) + ": " + r.what(), r.line_break());
  } catch (...) {
    return r;
  }
}

korvane::refusal foreign_refusal(const char* function, bool out_of_memory) noexcept {
  const Message& m = out_of_memory ? msg::out_of_memory : msg::internal_error;
  try {
    // Throws and catches at once to reuse the formatting of refuse_as; if building the text fails,
    // the bare function name serves instead.
    refuse_as(function, m);
  } catch (const korvane::refusal& r) {
    return r;
  } catch (...) {
  }
  return korvane::refusal(function, true);
}

void report(const korvane::refusal& r) noexcept {
  try {
    // Recorded before the handler runs, so the handler can already read it.
    last_refusal = r.what();
  } catch (...) {
    last_refusal.clear();
  }
  if (korvane_refusal_handler* h = installed_handler.load()) {
    h(r.what(), r.line_break() ? 1 : 0);
    return;
  }
  std::fputs(r.what(), stdout);
  if (r.line_break()) std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace korvane::detail

extern "C" korvane_refusal_handler* korvane_set_refusal_handler(korvane_refusal_handler* handler) {
  return korvane::detail::installed_handler.exchange(handler);
}

extern "C" const char* korvane_last_refusal(void) { return korvane::detail::last_refusal.c_str(); }

extern "C" void korvane_clear_refusal(void) { korvane::detail::last_refusal.clear(); }

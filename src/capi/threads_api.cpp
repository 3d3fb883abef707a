// The thread count and the version of the C interface.
#include <korvane/korvane.h>

#include "core/messages.hpp"
#include "core/parallel.hpp"
#include "core/refusal.hpp"

using namespace korvane::detail;

// Refuses a thread count outside 1 to kMaxThreads before it reaches set_thread_count; the getters
// for count and version return their values directly, without going through c_entry.
extern "C" void korvane_set_threads(int count) {
  c_entry("korvane_set_threads", [&] {
    if (count < 1 || count > kMaxThreads) refuse_as("korvane_set_threads", msg::thread_count, kMaxThreads, count);
    set_thread_count(count);
  });
}

extern "C" int korvane_threads(void) { return thread_count(); }

extern "C" const char* korvane_version(void) { return KORVANE_VERSION_STRING; }

// Threads on request. The library runs every call on the caller's thread
// alone unless a thread count above 1 was asked for (korvane_set_threads,
// korvane::set_threads, or the KORVANE_THREADS environment variable); then
// the large pieces of work (levels of the undecimated transforms, the row and
// column passes of the grids, the scales of the continuous transform, long
// decimated levels) are split into ranges that threads of one shared pool
// and the caller compute together.
//
// Every output value is computed by the same code with the same operations
// whichever range it falls in, so results are the same, bit for bit, for any
// thread count.
#pragma once

#include <cstddef>
#include <functional>

namespace korvane::detail {

// The most threads one call uses (1 .. kMaxThreads). The first read takes
// KORVANE_THREADS from the environment when it holds a whole number in that
// range; otherwise it is 1 until set_thread_count.
int thread_count();
constexpr int kMaxThreads = 1024;
// Process-wide; count must lie in 1 .. kMaxThreads (the C and C++ entry
// points refuse other values).
void set_thread_count(int count);

// Splits [0, total) into at most thread_count() contiguous ranges of at least
// `grain` items (whole multiples of `align` apart from the last) and calls
// body(begin, end) once per range, on the pool's threads and the calling
// one; returns when every range is done. A call made from inside a body
// runs its ranges on the thread it is on. The first exception a body throws
// is rethrown here once every range has ended.
void parallel_ranges(std::size_t total, std::size_t grain, std::size_t align,
                     const std::function<void(std::size_t, std::size_t)>& body);

// The number of ranges parallel_ranges would make.
int range_count(std::size_t total, std::size_t grain);

}  // namespace korvane::detail

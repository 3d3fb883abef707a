// Which of the instruction sets the vector kernels were compiled for runs
// now. The kernels are written once with Highway and compiled per target
// (foreach_target); the library chooses among them itself, from what the
// processor reports (cpuid and the operating system's saved register
// state), instead of through Highway's run-time library, whose start-up
// work would otherwise be paid by every process that loads ours.
//
// A target here is one Highway target bit (HWY_AVX2, HWY_SSE4, ...).
#pragma once

#include <hwy/detect_targets.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace korvane::detail {

// The target bits this processor runs, of those this architecture has (the
// portable fallbacks always).
std::int64_t processor_targets();

// The target the vector kernels run on now: the best one compiled in that
// the processor runs, or the one a test forced.
std::int64_t vector_target();

// For tests: run the vector kernels on this target from now on (one bit
// among vector_targets()); 0 restores the best. Process-wide.
void force_vector_target(std::int64_t target);

// The targets compiled in that this processor runs, best first.
std::vector<std::int64_t> vector_targets();

// Highway's name of vector_target().
const char* vector_target_name();

}  // namespace korvane::detail

// In a file compiled through foreach_target, after HWY_ONCE: the function
// FUNC of the per-target namespaces that runs on the current target, with
// the portable fallback where FUNC was not compiled for it.
#define KORVANE_VECTOR_DISPATCH(FUNC)                                                            \
  (::korvane::detail::pick_vector_function(::korvane::detail::vector_target(),                   \
                                           HWY_CHOOSE_AVX3_DL(FUNC), HWY_CHOOSE_AVX3(FUNC),       \
                                           HWY_CHOOSE_AVX2(FUNC), HWY_CHOOSE_SSE4(FUNC),          \
                                           HWY_CHOOSE_SSSE3(FUNC), HWY_CHOOSE_FALLBACK(FUNC)))

namespace korvane::detail {

#if defined(HWY_AVX3_DL)
// Fn is taken from the fallback (a target not compiled gives nullptr).
template <class Fn>
inline Fn pick_vector_function(std::int64_t target, std::type_identity_t<Fn> avx3_dl, std::type_identity_t<Fn> avx3,
                               std::type_identity_t<Fn> avx2, std::type_identity_t<Fn> sse4,
                               std::type_identity_t<Fn> ssse3, Fn fallback) {
  Fn f = target == HWY_AVX3_DL ? avx3_dl
         : target == HWY_AVX3  ? avx3
         : target == HWY_AVX2  ? avx2
         : target == HWY_SSE4  ? sse4
         : target == HWY_SSSE3 ? ssse3
                               : nullptr;
  return f != nullptr ? f : fallback;
}
#endif

}  // namespace korvane::detail

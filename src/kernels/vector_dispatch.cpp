#include "kernels/vector_dispatch.hpp"

#include <hwy/targets.h>

#include <atomic>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace korvane::detail {

namespace {

#if HWY_ARCH_X86
// cpuid leaf 1 ecx, leaf 7 ebx / ecx, leaf 0x80000001 ecx bits.
constexpr unsigned l1_sse3 = 1u << 0, l1_pclmul = 1u << 1, l1_ssse3 = 1u << 9, l1_fma = 1u << 12,
                   l1_sse41 = 1u << 19, l1_sse42 = 1u << 20, l1_popcnt = 1u << 23, l1_aes = 1u << 25,
                   l1_osxsave = 1u << 27, l1_avx = 1u << 28, l1_f16c = 1u << 29;
constexpr unsigned l7b_bmi1 = 1u << 3, l7b_avx2 = 1u << 5, l7b_bmi2 = 1u << 8, l7b_avx512f = 1u << 16,
                   l7b_avx512dq = 1u << 17, l7b_avx512bw = 1u << 30, l7b_avx512vl = 1u << 31;
constexpr unsigned l7c_vbmi = 1u << 1, l7c_vbmi2 = 1u << 6, l7c_gfni = 1u << 8, l7c_vaes = 1u << 9,
                   l7c_vpclmulqdq = 1u << 10, l7c_vnni = 1u << 11, l7c_bitalg = 1u << 12,
                   l7c_vpopcntdq = 1u << 14;
constexpr unsigned ext_lzcnt = 1u << 5;

constexpr bool all(unsigned have, unsigned want) { return (have & want) == want; }

// The register state the operating system saves (xgetbv 0): SSE and AVX
// (bits 1, 2), and the AVX-512 opmask and upper registers (bits 5 to 7).
std::uint64_t saved_state() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// Each target needs every feature Highway compiles it with (and a few
// more never absent beside them): a target is taken only when the
// processor has all of them and the system saves their registers.
std::int64_t detect() {
  std::int64_t targets = HWY_EMU128 | HWY_SCALAR;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return targets;
  const unsigned max_leaf = a;
  __cpuid(1, a, b, c, d);
  const unsigned l1 = c;
  unsigned l7b = 0, l7c = 0;
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    l7b = b;
    l7c = c;
  }
  unsigned ext = 0;
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d) != 0) ext = c;

  if (!all(l1, l1_sse3 | l1_ssse3)) return targets;
  targets |= HWY_SSSE3;
  if (!all(l1, l1_sse41 | l1_sse42 | l1_pclmul | l1_aes | l1_popcnt)) return targets;
  targets |= HWY_SSE4;
  if (!all(l1, l1_osxsave)) return targets;
  const std::uint64_t state = saved_state();
  if ((state & 0x6) != 0x6) return targets;
  if (!all(l1, l1_avx | l1_fma | l1_f16c) || !all(l7b, l7b_avx2 | l7b_bmi1 | l7b_bmi2) || !all(ext, ext_lzcnt))
    return targets;
  targets |= HWY_AVX2;
  if ((state & 0xe0) != 0xe0) return targets;
  if (!all(l7b, l7b_avx512f | l7b_avx512vl | l7b_avx512dq | l7b_avx512bw)) return targets;
  targets |= HWY_AVX3;
  if (!all(l7c, l7c_vnni | l7c_vpclmulqdq | l7c_vbmi | l7c_vbmi2 | l7c_vaes | l7c_vpopcntdq | l7c_bitalg | l7c_gfni))
    return targets;
  targets |= HWY_AVX3_DL;
  return targets;
}
#else
// Elsewhere the kernels run on what the build's own flags allow.
std::int64_t detect() { return HWY_STATIC_TARGET | HWY_EMU128 | HWY_SCALAR; }
#endif

// The best (lowest) bit of the compiled targets the processor runs.
std::int64_t best_target() {
  const std::int64_t usable = processor_targets() & HWY_TARGETS;
  return usable & -usable;
}

std::atomic<std::int64_t> g_forced{0};

}  // namespace

std::int64_t processor_targets() {
  static const std::int64_t targets = detect();
  return targets;
}

std::int64_t vector_target() {
  const std::int64_t forced = g_forced.load(std::memory_order_relaxed);
  if (forced != 0) return forced;
  static const std::int64_t best = best_target();
  return best;
}

void force_vector_target(std::int64_t target) { g_forced.store(target, std::memory_order_relaxed); }

std::vector<std::int64_t> vector_targets() {
  std::vector<std::int64_t> out;
  for (std::int64_t left = processor_targets() & HWY_TARGETS; left != 0; left &= left - 1)
    out.push_back(left & -left);
  return out;
}

const char* vector_target_name() { return hwy::TargetName(vector_target()); }

}  // namespace korvane::detail

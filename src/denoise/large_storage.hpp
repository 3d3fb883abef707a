// Working storage of the image and volume denoisers: uninitialised arrays
// of doubles; one of 4 MiB or more starts on a 2 MiB boundary and asks the
// kernel for transparent huge pages, so that its first touch costs a fault
// per 2 MiB instead of one per 4 KiB page (the cost that dominated an
// image above 512 x 512 pixels, allocated afresh on every call).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace korvane::detail {

struct free_deleter {
  void operator()(double* p) const noexcept { std::free(p); }
};
using large_array = std::unique_ptr<double[], free_deleter>;

inline large_array large_storage(std::size_t n) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  const std::size_t bytes = (n == 0 ? 1 : n) * sizeof(double);
  void* p = nullptr;
  if (bytes >= 2 * huge) {
    const std::size_t rounded = (bytes + huge - 1) / huge * huge;
    p = std::aligned_alloc(huge, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  return large_array(static_cast<double*>(p));
}

}  // namespace korvane::detail

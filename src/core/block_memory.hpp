// Working memory of the transforms. Fresh memory is slow the first time it
// is touched: every page faults into the kernel, which zeroes it, and a
// large array given back goes back to the system. So the library's large
// working arrays come from here:
//
//  - A block of at least kCachedBytes, once released, stays in a small cache
//    of its thread (at most kCacheBlocks blocks and kCacheBytes bytes; the
//    oldest leave first), and the next request of the thread that fits a
//    cached block (at most twice its size) takes it back: a call repeated on
//    one thread works in memory already mapped. The cache gives no data
//    from one call to another (every array is written before it is read),
//    and a thread's blocks are freed when the thread ends.
//  - Fresh blocks of at least kHugeBytes are aligned to 2 MiB and offered to
//    the kernel for transparent huge pages (one fault per 2 MiB instead of
//    one per 4 KiB, where the system allows it).
//
// Every block is aligned to 64 bytes, enough for FFTW's vector loops.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace korvane::detail {

constexpr std::size_t kCachedBytes = std::size_t{256} << 10;
constexpr std::size_t kHugeBytes = std::size_t{4} << 20;
constexpr std::size_t kCacheBlocks = 8;
constexpr std::size_t kCacheBytes = std::size_t{128} << 20;

// At least `bytes` bytes, 64-byte aligned; throws std::bad_alloc.
void* allocate_block(std::size_t bytes);
// Gives back a block of allocate_block (nullptr is ignored).
void release_block(void* block) noexcept;

// Memory handed to the caller (the arrays the 2-D forward transforms
// return): released with free(), aligned and advised like a fresh block.
// nullptr when the system has no memory.
void* allocate_for_caller(std::size_t bytes) noexcept;

// Bytes the calling thread's cache holds now (for tests and measurements).
std::size_t cached_bytes();

// A std::allocator for working arrays on allocate_block. Elements made by
// resize() or by the size constructor are left uninitialised (the arrays are
// written before they are read); give a value to have them set.
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_block(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { release_block(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using BlockVector = std::vector<T, BlockAllocator<T>>;

}  // namespace korvane::detail

/*
 * Hands out aligned blocks with a small header in front and reuses large ones per thread.
 * allocate_block asks the thread's cache first and falls back to fresh_block; release_block reads
 * the capacity from the header to choose between cache and system. Memory from allocate_for_caller
 * has no header, so it must go to free() and never to release_block.
 */
#include "core/block_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace korvane::detail {
namespace {

// Larger than Header needs, so that base + kHeader keeps the 64-byte alignment of base.
constexpr std::size_t kHeader = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Stored in the 64 bytes in front of every block.
struct Header {
  void* base;              // what posix_memalign gave
  std::size_t capacity;    // usable bytes from the block's start
};

Header& header_of(void* block) { return *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader); }

// Asks for transparent huge pages on the whole 2 MiB pages of [p, p + bytes).
void advise_huge(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  // The start is rounded up and the end down, so partial pages are left out: 4 MiB starting at 3
  // MiB advises only 4 to 6 MiB. The result of madvise is ignored because ordinary pages work as
  // well.
  const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (begin + bytes) / kHugePage * kHugePage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void* fresh_block(std::size_t bytes) {
  const std::size_t capacity = (bytes + 63) / 64 * 64;
  const bool huge = capacity >= kHugeBytes;
  void* base = nullptr;
  // capacity < bytes catches the wrap of bytes + 63 for requests near the top of size_t.
  if (capacity < bytes || posix_memalign(&base, huge ? kHugePage : 64, capacity + kHeader) != 0)
    throw std::bad_alloc();
  if (huge) advise_huge(base, capacity + kHeader);
  void* block = static_cast<char*>(base) + kHeader;
  header_of(block) = Header{base, capacity};
  return block;
}

void free_block(void* block) noexcept { std::free(header_of(block).base); }

// Set once the thread's cache is destroyed: blocks released afterwards (by
// destructors that run later in the thread's exit) go straight back.
thread_local bool t_cache_gone = false;

// bytes is the sum of the capacities of blocks[0] to blocks[count - 1]; take and put must keep it
// so.
struct ThreadCache {
  void* blocks[kCacheBlocks];  // oldest first
  std::size_t count = 0;
  std::size_t bytes = 0;

  ~ThreadCache() {
    for (std::size_t i = 0; i < count; ++i) free_block(blocks[i]);
    count = bytes = 0;
    t_cache_gone = true;
  }

  void* take(std::size_t wanted) {
    std::size_t best = count;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t c = header_of(blocks[i]).capacity;
      // Best fit, at most twice the request: for 10 MiB, a 12 MiB block wins over a 20 MiB one,
      // and 24 MiB is passed over.
      if (c >= wanted && c / 2 <= wanted && (best == count || c < header_of(blocks[best]).capacity)) best = i;
    }
    if (best == count) return nullptr;
    void* block = blocks[best];
    // Closes the gap and keeps the age order that put evicts by.
    for (std::size_t i = best + 1; i < count; ++i) blocks[i - 1] = blocks[i];
    --count;
    bytes -= header_of(block).capacity;
    return block;
  }

  void put(void* block) noexcept {
    const std::size_t c = header_of(block).capacity;
    // Such a block could never fit, and the loop below would empty the cache and then read
    // blocks[0] of an empty list.
    if (c > kCacheBytes) {
      free_block(block);
      return;
    }
    while (count == kCacheBlocks || bytes + c > kCacheBytes) {
      bytes -= header_of(blocks[0]).capacity;
      free_block(blocks[0]);
      for (std::size_t i = 1; i < count; ++i) blocks[i - 1] = blocks[i];
      --count;
    }
    blocks[count++] = block;
    bytes += c;
  }
};

thread_local ThreadCache t_cache;

}  // namespace

void* allocate_block(std::size_t bytes) {
  if (bytes >= kCachedBytes && !t_cache_gone)
    if (void* block = t_cache.take(bytes)) return block;
  return fresh_block(bytes);
}

void release_block(void* block) noexcept {
  if (block == nullptr) return;
  if (header_of(block).capacity >= kCachedBytes && !t_cache_gone) {
    t_cache.put(block);
    return;
  }
  free_block(block);
}

void* allocate_for_caller(std::size_t bytes) noexcept {
  // Both branches give memory that free() accepts.
  if (bytes < kHugeBytes) return std::malloc(bytes);
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
  advise_huge(p, bytes);
  return p;
}

std::size_t cached_bytes() { return t_cache_gone ? 0 : t_cache.bytes; }

}  // namespace korvane::detail

// One heap block whose start lies on a chosen boundary, and its matching
// release.
#pragma once

#include <cstddef>

namespace platform {

// Returns `size` bytes starting on a multiple of `alignment` (a power of two,
// at least 16), or null when they cannot be had. A block of several MiB may be
// aligned further (to 2 MiB) and backed by huge pages, so that touching it the
// first time costs fewer page faults; it stays one block of at least `size`.
void* aligned_allocate(std::size_t size, std::size_t alignment);

// Releases a block from aligned_allocate; null is ignored.
void aligned_release(void* block);

}  // namespace platform

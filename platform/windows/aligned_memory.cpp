/*
 * Allocates aligned blocks that plain free must not release.
 */
#include "platform/aligned_memory.h"

#include <malloc.h>

namespace platform {

void* aligned_allocate(std::size_t size, std::size_t alignment)
{
    // The alignment must be a power of two.
    return _aligned_malloc(size, alignment);
}

void aligned_release(void* block)
{
    _aligned_free(block);
}

}  // namespace platform

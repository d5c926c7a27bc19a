#include "platform/aligned_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

void* aligned_allocate(std::size_t size, std::size_t alignment)
{
    const bool large = size >= 2 * huge_page;
    if (large && alignment < huge_page) {
        alignment = huge_page;
    }
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0) {
        return nullptr;
    }
    if (large) {
        // Only a hint: where the kernel gives no huge pages the block works all the same.
        madvise(block, size & ~(huge_page - 1), MADV_HUGEPAGE);
    }
    return block;
}

void aligned_release(void* block)
{
    std::free(block);
}

}  // namespace platform

// The real Windows thread calls.
#include "platform/threads.h"

#include <windows.h>

#include <vector>

namespace platform {

static_assert(sizeof(HANDLE) == sizeof(std::uintptr_t), "HANDLE must fit a thread_handle");
// On x86-64 there is one calling convention, so a thread_start is exactly a
// LPTHREAD_START_ROUTINE (DWORD is unsigned long).
static_assert(sizeof(void*) == 8, "the Windows build targets x86-64");

bool create_thread(thread_start start, void* argument, thread_handle& handle)
{
    HANDLE created = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(start), argument, 0, nullptr);
    if (created == nullptr) {
        return false;
    }
    handle.native = reinterpret_cast<std::uintptr_t>(created);
    return true;
}

void wait_for_all(const thread_handle* handles, std::size_t count)
{
    std::vector<HANDLE> native(count);
    for (std::size_t n = 0; n < count; ++n) {
        native[n] = reinterpret_cast<HANDLE>(handles[n].native);
    }
    WaitForMultipleObjects(static_cast<DWORD>(count), native.data(), TRUE, INFINITE);
}

void wait_for_one(const thread_handle& handle)
{
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle.native), INFINITE);
}

}  // namespace platform

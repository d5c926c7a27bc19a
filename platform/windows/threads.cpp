// The real Windows thread calls.
#include "platform/threads.h"

#include "../common/thread_steps.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace platform {

static_assert(sizeof(HANDLE) == sizeof(std::uintptr_t), "HANDLE must fit a thread_handle");
// On x86-64 there is one calling convention, so a thread_start is exactly a
// LPTHREAD_START_ROUTINE (DWORD is unsigned long).
static_assert(sizeof(void*) == 8, "the Windows build targets x86-64");

namespace {

HANDLE to_native(const thread_handle& handle)
{
    return reinterpret_cast<HANDLE>(handle.native);
}

}  // namespace

bool create_thread(thread_start start, void* argument, thread_handle& handle)
{
    HANDLE created = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(start), argument, 0, nullptr);
    if (created == nullptr) {
        return false;
    }
    handle.native = reinterpret_cast<std::uintptr_t>(created);
    return true;
}

// One WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS (64)
// handles: a longer list is waited for group by group.
void wait_for_all(const thread_handle* handles, std::size_t count)
{
    std::vector<HANDLE> native(count);
    std::transform(handles, handles + count, native.begin(), to_native);
    for (std::size_t first = 0; first < count; first += MAXIMUM_WAIT_OBJECTS) {
        const auto group = static_cast<DWORD>(std::min<std::size_t>(count - first, MAXIMUM_WAIT_OBJECTS));
        const DWORD result = WaitForMultipleObjects(group, native.data() + first, TRUE, INFINITE);
        if (result >= WAIT_OBJECT_0 + group) {
            thread_steps::exit_on_failed_wait();
        }
        for (DWORD n = 0; n < group; ++n) {
            CloseHandle(native[first + n]);
        }
    }
}

void wait_for_one(const thread_handle& handle)
{
    if (WaitForSingleObject(to_native(handle), INFINITE) != WAIT_OBJECT_0) {
        thread_steps::exit_on_failed_wait();
    }
    CloseHandle(to_native(handle));
}

}  // namespace platform

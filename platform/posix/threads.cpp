// pthreads stand-in for CreateThread and the two waits. A joinable pthread
// keeps its result until it is joined, so a handle stays waitable after its
// thread has ended, as a Windows thread handle does.
#include "platform/threads.h"

#include "../common/thread_steps.h"

#include <pthread.h>

#include <cstring>
#include <new>

namespace platform {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "pthread_t must fit a thread_handle");

namespace {

struct start_request {
    thread_start start;
    void* argument;
};

void* run_start_function(void* raw)
{
    start_request request = *static_cast<start_request*>(raw);
    delete static_cast<start_request*>(raw);
    request.start(request.argument);
    return nullptr;
}

pthread_t to_native(const thread_handle& handle)
{
    pthread_t thread;
    std::memcpy(&thread, &handle.native, sizeof thread);
    return thread;
}

}  // namespace

bool create_thread(thread_start start, void* argument, thread_handle& handle)
{
    auto* request = new (std::nothrow) start_request{start, argument};
    if (request == nullptr) {
        return false;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_start_function, request) != 0) {
        delete request;
        return false;
    }
    handle = thread_handle{};
    std::memcpy(&handle.native, &thread, sizeof thread);
    return true;
}

void wait_for_all(const thread_handle* handles, std::size_t count)
{
    for (std::size_t n = 0; n < count; ++n) {
        wait_for_one(handles[n]);
    }
}

void wait_for_one(const thread_handle& handle)
{
    if (pthread_join(to_native(handle), nullptr) != 0) {
        thread_steps::exit_on_failed_wait();
    }
}

}  // namespace platform

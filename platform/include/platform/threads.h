// Operating-system threads started by hand.
//
// What a program may rely on:
// - create_thread starts the thread at once; it runs `start` with `argument`,
//   and sees everything the creating thread wrote before the call;
// - a handle stays valid for waiting after its thread has ended;
// - after a wait returns, everything the waited-for threads wrote is visible
//   to the waiting thread.
// Handles are plain values, each waited for once: the wait that sees its
// thread end also gives back what the system kept for it (closes the handle,
// joins the thread).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A start function takes one pointer-sized argument; its result is read by nobody.
using thread_start = unsigned long (*)(void* argument);

struct thread_handle {
    std::uintptr_t native = 0;
};

// Starts a thread with default security, default stack size and no creation
// flags. Returns false, and leaves `handle` as it was, when the thread cannot
// be created.
bool create_thread(thread_start start, void* argument, thread_handle& handle);

// Returns only after every one of the `count` threads has ended (wait for all,
// no time-out), however many there are. Should the system refuse the wait,
// the program ends with a message on standard error and status -1 rather than
// go on while the threads may still run.
void wait_for_all(const thread_handle* handles, std::size_t count);

// Returns only after the thread has ended (no time-out); a refused wait ends
// the program as above.
void wait_for_one(const thread_handle& handle);

// The collection's one answer to a thread that cannot be created, for the
// programs that have no better one: a message on standard error and status -1.
// Threads created before keep running until the process ends.
[[noreturn]] void exit_on_thread_failure();

// create_thread, ending the program through exit_on_thread_failure when the
// thread cannot be created.
thread_handle create_thread_or_exit(thread_start start, void* argument);

}  // namespace platform

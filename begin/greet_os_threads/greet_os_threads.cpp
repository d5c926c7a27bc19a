// Nine threads started by hand, and the main thread, print the same greeting;
// the main thread waits for all nine before it ends. This is the thread
// handling that an OpenMP parallel region does for the programmer.
#include <cstdio>

#include "platform/threads.h"

unsigned long print_greeting(void*)
{
    std::printf("hello openMP!\n");
    return 0;
}

int main()
{
    platform::thread_handle threads[9];
    for (auto& thread : threads) {
        thread = platform::create_thread_or_exit(print_greeting, nullptr);
    }
    // The main thread greets without waiting, so its line can come anywhere
    // among the others; all ten lines are the same, so the output cannot show
    // where it came.
    std::printf("hello openMP!\n");
    platform::wait_for_all(threads, 9);
    return 0;
}

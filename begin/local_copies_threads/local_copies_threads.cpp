// The variables of a thread function belong to its thread alone: the three
// threads touch no global, so the globals keep what the main thread gave them.
#include <cstdio>

#include "platform/threads.h"

int i = 0;
int j = 0;
int k = 0;

unsigned long thread_work(void*)
{
    // These are this thread's own; nothing outside the function sees them.
    int i = 0;
    int j = 10;
    int k = 20;
    i = j + k;
    (void)i;
    return 0;
}

void run_threads()
{
    j = 10;
    k = 20;

    platform::thread_handle threads[3];
    for (auto& thread : threads) {
        thread = platform::create_thread_or_exit(thread_work, nullptr);
    }
    platform::wait_for_all(threads, 3);
}

int main()
{
    run_threads();
    std::printf("i=%d, j=%d, k=%d\n", i, j, k);
    return 0;
}

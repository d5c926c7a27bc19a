// A global variable is one copy shared by every thread: three threads and the
// main thread all store j + k into the same i.
#include <atomic>
#include <cstdio>

#include "platform/threads.h"

int i = 0;
int j = 0;
int k = 0;

// Every access to a global here is one indivisible load or store, never a
// read-modify-write: the threads race on i, but no value can be torn.
int load(int& variable)
{
    return std::atomic_ref<int>(variable).load(std::memory_order_relaxed);
}

void store(int& variable, int value)
{
    std::atomic_ref<int>(variable).store(value, std::memory_order_relaxed);
}

unsigned long thread_work(void*)
{
    store(i, load(j) + load(k));
    return 0;
}

void run_threads()
{
    store(i, 0);
    store(j, 10);
    store(k, 20);

    platform::thread_handle threads[3];
    for (auto& thread : threads) {
        thread = platform::create_thread_or_exit(thread_work, nullptr);
    }
    // The main thread stores the same sum without waiting for the threads.
    store(i, load(k) + load(j));

    platform::wait_for_all(threads, 3);
}

int main()
{
    run_threads();
    std::printf("i=%d, j=%d, k=%d\n", i, j, k);
    return 0;
}

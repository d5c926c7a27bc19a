// Both loops drop their barrier, so the thread that prints an array in the
// single construct can get there before the other threads have written their
// part of it: such elements show the array's start contents instead.
#include <atomic>
#include <cstdio>

int main()
{
    int a[10];
    // The arrays start all zero, so an element printed before its loop has
    // written it shows as 0, never as a value left over in memory.
    int b[10] = {};
    int c[10] = {};
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i + 1;
    }

    // Every element of b and c is written with one indivisible store and read
    // with one indivisible load: a read can come too early, but never tears.
#pragma omp parallel
    {
        // The counter of a work-shared loop is private to each thread.
#pragma omp for schedule(static) nowait
        for (i = 0; i < 10; i++) {
            std::atomic_ref<int>(b[i]).store(a[i], std::memory_order_relaxed);
        }
        // Only the thread in the single construct touches the shared i.
#pragma omp single
        {
            std::printf("\nb = ");
            for (i = 0; i < 10; i++) {
                std::printf("%3d", std::atomic_ref<int>(b[i]).load(std::memory_order_relaxed));
            }
        }
#pragma omp for schedule(static) nowait
        for (i = 0; i < 10; i++) {
            std::atomic_ref<int>(c[i]).store(a[i] + 1, std::memory_order_relaxed);
        }
#pragma omp single
        {
            std::printf("\nc = ");
            for (i = 0; i < 10; i++) {
                std::printf("%3d", std::atomic_ref<int>(c[i]).load(std::memory_order_relaxed));
            }
        }
    }
    return 0;
}

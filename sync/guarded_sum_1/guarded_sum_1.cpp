// Four threads add 0 to 99 into one shared total, each single addition
// guarded by a critical section, 100 entries in all.
#include <atomic>
#include <cstdio>

#include <omp.h>

int main()
{
    int sum = 0;

#pragma omp parallel num_threads(4)
    {
#pragma omp for schedule(static) nowait
        for (int i = 0; i < 100; i++) {
            // Other threads read sum outside the critical section, so the
            // addition stores its result as one indivisible store.
#pragma omp critical
            {
                std::atomic_ref<int> total(sum);
                total.store(total.load(std::memory_order_relaxed) + i, std::memory_order_relaxed);
            }
        }
        // Read unguarded while other threads may still be adding: some total
        // between this thread's own share and 4950, but never a torn value.
        std::printf(" thread=%d, sum=%d.\n", omp_get_thread_num(),
                    std::atomic_ref<int>(sum).load(std::memory_order_relaxed));
    }

    std::printf(" sum=%d.\n", sum);
    return 0;
}

// As the merged private searches, but one thread takes the difference inside
// the region, and nothing makes it wait until every thread has merged its
// results: the difference can be wrong while min and max end up right.
#include <atomic>
#include <cstdio>

int find_extremes()
{
    int numbers[10000];
    int min, max, diff;

    for (int i = 0; i < 10000; i++) {
        numbers[i] = i;
    }
    numbers[9999] = -10000;
    numbers[9998] = 10000;
    min = 10000;
    max = -10000;

#pragma omp parallel num_threads(4)
    {
        // 0 is a safe start: the array holds values below and above it.
        int local_min = 0;
        int local_max = 0;
#pragma omp for schedule(static) nowait
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] < local_min) {
                local_min = numbers[i];
            }
        }
#pragma omp for schedule(static) nowait
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] > local_max) {
                local_max = numbers[i];
            }
        }
        // The single construct below reads min and max while threads may
        // still be in here, so every access to them is one indivisible load
        // or store: the difference can be stale, but never torn.
#pragma omp critical
        {
            std::atomic_ref<int> shared_min(min);
            std::atomic_ref<int> shared_max(max);
            if (local_min < shared_min.load(std::memory_order_relaxed)) {
                shared_min.store(local_min, std::memory_order_relaxed);
            }
            if (local_max > shared_max.load(std::memory_order_relaxed)) {
                shared_max.store(local_max, std::memory_order_relaxed);
            }
        }
#pragma omp single
        diff = std::atomic_ref<int>(max).load(std::memory_order_relaxed) -
               std::atomic_ref<int>(min).load(std::memory_order_relaxed);
    }

    std::printf(" min =%7d.\n", min);
    std::printf(" max =%7d.\n", max);
    std::printf(" diff=%7d.\n", diff);
    return diff;
}

int main()
{
    for (int trial = 0; trial < 100000; trial++) {
        if (find_extremes() != 20000) {
            std::printf("エラー発生!!!\n");
            return 0;
        }
    }
    return 0;
}

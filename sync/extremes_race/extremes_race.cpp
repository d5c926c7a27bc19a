// The whole team updates the shared minimum and maximum with no
// synchronisation at all, and the program repeats the search until a lost
// update gives a wrong difference.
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

#pragma omp parallel
    {
        // The test and the store are two separate steps, each one indivisible
        // access: another thread can store a better value in between, and this
        // store then overwrites it, but no value is ever torn.
#pragma omp for schedule(static)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] < std::atomic_ref<int>(min).load(std::memory_order_relaxed)) {
                std::atomic_ref<int>(min).store(numbers[i], std::memory_order_relaxed);
            }
        }
#pragma omp for schedule(static)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] > std::atomic_ref<int>(max).load(std::memory_order_relaxed)) {
                std::atomic_ref<int>(max).store(numbers[i], std::memory_order_relaxed);
            }
        }
    }
    diff = max - min;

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

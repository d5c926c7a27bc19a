// Should print " min = -10000.", " max =  10000." and " diff=  20000." for
// each of 100000 trials, and never the error line エラー発生!!! ("An error
// occurred!!!").
// What goes wrong: each thread merges its private results under critical, but
// one thread takes the difference in a single construct right after its own
// merge, while other threads may not have merged theirs yet.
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
#pragma omp critical
        {
            if (local_min < min) {
                min = local_min;
            }
            if (local_max > max) {
                max = local_max;
            }
        }
#pragma omp single
        diff = max - min;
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

// As the merged private searches with the difference taken inside the region,
// but a barrier makes every thread merge its results before one thread takes
// the difference, so it is always right.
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
#pragma omp critical
        {
            if (local_min < min) {
                min = local_min;
            }
            if (local_max > max) {
                max = local_max;
            }
        }
#pragma omp barrier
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

// extremes_worksplit_race fixed as its hint's second way says: reduction
// clauses do the merge, and the loops lose their nowait.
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
        // The runtime merges each thread's copies of min and max into the
        // shared ones at the loops' barriers, which are kept.
#pragma omp for schedule(static) reduction(min : min)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] < min) {
                min = numbers[i];
            }
        }
#pragma omp for schedule(static) reduction(max : max)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] > max) {
                max = numbers[i];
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

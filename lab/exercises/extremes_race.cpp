// Should print " min = -10000.", " max =  10000." and " diff=  20000." for
// each of 100000 trials, and never the error line エラー発生!!! ("An error
// occurred!!!").
// What goes wrong: the whole team tests and stores the shared min and max with
// nothing to guard them, so a store can overwrite a better one and a trial's
// difference comes out wrong.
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
#pragma omp for schedule(static)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] < min) {
                min = numbers[i];
            }
        }
#pragma omp for schedule(static)
        for (int i = 0; i < 10000; i++) {
            if (numbers[i] > max) {
                max = numbers[i];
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

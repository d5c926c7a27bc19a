// One section scans the whole array for the minimum, another for the maximum;
// the barrier at the end of the sections makes both final before one thread
// takes the difference, so it is always right.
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

    // Two of the four threads get a section; the other two only wait at the
    // barriers. Each of min and max is touched by one section only.
#pragma omp parallel num_threads(4)
    {
#pragma omp sections
        {
#pragma omp section
            for (int i = 0; i < 10000; i++) {
                if (numbers[i] < min) {
                    min = numbers[i];
                }
            }
#pragma omp section
            for (int i = 0; i < 10000; i++) {
                if (numbers[i] > max) {
                    max = numbers[i];
                }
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

// Two loops in two regions: the end of each region is the barrier that makes
// its array complete before main prints it.
#include <cstdio>

int main()
{
    int a[10], b[10], c[10];
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i + 1;
    }

#pragma omp parallel
    {
        // The counter of a work-shared loop is private to each thread.
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }
    }

    std::printf("\nb = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", b[i]);
    }

#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
    }

    std::printf("\nc = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", c[i]);
    }
    return 0;
}
